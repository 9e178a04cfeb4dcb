/*
 * Plays S3M modules built in memory through the music engine, measures the sound, and renders the
 * same modules with external players for comparison. MusRig starts the engine, converts and starts
 * the song, and on destruction checks that both trackers are empty. Its render methods pull the
 * mix in pieces, and the onset and pitch helpers work on the stereo samples they return. The
 * reference functions write the module to a temporary file, run a player on it and capture what it
 * prints.
 */
#include "mus_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mus.h"
#include "mus_engine.h"
#include "mus_seq.h"

namespace {
// Counts the non-null slots in every node of the tracker's list; 0 means that each block was given
// back.
int live_blocks(const MUS_MEM_TRACKER* t) {
  int n = 0;
  for (; t; t = t->next)
    for (void* raw : t->raw) n += raw != nullptr;
  return n;
}
}  // namespace

MusRig::MusRig(const S3mModule& module, uint32_t rate, uint32_t step_ms, uint8_t mode, uint8_t state, uint32_t voices,
               uint32_t chunk) {
  auto* tracker = mus_mem_tracker_create();
  tracker_ = tracker;
  // The calls run from left to right and stop at the first that fails, so mus_init never runs
  // after a failed startup. Any early return leaves ok_ false, which a test must check before
  // rendering.
  if (!tracker || mus_startup_default() || mus_init(voices, 1, 1, 0, 0, step_ms, chunk)) return;
  const std::vector<uint8_t> image = s3m_build(module);
  MUS_SONG* song = mus_s3m_convert(image.data(), image.size(), 2, tracker);
  if (!song) return;
  mus_song_set(0, reinterpret_cast<uintptr_t>(song));
  if (mus_song_start(0) != 0) return;
  mus_reset();
  mus_set_params(65536, static_cast<uint16_t>(rate), mode, state, 0, 0, 256, 128);
  ok_ = true;
}

MusRig::~MusRig() {
  auto* tracker = static_cast<MUS_MEM_TRACKER*>(tracker_);
  mus_song_stop();
  mus_song_unload(0, tracker);
  mus_deinit();
  EXPECT_EQ(mus_shutdown(), 1) << "the engine tracker comes back empty";
  // The count has to come before mus_mem_free_all, which would release leftover blocks and hide a
  // leak.
  EXPECT_EQ(live_blocks(tracker), 0) << "the song's blocks all come back";
  mus_mem_free_all(tracker);
  mus_mem_tracker_destroy(tracker);
}

std::vector<uint8_t> MusRig::render_bytes(uint32_t bytes, const std::vector<uint32_t>& pieces) {
  // The 16 spare bytes lie beyond what is asked of the engine and are cut off before returning.
  std::vector<uint8_t> out(bytes + 16, 0xAB);
  uint32_t done = 0;
  for (size_t i = 0; done < bytes; ++i) {
    // The sizes are used in turn and the last piece is shortened: 10000 bytes in pieces of 4096
    // are rendered as 4096, 4096 and 1808. The list must not be empty, and at least one size must
    // be above 0 or the loop never ends.
    uint32_t n = pieces[i % pieces.size()];
    if (n > bytes - done) n = bytes - done;
    mus_render(out.data() + done, n);
    done += n;
  }
  out.resize(bytes);
  return out;
}

std::vector<int16_t> MusRig::render(uint32_t frames, const std::vector<uint32_t>& pieces) {
  std::vector<uint32_t> bytes;
  // A frame is two 16-bit samples, so sizes in frames become bytes by a factor of 4.
  for (uint32_t p : pieces) bytes.push_back(p * 4);
  const std::vector<uint8_t> raw = render_bytes(frames * 4, bytes);
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return out;
}

std::vector<int16_t> MusRig::render_song(uint32_t limit, uint32_t piece, uint32_t* length) {
  std::vector<int16_t> out;
  std::vector<int16_t> part(piece * 2);
  uint32_t stopped = 0;
  while (out.size() / 2 < limit) {
    mus_render(part.data(), piece * 4);
    out.insert(out.end(), part.begin(), part.end());
    MUS_PARAMS p;
    mus_get_params(&p);
    // The state is looked at only after a whole piece, so the length is a multiple of piece: with
    // 64, a song that stops in frame 150 gives 192. A smaller piece finds the end more exactly.
    if (!stopped && !(p.state & MUS_STATE_PLAYING)) {
      stopped = static_cast<uint32_t>(out.size() / 2);
      break;
    }
  }
  if (length) *length = stopped ? stopped : static_cast<uint32_t>(out.size() / 2);
  return out;
}

void MusRig::ticks(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) mus_seq_tick();
}

std::vector<uint32_t> mus_onsets(const std::vector<int16_t>& stereo, uint32_t gap) {
  std::vector<uint32_t> at;
  // Starting at gap makes the buffer count as silent before its first frame, so a sound at frame 0
  // is an onset too.
  uint32_t quiet = gap;
  for (uint32_t f = 0; f < stereo.size() / 2; ++f) {
    const bool loud = std::abs(stereo[2 * f]) + std::abs(stereo[2 * f + 1]) > 0;
    if (loud && quiet >= gap) at.push_back(f);
    quiet = loud ? 0 : quiet + 1;
  }
  return at;
}

double mus_pitch(const std::vector<int16_t>& stereo, uint32_t from, uint32_t to, uint32_t rate, int side) {
  const uint32_t frames = static_cast<uint32_t>(stereo.size() / 2);
  if (to > frames) to = frames;
  double first = -1, last = -1;
  int crossings = 0;
  for (uint32_t f = from + 1; f < to; ++f) {
    const int a = stereo[2 * (f - 1) + side], b = stereo[2 * f + side];
    if (a >= 0 || b < 0) continue;
    // Places the crossing on the straight line between the two samples: -30 at frame 9 and 10 at
    // frame 10 give 9 + 30 / 40 = 9.75.
    const double at = (f - 1) + static_cast<double>(-a) / (b - a);
    if (first < 0) first = at;
    last = at;
    ++crossings;
  }
  // Crossings enclose one cycle fewer than their number: 5 of them over 400 frames at 44100 Hz
  // give 4 * 44100 / 400 = 441 Hz.
  return crossings < 2 ? 0.0 : (crossings - 1) * static_cast<double>(rate) / (last - first);
}

S3mSample mus_sine_sample(uint32_t length, int amplitude, uint32_t c2_speed) {
  S3mSample s;
  // The half-sample shift keeps the sine off its zero points: with length 32 and amplitude 100 the
  // first value is 10, not 0.
  for (uint32_t i = 0; i < length; ++i)
    s.data.push_back(static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * (i + 0.5) / length))));
  s.loop = true;
  s.loop_start = 0;
  s.loop_end = length;
  s.c2_speed = c2_speed;
  return s;
}

namespace {

// A scratch folder for the module files handed to the references, removed at the end of the process.
struct Scratch {
  std::string dir;
  Scratch() {
    std::string folder = (std::filesystem::temp_directory_path() / "lorvane-mus-XXXXXX").string();
    if (mkdtemp(folder.data())) dir = folder;
  }
  ~Scratch() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
};

std::string scratch_file(const S3mModule& m) {
  static Scratch scratch;
  // The serial number gives each module a file name of its own within the process.
  static int serial = 0;
  if (scratch.dir.empty()) return "";
  const std::string path = scratch.dir + "/song" + std::to_string(serial++) + ".s3m";
  return s3m_write_file(path, m) ? path : "";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Output of a command that failed is dropped whole, so a partial rendering is never taken for a
  // complete one.
  return pclose(pipe) == 0 ? out : std::string();
}

// Both players are set to 44100 Hz and full separation, so their samples can be compared frame by
// frame with the engine's.
std::string command_of(MusReference who, const std::string& path) {
  if (who == MusReference::openmpt)
    return "openmpt123 --quiet --batch --stdout --samplerate 44100 --channels 2 --no-float --dither 0 --filter 1 "
           "--ramping 0 --stereo 100 --gain 0 -- '" + path + "'";
  return "xmp --norc --nocmd -q -e st3 -f 44100 -i nearest -P 100 -c '" + path + "'";
}

}  // namespace

const char* mus_reference_name(MusReference who) { return who == MusReference::openmpt ? "openmpt123" : "xmp"; }

bool mus_reference_available(MusReference who) {
  const char* tool = who == MusReference::openmpt ? "openmpt123" : "xmp";
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<int16_t> mus_reference_render(const S3mModule& m, MusReference who) {
  const std::string path = scratch_file(m);
  if (path.empty()) return {};
  const std::string raw = run(command_of(who, path));
  std::remove(path.c_str());
  // Dividing first drops an incomplete last frame: 4098 bytes give 1024 frames, or 2048 samples.
  std::vector<int16_t> pcm(raw.size() / 4 * 2);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
  return pcm;
}

double mus_reference_duration_ms(const S3mModule& m) {
  const std::string path = scratch_file(m);
  if (path.empty()) return -1;
  const std::string info = run("openmpt123 --info -- '" + path + "'");
  std::remove(path.c_str());
  const size_t at = info.find("Duration...: ");
  int minutes = 0;
  double seconds = 0;
  // 13 is the length of the label searched for, so parsing starts at the minutes: "01:23.5" gives
  // 83500 ms. The npos test comes first because the offset is only valid when the label was found.
  if (at == std::string::npos || std::sscanf(info.c_str() + at + 13, "%d:%lf", &minutes, &seconds) != 2) return -1;
  return (minutes * 60 + seconds) * 1000;
}
