// MP3 decoding beside libmpg123 in the same process: a 3-minute 44.1 kHz joint-stereo 192 kbit/s file
// made by sox and lame, decoded whole to 16-bit stereo by the stream player (file read into memory, as
// the sound module opens it) and by libmpg123 (its default decoder, and its generic one), runs
// alternating. Prints the median times and the ratios; then the stream player alone on the other output
// formats the sound module uses (mix-down to mono, 48 kHz played at 44.1 kHz).
//   mp3_bench [runs] [ours]      (default 7 runs; "ours": the stream player alone, for a profiler)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mp3.h"
#include "zn_io.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_sound_format.h"
#include "zn_str.h"

#ifdef LORVANE_MPG123
#include <mpg123.h>
#endif

namespace {

constexpr uint32_t kChunk = 17640;  // 100 ms of 44.1 kHz 16-bit stereo, a render of the sound module's size

struct Files {
  std::string dir;
  bool ok = false;
  Files() {
    static ZN_MODULE_CONFIG quiet{0};
    static ZN_MEM_CONFIG mem_config{{0}, 64 << 20};
    static ZN_IO_CONFIG io_config{{0}, nullptr, nullptr};
    zn_error_init(&quiet);
    zn_list_init(&quiet);
    zn_mem_init(&mem_config);
    zn_str_init(&quiet);
    zn_io_init(&io_config);
    char folder[] = "/tmp/lorvane-mp3-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    ok = make("joint44", 180, 44100, "-m j -b 192") && make("stereo48", 20, 48000, "-m s -b 256 --resample 48");
  }
  ~Files() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
  bool make(const std::string& name, int seconds, uint32_t rate, const std::string& lame) {
    const std::string base = dir + "/" + name, s = std::to_string(seconds);
    const std::string cmd = "sox -R -n -r " + std::to_string(rate) + " -c 2 -b 16 " + base + ".wav synth " + s +
                            " sine 20-12000 synth " + s + " pinknoise mix vol 0.5 2>/dev/null && lame -t --quiet " +
                            lame + " " + base + ".wav " + base + ".mp3 2>/dev/null && rm " + base + ".wav";
    return std::system(cmd.c_str()) == 0;
  }
  std::string path(const char* name) const { return dir + "/" + name + ".mp3"; }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds to decode the whole file; *bytes the output length and, when given, *hash an FNV hash of it.
double ours_run(const std::string& path, uint8_t channels, uint32_t rate, uint64_t* bytes, uint64_t* hash = nullptr) {
  ZN_SOUND_FORMAT format{16, channels, rate, rate};
  std::vector<uint8_t> out(kChunk);
  *bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY, &format);
  if (!s) {
    std::fprintf(stderr, "the stream player did not open %s\n", path.c_str());
    std::exit(1);
  }
  for (int more = 1; more;) {
    more = mp3_render(s, out.data(), kChunk);
    benchmark::DoNotOptimize(out.data());
    if (hash)
      for (uint8_t x : out) *hash = (*hash ^ x) * 1099511628211ull;
    *bytes += kChunk;
  }
  mp3_close(s);
  return seconds_since(t0);
}

#ifdef LORVANE_MPG123
double peer_run(const std::string& path, const char* decoder, uint64_t* bytes) {
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(decoder, &err);
  if (!h) {
    std::fprintf(stderr, "libmpg123: %s\n", mpg123_plain_strerror(err));
    std::exit(1);
  }
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  std::vector<uint8_t> out(kChunk);
  *bytes = 0;
  const auto t0 = std::chrono::steady_clock::now();
  if (mpg123_open(h, path.c_str()) != MPG123_OK) {
    std::fprintf(stderr, "libmpg123 did not open %s\n", path.c_str());
    std::exit(1);
  }
  for (;;) {
    size_t done = 0;
    const int r = mpg123_read(h, out.data(), out.size(), &done);
    benchmark::DoNotOptimize(out.data());
    *bytes += done;
    if (r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT)) break;
  }
  mpg123_close(h);
  const double t = seconds_since(t0);
  mpg123_delete(h);
  return t;
}
#endif

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const bool alone = argc > 2 && std::string(argv[2]) == "ours";
  static Files files;
  if (!files.ok) {
    std::fprintf(stderr, "sox or lame missing: no file to decode\n");
    return 1;
  }
  const std::string joint = files.path("joint44");
  uint64_t bytes = 0, hash = 14695981039346656037ull;
  ours_run(joint, 2, 44100, &bytes, &hash);  // untimed: warms the tables and gives the output's hash
  const double audio = bytes / (44100.0 * 4);
  std::vector<double> ours, theirs, generic;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(ours_run(joint, 2, 44100, &bytes));
#ifdef LORVANE_MPG123
    if (alone) continue;
    uint64_t peer_bytes = 0;
    theirs.push_back(peer_run(joint, nullptr, &peer_bytes));
    generic.push_back(peer_run(joint, "generic", &peer_bytes));
#endif
  }
  std::printf("MP3 decode, %.1f s of 44.1 kHz joint stereo 192 kbit/s to s16 stereo, %d runs each (median)\n", audio,
              runs);
  std::printf("  ours:              %8.2f ms (fastest %.2f), %.0fx real time (output hash %016llx)\n",
              1000 * median(ours), 1000 * fastest(ours), audio / median(ours), static_cast<unsigned long long>(hash));
#ifdef LORVANE_MPG123
  if (!alone) {
    std::printf("  libmpg123:         %8.2f ms (fastest %.2f)\n", 1000 * median(theirs), 1000 * fastest(theirs));
    std::printf("  libmpg123 generic: %8.2f ms (fastest %.2f)\n", 1000 * median(generic), 1000 * fastest(generic));
    std::printf("mp3 decode: ours/libmpg123 = %.2f\n", median(ours) / median(theirs));
    std::printf("mp3 decode: ours/libmpg123 generic = %.2f\n", median(ours) / median(generic));
  }
#else
  std::printf("  libmpg123 not found at build time: no comparison\n");
#endif
  if (alone) return 0;
  // The other output formats, the stream player alone.
  struct Other {
    const char* label;
    std::string path;
    uint8_t channels;
    double seconds;
  } others[] = {{"mixed down to mono", joint, 1, audio}, {"48 kHz at 44.1 kHz", files.path("stereo48"), 2, 20.0}};
  for (const Other& o : others) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(ours_run(o.path, o.channels, 44100, &bytes));
    std::printf("  ours, %-20s %8.2f ms, %.0fx real time\n", o.label, 1000 * median(t), o.seconds / median(t));
  }
  return 0;
}
