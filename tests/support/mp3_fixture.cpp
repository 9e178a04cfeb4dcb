/*
 * Makes MP3 files by running sox and lame through the shell, and reads files back as bytes. The
 * scratch folder is created when first asked for and removed when its static object is destroyed
 * at exit.
 */
#include "mp3_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>

namespace {

struct Scratch {
  std::string dir;
  Scratch() {
    std::string folder = (std::filesystem::temp_directory_path() / "lorvane-mp3-XXXXXX").string();
    // mkdtemp replaces the X characters in place. On failure dir stays empty, and the destructor
    // then removes nothing.
    if (mkdtemp(folder.data())) dir = folder;
  }
  ~Scratch() {
    if (!dir.empty()) mp3_shell("rm -rf " + dir);
  }
};

}  // namespace

const std::string& mp3_scratch_dir() {
  static Scratch scratch;
  return scratch.dir;
}

// The parentheses make the redirection cover the whole command, also when it is a chain such as "a
// && b".
bool mp3_shell(const std::string& command) { return std::system(("(" + command + ") 2>/dev/null").c_str()) == 0; }

std::string mp3_make(const std::string& name, const std::string& signal, uint32_t rate, uint32_t channels,
                     const std::string& lame_options) {
  const std::string base = mp3_scratch_dir() + "/" + name;
  // With -R sox seeds its random generator the same way on each run, so noise signals repeat
  // exactly.
  if (!mp3_shell("sox -R -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " + base +
                 ".wav " + signal + " >/dev/null"))
    return "";
  if (!mp3_shell("lame -t --quiet " + lame_options + " " + base + ".wav " + base + ".mp3 >/dev/null")) return "";
  return base + ".mp3";
}

std::vector<uint8_t> mp3_file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}
