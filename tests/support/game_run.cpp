/*
 * Runs the game as a separate process through the shell and judges the run by the files it leaves:
 * exit status, stderr, history and the captured frame. run_game() copies the working folder,
 * run_in() puts the command together, and run_command() executes it and gathers the results into a
 * GameRun. screen_find() then locates the game's picture in the frame, and the court, digit and
 * colour checks read through it in 800 x 600 coordinates. GameTest joins these steps and adds the
 * checks on the logs and settings.
 */
#include "game_run.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace game_run {

std::string read_file(const fs::path& path) {
  // A file that cannot be opened gives an empty string, so callers may ask for files a run did not
  // write.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ppm_read(const fs::path& path, Image* out) {
  std::string data = read_file(path);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> out->width >> out->height >> maxval;
  if (magic != "P6" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more would swallow
  // pixel bytes that happen to look like whitespace.
  in.get();
  size_t size = static_cast<size_t>(out->width) * out->height * 3;
  size_t start = static_cast<size_t>(in.tellg());
  if (data.size() < start + size) return false;
  out->rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + size));
  return true;
}

bool tga_read(const fs::path& path, Image* out) {
  std::string d = read_file(path);
  if (d.size() < 18 || d[1] != 0 || d[2] != 2) return false;
  auto u16 = [&](size_t o) { return static_cast<uint8_t>(d[o]) | static_cast<uint8_t>(d[o + 1]) << 8; };
  const int bytes = static_cast<uint8_t>(d[16]) / 8;
  out->width = u16(12);
  out->height = u16(14);
  // Byte 0 is the length of an optional ID field that stands between the 18-byte header and the
  // pixels.
  const size_t start = 18 + static_cast<uint8_t>(d[0]);
  const size_t row = static_cast<size_t>(out->width) * bytes;
  if ((bytes != 3 && bytes != 4) || d.size() < start + row * out->height) return false;
  // Without this bit the bottom row comes first, so at height 600 output row 0 is taken from
  // stored row 599.
  const bool top_down = (d[17] & 0x20) != 0;
  out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
  for (int y = 0; y < out->height; ++y) {
    const char* in = d.data() + start + row * static_cast<size_t>(top_down ? y : out->height - 1 - y);
    uint8_t* o = out->rgb.data() + static_cast<size_t>(y) * out->width * 3;
    for (int x = 0; x < out->width; ++x, in += bytes, o += 3) {
      // TGA stores blue, green, red; a fourth byte, if there is one, is stepped over.
      o[0] = static_cast<uint8_t>(in[2]);
      o[1] = static_cast<uint8_t>(in[1]);
      o[2] = static_cast<uint8_t>(in[0]);
    }
  }
  return true;
}

bool pcx_read(const fs::path& path, Picture* out) {
  std::string d = read_file(path);
  // The smallest size is the 128-byte header plus the palette at the end, one marker byte and 768
  // bytes of colours.
  if (d.size() < 128 + 769 || d[0] != 10 || d[3] != 8) return false;
  auto u16 = [&](size_t o) { return static_cast<uint8_t>(d[o]) | static_cast<uint8_t>(d[o + 1]) << 8; };
  // The bounds are inclusive: 0 to 639 is a width of 640.
  out->width = u16(8) - u16(4) + 1;
  out->height = u16(10) - u16(6) + 1;
  int line = u16(66);
  size_t p = 128;
  for (int y = 0; y < out->height; ++y) {
    std::vector<uint8_t> row;
    // A stored line may be longer than the picture is wide, so it is decoded in full and cut to
    // the width afterwards.
    while (static_cast<int>(row.size()) < line && p < d.size()) {
      uint8_t b = static_cast<uint8_t>(d[p++]);
      int count = 1;
      // Two set top bits make the low six a repeat count for the next byte: 0xC5 0x07 stands for
      // five pixels of 7.
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        b = static_cast<uint8_t>(d[p++]);
      }
      row.insert(row.end(), count, b);
    }
    out->index.insert(out->index.end(), row.begin(), row.begin() + out->width);
  }
  const char* pal = d.data() + d.size() - 768;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) out->palette[i][c] = static_cast<uint8_t>(pal[i * 3 + c]);
  return true;
}

fs::path source_folder() { return fs::path(LORVANE_BINARY_DIR) / "game"; }
fs::path program() { return fs::path(LORVANE_BINARY_DIR) / "lorvane"; }

fs::path folder_make(const std::string& name) {
  // The random number keeps the folders of tests that run at the same time apart.
  fs::path folder = fs::temp_directory_path() / ("lorvane_e2e_" + name + "_" + std::to_string(std::random_device{}()));
  fs::remove_all(folder);
  fs::copy(source_folder(), folder, fs::copy_options::recursive);
  return folder;
}

// The program's command line in its folder: the environment of a test run, the scripted keys, the
// capture, and stderr into the folder.
static std::string program_command(const GameRun& r, const std::string& script, const std::string& env) {
  fs::path capture = r.folder / "frame.ppm", err = r.folder / "stderr.txt", keys = r.folder / "keys.txt";
  if (!script.empty()) std::ofstream(keys) << script;
  // The shell's timeout ends a hung run (status 124), not a slow one. Leaks are the program's own
  // tracked-memory report here (its "Pointer not freed" boxes): the leak checker cannot name the GL
  // driver's blocks once the driver is unloaded at the orderly end.
  return "cd '" + r.folder.string() +
         "' && env -u LORVANE_INPUT_SCRIPT ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy "
         "LORVANE_UNATTENDED=1 LORVANE_CAPTURE='" +
         capture.string() + "' " +
         (script.empty() ? std::string() : "LORVANE_INPUT_SCRIPT='" + keys.string() + "' ") + env +
         " timeout -s KILL 120 '" + program().string() + "' 2>'" + err.string() + "'";
}

static GameRun run_command(GameRun r, const std::string& command) {
  // The program's status comes back through exit.txt, which the command itself writes, and not
  // through the result of system().
  std::system(command.c_str());
  r.exit_code = std::atoi(read_file(r.folder / "exit.txt").c_str());
  // 137 is 128 + 9, the status of a process ended by the KILL signal that the timeout sends.
  r.timed_out = r.exit_code == 124 || r.exit_code == 137;
  r.err = read_file(r.folder / "stderr.txt");
  r.history = read_file(r.folder / "history.txt");
  r.frame_ok = ppm_read(r.folder / "frame.ppm", &r.frame);
  return r;
}

GameRun run_in(const fs::path& folder, const std::string& script, const std::string& env) {
  GameRun r;
  r.folder = folder;
  return run_command(r, program_command(r, script, env) + "; echo $? > '" + (r.folder / "exit.txt").string() + "'");
}

// xdotool's search dies of an X error when a window it has listed is gone before it reads it, as the
// 32x32 probe window of the GL set-up is at the program's start, and then names none: it is asked again.
std::string window_wait(const std::string& variable, const std::string& title_pattern) {
  // The pattern ends up inside double quotes in the shell, where a plain $ could start a variable.
  // "Game$" therefore becomes "Game\$".
  std::string pattern;
  for (char c : title_pattern) pattern += c == '$' ? std::string("\\$") : std::string(1, c);
  return "until " + variable + "=$(xdotool search --sync --onlyvisible --name \"" + pattern +
         "\" 2>/dev/null | head -n 1) && [ -n \"$" + variable + "\" ]; do sleep 0.1; done\n";
}

GameRun run_beside(const fs::path& folder, const std::string& companion, const std::string& script,
                   const std::string& env) {
  GameRun r;
  r.folder = folder;
  std::ofstream(r.folder / "companion.sh") << companion << "\n";
  std::string exit_file = (r.folder / "exit.txt").string();
  // The game runs in the background, so its status has to be fetched with wait; the echo must
  // follow directly, or $? would be that of another command. A companion that ends early does not
  // end the game.
  return run_command(r, "(" + program_command(r, script, env) + ") & game=$!; export game; cd '" + r.folder.string() +
                            "' && timeout -s KILL 60 sh companion.sh; wait $game; echo $? > '" + exit_file + "'");
}

GameRun run_game(const std::string& name, const std::string& script, const std::string& env) {
  return run_in(folder_make(name), script, env);
}

int distance(const uint8_t* p, Rgb c) { return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b); }

// The sum must pass 60, so a nearly black (20, 20, 20) still counts as dark margin.
bool lit(const uint8_t* p) { return p[0] + p[1] + p[2] > 60; }

Screen screen_find(const Image& image) {
  // Screen keeps a reference to the image, so the image must outlive it.
  Screen s{image};
  const int strip = 20;
  // The size stays 0 x 0 for a frame too small to search.
  if (image.width < 2 || image.height <= strip) return s;
  int mid_x = image.width / 2;
  // Goes down the middle column to the first lit pixel and on to the next dark one, then does the
  // same from the left along the row halfway between. A dark pixel of the game's own picture on
  // either path would cut the result short.
  int top = strip;
  while (top < image.height && !lit(image.at(mid_x, top))) ++top;
  int bottom = top;
  while (bottom < image.height && lit(image.at(mid_x, bottom))) ++bottom;
  int mid_y = (top + bottom) / 2;
  int left = 0;
  while (left < image.width && !lit(image.at(left, mid_y))) ++left;
  int right = left;
  while (right < image.width && lit(image.at(right, mid_y))) ++right;
  s.left = left;
  s.top = top;
  s.width = right - left;
  s.height = bottom - top;
  return s;
}

int court_distance(const Screen& s, Rgb court) {
  long total = 0, n = 0;
  for (int y = 120; y < 560; y += 37)
    for (int x = 40; x < 760; x += 41) {
      // The sampled columns are 40, 81, 122 and so on; of these only 409 falls in the gap left for
      // the centre line.
      if (x > 380 && x < 420) continue;
      total += distance(s.at(x, y), court);
      ++n;
    }
  return static_cast<int>(total / n);
}

// Compares the cell with each digit of the font and keeps the one with the fewest misses; on a tie
// the lower digit stays. Of the 1024 pixels fewer than 60 may differ, otherwise the result is -1.
int digit_at(const Screen& s, int x, int y, const Picture& font) {
  int best = -1, best_misses = 1 << 30;
  for (int d = 0; d < 10; ++d) {
    int misses = 0;
    for (int cy = 0; cy < 32; ++cy)
      for (int cx = 0; cx < 32; ++cx) {
        // The digits stand side by side in the font's top row, so digit 3 begins at column 96.
        uint8_t i = font.index[static_cast<size_t>(cy) * font.width + 32 * d + cx];
        const uint8_t* p = s.at(x + cx, y + cy);
        bool red = p[0] > 150 && p[1] < 140 && p[2] < 120;
        bool glyph_fill = i >= 1 && i <= 8;
        if (i == 9) continue;  // the outline blends with either side
        if (glyph_fill != red) ++misses;
      }
    if (misses < best_misses) {
      best_misses = misses;
      best = d;
    }
  }
  return best_misses < 60 ? best : -1;
}

// Steps through points of the game's screen and not pixels of the frame, so counts stay comparable
// when the display scales the picture.
int count_pixels(const Screen& s, bool (*test)(const uint8_t*)) {
  int n = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) n += test(s.at(x, y)) ? 1 : 0;
  return n;
}

// Blue below 90 here and above 200 in paddle_colour() means no pixel passes both tests.
bool ball_colour(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 90; }

bool paddle_colour(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

void GameTest::SetUp() {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ASSERT_TRUE(fs::exists(program()));
  ASSERT_TRUE(pcx_read(source_folder() / "font" / "32x32red.pcx", &digits));
  // Kept as the reference for the byte-for-byte comparison of the settings after a run.
  settings = read_file(source_folder() / "settings.ini");
}

void GameTest::TearDown() {
  for (const fs::path& f : folders)
    if (!HasFailure()) fs::remove_all(f);
}

GameRun GameTest::play(const std::string& name, const std::string& script, const std::string& env) {
  GameRun r = run_game(name, script, env);
  keep(r.folder);
  expect_clean(r);
  return r;
}

void GameTest::expect_clean(const GameRun& r) {
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    if (line.find("lorvane: box") != std::string::npos && line.find("dialog=\"AboutBox\"") == std::string::npos)
      ADD_FAILURE() << "a message box: " << line;
  EXPECT_FALSE(r.exists("error.txt")) << read_file(r.folder / "error.txt");
  EXPECT_FALSE(r.exists("Warning.txt")) << read_file(r.folder / "Warning.txt");
  // The display came up in 3D mode (the engine logs the driver) before the game started.
  size_t gl = r.history.find("gl info:");
  EXPECT_NE(gl, std::string::npos) << r.history;
  // find() gives npos, the largest value, for a missing line, so this order check would pass
  // without the init line. The next check covers that case.
  EXPECT_LT(gl, r.history.find("----------- GAME INIT -----------")) << r.history;
  EXPECT_NE(r.history.find("----------- GAME INIT -----------"), std::string::npos) << r.history;
  EXPECT_NE(r.history.find("---------- END GAME INIT ---------"), std::string::npos) << r.history;
}

void GameTest::expect_no_shutdown(const GameRun& r) {
  EXPECT_EQ(r.history.find("GAME DEINIT"), std::string::npos) << r.history;
  EXPECT_EQ(read_file(r.folder / "settings.ini"), settings);
  EXPECT_FALSE(r.exists("settings.ini.bak"));
}

// Unlike expect_no_shutdown(), this does not ask for settings.ini.bak to be absent.
void GameTest::expect_match_end(const GameRun& r) {
  EXPECT_EQ(r.history.find("GAME DEINIT"), std::string::npos) << r.history;
  EXPECT_EQ(read_file(r.folder / "settings.ini"), settings);
}

// The sides may be slightly off 4:3: 800 x 591 differs by 7200 and passes, 800 x 590 by 8000 and
// fails. The result refers to r.frame, so the run must stay alive while it is used.
Screen GameTest::screen(const GameRun& r) {
  Screen s = screen_find(r.frame);
  EXPECT_TRUE(s.width >= 780 && s.height >= 585 && std::abs(s.width * 600 - s.height * 800) < 8000)
      << "the game's screen shows " << s.width << " x " << s.height << " in a frame of " << r.frame.width << " x "
      << r.frame.height;
  return s;
}

}  // namespace game_run
