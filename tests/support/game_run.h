// Whole-program runs under Xvfb: the game started in a fresh copy of its working folder, with scripted
// keys and the capture of its last frame, and the readers that check what it showed and wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace game_run {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Binary PPM, rows top-down, as the frame capture writes it.
bool ppm_read(const fs::path& path, Image* out);

// Uncompressed true-colour TGA at 24 or 32 bits, as the snapshots are written; rows top-down.
bool tga_read(const fs::path& path, Image* out);

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  uint8_t palette[256][3] = {};
};

// The 8-bit PCX pictures of the data set.
bool pcx_read(const fs::path& path, Picture* out);

struct GameRun {
  int exit_code = -1;
  bool timed_out = false;
  fs::path folder;
  std::string err;
  std::string history;
  bool frame_ok = false;
  Image frame;
  bool exists(const char* name) const { return fs::exists(folder / name); }
};

// The working folder the build lays out, and the program beside it.
fs::path source_folder();
fs::path program();

// A fresh copy of the working folder, for a run that needs files changed before it starts.
fs::path folder_make(const std::string& name);

// Runs the program in `folder` (made by folder_make); a script gives its scripted keys, `env` more
// variables ("NAME=value ...").
GameRun run_in(const fs::path& folder, const std::string& script = "", const std::string& env = "");
// The same with a companion beside it: a shell script run in `folder` while the program runs, with
// $game the pid of the shell that runs the program (the program is its grandchild, under the
// timeout); the companion is ended after 60 s. The run's result is the program's.
GameRun run_beside(const fs::path& folder, const std::string& companion, const std::string& script = "",
                   const std::string& env = "");
// A companion's shell lines that wait until a visible window whose title matches `title_pattern` (a
// regular expression, no quotes in it) is shown, and put its id in the variable `variable`. The lines
// hold no single quote, so they can stand inside sh -c '...'.
std::string window_wait(const std::string& variable, const std::string& title_pattern);
// The same in a fresh copy of the working folder.
GameRun run_game(const std::string& name, const std::string& script = "", const std::string& env = "");

struct Rgb {
  int r, g, b;
};
int distance(const uint8_t* p, Rgb c);

constexpr Rgb game_over_court = {0, 128, 128};

// Where the game's 800 x 600 screen shows in the frame: under the menu strip, inside whatever black
// margin the window leaves around it, and at whatever scale the display presents it. Points of the
// game's screen are read through that mapping.
struct Screen {
  const Image& image;
  int left = 0, top = 0, width = 0, height = 0;
  const uint8_t* at(int x, int y) const { return image.at(left + x * width / 800, top + y * height / 600); }
};

bool lit(const uint8_t* p);
Screen screen_find(const Image& image);

// Mean distance of a grid of samples, away from the scores, the border and the centre line, to the
// court's colour.
int court_distance(const Screen& s, Rgb court);

// Which digit of the big font the 32 x 32 cell at (x, y) shows, by the fewest mismatching pixels.
int digit_at(const Screen& s, int x, int y, const Picture& font);

int count_pixels(const Screen& s, bool (*test)(const uint8_t*));
bool ball_colour(const uint8_t* p);
bool paddle_colour(const uint8_t* p);

// The fixture of the whole-program tests: skips without a display, removes the folders of runs that
// passed, and checks the common signs of a clean run.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Every box but the About dialog is a failure of the run.
  GameRun play(const std::string& name, const std::string& script = "", const std::string& env = "");
  // The checks of play() on a run made otherwise (run_in on a prepared folder).
  void expect_clean(const GameRun& r);
  // A run ended by the quit key ends the process at once and leaves the settings as they were.
  void expect_no_shutdown(const GameRun& r);
  // A match that ends by itself ends the process without the orderly close, but writes the settings
  // back first: with no choice made in the session they hold what they held.
  void expect_match_end(const GameRun& r);
  Screen screen(const GameRun& r);
  // Registers a folder for removal at the end of a passing test.
  void keep(const fs::path& folder) { folders.push_back(folder); }
  Picture digits;
  std::string settings;
  std::vector<fs::path> folders;
};

}  // namespace game_run
