// The whole program under Xvfb: the match with no input, the quit key, the orderly close and a paddle
// held by scripted keys, each run in a fresh copy of the working folder and checked by its exit code,
// its logs and files, and the last frame it presented.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Binary PPM, rows top-down, as the frame capture writes it.
bool ppm_read(const fs::path& path, Image* out) {
  std::string data = read_file(path);
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  in >> magic >> out->width >> out->height >> maxval;
  if (magic != "P6" || maxval != 255 || out->width <= 0 || out->height <= 0) return false;
  in.get();
  size_t size = static_cast<size_t>(out->width) * out->height * 3;
  size_t start = static_cast<size_t>(in.tellg());
  if (data.size() < start + size) return false;
  out->rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + size));
  return true;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  uint8_t palette[256][3] = {};
};

// The 8-bit PCX pictures of the data set.
bool pcx_read(const fs::path& path, Picture* out) {
  std::string d = read_file(path);
  if (d.size() < 128 + 769 || d[0] != 10 || d[3] != 8) return false;
  auto u16 = [&](size_t o) { return static_cast<uint8_t>(d[o]) | static_cast<uint8_t>(d[o + 1]) << 8; };
  out->width = u16(8) - u16(4) + 1;
  out->height = u16(10) - u16(6) + 1;
  int line = u16(66);
  size_t p = 128;
  for (int y = 0; y < out->height; ++y) {
    std::vector<uint8_t> row;
    while (static_cast<int>(row.size()) < line && p < d.size()) {
      uint8_t b = static_cast<uint8_t>(d[p++]);
      int count = 1;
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

const fs::path source_folder = fs::path(LORVANE_BINARY_DIR) / "game";
const fs::path program = fs::path(LORVANE_BINARY_DIR) / "lorvane";

// Runs the program in a fresh copy of the working folder; a script gives its scripted keys.
GameRun run_game(const std::string& name, const std::string& script = "") {
  GameRun r;
  r.folder = fs::temp_directory_path() / ("lorvane_e2e_" + name + "_" + std::to_string(std::random_device{}()));
  fs::remove_all(r.folder);
  fs::copy(source_folder, r.folder, fs::copy_options::recursive);
  fs::path capture = r.folder / "frame.ppm", err = r.folder / "stderr.txt", keys = r.folder / "keys.txt";
  if (!script.empty()) std::ofstream(keys) << script;
  // The shell's timeout ends a hung run (status 124), not a slow one. Leaks are the program's own
  // tracked-memory report here (its "Pointer not freed" boxes): the leak checker cannot name the GL
  // driver's blocks once the driver is unloaded at the orderly end.
  std::string command = "cd '" + r.folder.string() + "' && env -u LORVANE_INPUT_SCRIPT ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy LORVANE_UNATTENDED=1 LORVANE_CAPTURE='" +
                        capture.string() + "' " +
                        (script.empty() ? std::string() : "LORVANE_INPUT_SCRIPT='" + keys.string() + "'") +
                        " timeout -s KILL 120 '" + program.string() + "' 2>'" + err.string() + "'; echo $? > '" +
                        (r.folder / "exit.txt").string() + "'";
  std::system(command.c_str());
  r.exit_code = std::atoi(read_file(r.folder / "exit.txt").c_str());
  r.timed_out = r.exit_code == 124 || r.exit_code == 137;
  r.err = read_file(err);
  r.history = read_file(r.folder / "history.txt");
  r.frame_ok = ppm_read(capture, &r.frame);
  return r;
}

struct Rgb {
  int r, g, b;
};
int distance(const uint8_t* p, Rgb c) {
  return std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b);
}

const Rgb game_over_court = {0, 128, 128};

// Where the game's 800 x 600 screen shows in the frame: under the menu strip, inside whatever black
// margin the window leaves around it, and at whatever scale the display presents it. Points of the
// game's screen are read through that mapping.
struct Screen {
  const Image& image;
  int left = 0, top = 0, width = 0, height = 0;
  const uint8_t* at(int x, int y) const { return image.at(left + x * width / 800, top + y * height / 600); }
};

bool lit(const uint8_t* p) { return p[0] + p[1] + p[2] > 60; }

Screen screen_find(const Image& image) {
  Screen s{image};
  const int strip = 20;
  if (image.width < 2 || image.height <= strip) return s;
  int mid_x = image.width / 2;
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

// Mean distance of a grid of samples, away from the scores, the border and the centre line, to the
// court's colour.
int court_distance(const Screen& s, Rgb court) {
  long total = 0, n = 0;
  for (int y = 120; y < 560; y += 37)
    for (int x = 40; x < 760; x += 41) {
      if (x > 380 && x < 420) continue;
      total += distance(s.at(x, y), court);
      ++n;
    }
  return static_cast<int>(total / n);
}

// Which digit of the big font the 32 x 32 cell at (x, y) shows, by the fewest mismatching pixels.
int digit_at(const Screen& s, int x, int y, const Picture& font) {
  int best = -1, best_misses = 1 << 30;
  for (int d = 0; d < 10; ++d) {
    int misses = 0;
    for (int cy = 0; cy < 32; ++cy)
      for (int cx = 0; cx < 32; ++cx) {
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

int count_pixels(const Screen& s, bool (*test)(const uint8_t*)) {
  int n = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) n += test(s.at(x, y)) ? 1 : 0;
  return n;
}
bool ball_colour(const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[2] < 90; }
bool paddle_colour(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }

class Match : public ::testing::Test {
 protected:
  void SetUp() override {
    // The game cannot start its display while these modules stand in.
    for (const char* standin : {"src/platform/standin_zn_dsp_mode.cpp", "src/platform/standin_zn_dsp_out.cpp",
                                "src/platform/standin_zn_splash.cpp"})
      if (fs::exists(fs::path(LORVANE_SOURCE_DIR) / standin)) GTEST_SKIP() << standin << " still stands in";
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    ASSERT_TRUE(fs::exists(program));
    ASSERT_TRUE(pcx_read(source_folder / "font" / "32x32red.pcx", &digits));
    settings = read_file(source_folder / "settings.ini");
  }
  void TearDown() override {
    for (const fs::path& f : folders)
      if (!HasFailure()) fs::remove_all(f);
  }
  // Every box but the About dialog is a failure of the run.
  GameRun play(const std::string& name, const std::string& script = "") {
    GameRun r = run_game(name, script);
    folders.push_back(r.folder);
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
    EXPECT_LT(gl, r.history.find("----------- GAME INIT -----------")) << r.history;
    EXPECT_NE(r.history.find("----------- GAME INIT -----------"), std::string::npos) << r.history;
    EXPECT_NE(r.history.find("---------- END GAME INIT ---------"), std::string::npos) << r.history;
    return r;
  }
  // A run that ends the process itself leaves the settings as they were.
  void expect_no_shutdown(const GameRun& r) {
    EXPECT_EQ(r.history.find("GAME DEINIT"), std::string::npos) << r.history;
    EXPECT_EQ(read_file(r.folder / "settings.ini"), settings);
    EXPECT_FALSE(r.exists("settings.ini.bak"));
  }
  Screen screen(const GameRun& r) {
    Screen s = screen_find(r.frame);
    EXPECT_TRUE(s.width >= 780 && s.height >= 585 && std::abs(s.width * 600 - s.height * 800) < 8000)
        << "the game's screen shows " << s.width << " x " << s.height << " in a frame of " << r.frame.width
        << " x " << r.frame.height;
    return s;
  }
  Picture digits;
  std::string settings;
  std::vector<fs::path> folders;
};

TEST_F(Match, WithoutInputTheLeftSideWinsThreeToNilAndTheProcessEnds) {
  GameRun r = play("noinput");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok) << "no captured frame";
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45) << "the game-over court shows";
  EXPECT_EQ(digit_at(s, 60, 0, digits), 3);
  EXPECT_EQ(digit_at(s, 700, 0, digits), 0);
  EXPECT_EQ(count_pixels(s, ball_colour), 0) << "no ball once the match is over";
  EXPECT_EQ(count_pixels(s, paddle_colour), 0) << "no paddle once the match is over";
}

// Holding Down from the start brings the right paddle to the ball before it arrives; it then meets
// every ball, each passes the left paddle, and the right side wins three to nil.
TEST_F(Match, APaddleHeldByScriptedKeysMeetsTheBall) {
  GameRun r = play("paddle", "0 down 208\n");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45);
  EXPECT_EQ(digit_at(s, 60, 0, digits), 0);
  EXPECT_EQ(digit_at(s, 700, 0, digits), 3);
}

TEST_F(Match, TheQuitKeyEndsTheProcessAtOnce) {
  GameRun r = play("quit", "300 down 1\n");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_GT(court_distance(s, game_over_court), 45) << "the match had not ended";
  EXPECT_EQ(digit_at(s, 700, 0, digits), 0);
}

// Help, About by the menu keys: the box shows the current language's texts; the match goes on after it
// and the quit key ends it.
TEST_F(Match, AboutShowsItsBoxWithTheTextsOfTheLanguage) {
  GameRun r = play("about", "300 down 56\n350 down 35\n400 up 35\n450 up 56\n600 down 30\n650 up 30\n1500 down 1\n");
  expect_no_shutdown(r);
  const std::string box = "lorvane: box caption=\"About Paddle Match\" type=0x0000 dialog=\"AboutBox\" text=\"Paddle Match\\n"
                          "Version 1.0\\nFree to play and to share.\\nCopyright (c) 2026 the Lorvane team\\n"
                          "Paddle Match, a game for two players\\nAll rights reserved.\\nMemory in use: ";
  size_t at = r.err.find(box);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("dialog=", at + box.size()), std::string::npos) << "one About box";
  size_t number = at + box.size();
  EXPECT_TRUE(number < r.err.size() && std::isdigit(static_cast<unsigned char>(r.err[number]))) << r.err.substr(at);
}

// A menu pauses the match until Back to Game: without it the quit key would find the match paused.
TEST_F(Match, BackToGameResumesTheMatchAfterTheMenu) {
  GameRun r = play("resume", "300 down 56\n350 down 34\n400 up 34\n450 up 56\n600 down 48\n650 up 48\n1500 down 1\n");
  expect_no_shutdown(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_GT(court_distance(s, game_over_court), 45) << "ended by the quit key, not by the match";
}

TEST_F(Match, ClosingTheWindowShutsDownInOrderAndRewritesTheSettings) {
  GameRun r = play("close", "300 down 56\n350 down 62\n400 up 62\n450 up 56\n");
  EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << r.history;
  std::string written = read_file(r.folder / "settings.ini");
  for (const char* line : {"[Display]", "Fullscreen=0", "Resolution=", "WindowPosition=", "FullPosition=", "[Sound]",
                           "DigitalMusic=", "SoundEffects=", "MusicVolume=", "SoundVolume=", "Interpolation=",
                           "[System]", "Vendor=", "Renderer="})
    EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
  for (const char* leak : {"Pointer not freed", "File not closed", "Not all memory"})
    EXPECT_EQ(r.err.find(leak), std::string::npos) << r.err;
}

}  // namespace
