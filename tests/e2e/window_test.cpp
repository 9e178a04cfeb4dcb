// The whole program's window under Xvfb: where the picture shows in a window and in fullscreen, on
// screens of several sizes, after the Display menu's size commands and after a move by another X
// client; and what the orderly close writes back, so that the next start opens the same window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_run.h"

namespace {

using namespace game_run;

// Alt+F4 once the match runs: the orderly close, which writes the settings back.
const std::string kClose = "1500 down 56\n1550 down 62\n1600 up 62\n1650 up 56\n";
// Alt+D opens the Display menu; the letter picks the item.
std::string display_menu(int dik) {
  return "300 down 56\n350 down 32\n400 up 32\n450 up 56\n600 down " + std::to_string(dik) + "\n650 up " +
         std::to_string(dik) + "\n";
}
constexpr int kDefaultSize = 31, kColours = 46;

// The run on an X server of its own with a screen of that size (the test's server is 1280 x 1024).
std::string screen_of(int w, int h) {
  return "xvfb-run -a -s '-screen 0 " + std::to_string(w) + "x" + std::to_string(h) + "x24'";
}

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// The lit part of the frame from row `top` down: the picture, on the black the display leaves around it.
Box lit_box(const Image& image, int top) {
  int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
  for (int y = top; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (lit(image.at(x, y))) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The [Display] key's four numbers.
std::vector<int> numbers(const std::string& ini, const std::string& key) {
  std::vector<int> out;
  size_t at = ini.find("\n" + key + "=");
  if (at == std::string::npos) return out;
  std::istringstream in(ini.substr(at + key.size() + 2, ini.find('\n', at + 1) - at - key.size() - 2));
  for (std::string n; std::getline(in, n, ',');) out.push_back(std::atoi(n.c_str()));
  return out;
}

std::string line_of(const std::string& ini, const std::string& key) {
  size_t at = ini.find("\n" + key + "=");
  return at == std::string::npos ? std::string() : ini.substr(at + 1, ini.find('\n', at + 1) - at - 1);
}

class Window : public GameTest {
 protected:
  // A fresh working folder whose settings hold these [Display] lines in place of the shipped ones.
  fs::path folder_with(const std::string& name, const std::vector<std::string>& lines) {
    fs::path folder = folder_make(name);
    keep(folder);
    std::string ini = read_file(folder / "settings.ini");
    for (const std::string& line : lines) {
      std::string key = line.substr(0, line.find('=') + 1);
      size_t at = ini.find("\n" + key);
      EXPECT_NE(at, std::string::npos) << key;
      if (at == std::string::npos) continue;
      ini.replace(at + 1, ini.find('\n', at + 1) - at - 1, line);
    }
    std::ofstream(folder / "settings.ini", std::ios::binary) << ini;
    return folder;
  }
  GameRun run(const fs::path& folder, const std::string& script, const std::string& env = "") {
    GameRun r = run_in(folder, script, env);
    expect_clean(r);
    EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << "an orderly close";
    return r;
  }
  // The whole court shows in `want` (frame pixels), both scores readable: nothing of it is cut off
  // or pushed out of the frame, and the black around it is the display's.
  void expect_court(const GameRun& r, Box want, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r.frame_ok);
    Box got = lit_box(r.frame, want.top >= 20 ? 20 : 0);  // below the menu strip when there is one
    EXPECT_NEAR(got.left, want.left, 2) << "picture at " << got.left << "," << got.top << " " << got.width << "x" << got.height;
    EXPECT_NEAR(got.top, want.top, 2);
    EXPECT_NEAR(got.width, want.width, 2);
    EXPECT_NEAR(got.height, want.height, 2);
    Screen s{r.frame, got.left, got.top, got.width, got.height};
    EXPECT_GE(digit_at(s, 60, 0, digits), 0) << "the left score";
    EXPECT_GE(digit_at(s, 700, 0, digits), 0) << "the right score";
  }
};

// A start in fullscreen centres the picture on the screen and keeps the window's own place and size
// for the next windowed start, which then opens at the nominal size with the court filling it. F4
// stays refused in hardware 3D: the display stays fullscreen.
TEST_F(Window, FullscreenStartCentresTheCourtAndLeavesACleanWindowedStart) {
  fs::path folder = folder_with("fullscreen", {"Fullscreen=1"});
  GameRun r = run(folder, "800 down 62\n850 up 62\n" + kClose);
  ASSERT_TRUE(r.frame_ok);
  EXPECT_EQ(r.frame.width, 1280);
  EXPECT_EQ(r.frame.height, 1024);
  EXPECT_NE(read_file(folder / "settings.ini").find("Fullscreen=1"), std::string::npos);
  expect_court(r, {240, 212, 800, 600}, "fullscreen");
  std::string ini = read_file(folder / "settings.ini");
  EXPECT_EQ(line_of(ini, "WindowPosition"), "WindowPosition=112,84,800,600") << ini;
  EXPECT_EQ(line_of(ini, "FullPosition"), "FullPosition=240,212,800,600") << ini;

  ini.replace(ini.find("Fullscreen=1"), 12, "Fullscreen=0");
  std::ofstream(folder / "settings.ini", std::ios::binary) << ini;
  r = run(folder, kClose);
  ASSERT_TRUE(r.frame_ok);
  EXPECT_EQ(r.frame.width, 800);
  EXPECT_EQ(r.frame.height, 620) << "the client and the menu strip";
  expect_court(r, {0, 20, 800, 600}, "windowed after fullscreen");
  EXPECT_EQ(line_of(read_file(folder / "settings.ini"), "WindowPosition"), "WindowPosition=112,84,800,600");
}

// F9 in a fullscreen match: the snapshot is the centred picture on the screen, not the screen's corner.
TEST_F(Window, F9InFullscreenWritesThePictureOnScreen) {
  fs::path folder = folder_with("snapshot", {"Fullscreen=1"});
  GameRun r = run_in(folder, "1500 down 67\n1500 down 1\n");
  expect_clean(r);
  ASSERT_TRUE(r.frame_ok);
  Image shot;
  ASSERT_TRUE(tga_read(folder / "Snap0000.tga", &shot)) << "no snapshot written";
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  int differ = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint8_t* a = shot.at(x, y);
      const uint8_t* b = r.frame.at(240 + x, 212 + y);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++differ;
    }
  EXPECT_EQ(differ, 0) << "pixels that differ from the picture on screen";
}

// Starts and orderly closes, windowed and fullscreen, write back what they read.
TEST_F(Window, FiveStartsAndClosesLeaveTheSizesAsTheyWere) {
  for (const char* fullscreen : {"Fullscreen=0", "Fullscreen=1"}) {
    SCOPED_TRACE(fullscreen);
    fs::path folder = folder_with("five", {fullscreen});
    std::string before = read_file(folder / "settings.ini");
    for (int start = 1; start <= 5; ++start) {
      run(folder, kClose);
      std::string after = read_file(folder / "settings.ini");
      EXPECT_EQ(line_of(after, "WindowPosition"), line_of(before, "WindowPosition")) << "start " << start;
      // The first fullscreen start places the picture: from then on it stays.
      if (start > 1) {
        EXPECT_EQ(line_of(after, "FullPosition"), line_of(before, "FullPosition")) << "start " << start;
      }
      before = after;
      if (HasFailure()) break;
    }
  }
}

// Each size the window can take from the Display menu and the screen shows all of the court, scaled
// into the client when it is not the nominal size, and the window stays on the screen.
TEST_F(Window, EverySizeTheDisplayMenuOffersShowsTheWholeCourt) {
  struct Case {
    const char* name;
    int screen_w, screen_h;
    std::vector<std::string> display;
    std::string script;
    Box picture;          // where the court shows in the captured frame
    const char* written;  // WindowPosition after the close
  };
  const std::vector<Case> cases = {
      {"a 1024 x 768 window", 1280, 1024, {"WindowPosition=10,10,1024,768"}, kClose, {0, 20, 1024, 768},
       "WindowPosition=10,10,1024,768"},
      {"Default Size from a 1024 x 768 window", 1280, 1024, {"WindowPosition=10,10,1024,768"},
       display_menu(kDefaultSize) + kClose, {0, 20, 800, 600}, "WindowPosition=10,10,800,600"},
      {"64K Colors in a 1024 x 768 window", 1280, 1024, {"WindowPosition=10,10,1024,768"},
       display_menu(kColours) + kClose, {0, 20, 1024, 768}, "WindowPosition=10,10,1024,768"},
      {"a 640 x 480 screen", 640, 480, {}, kClose, {0, 20, 612, 459}, "WindowPosition=0,0,613,459"},
      {"Default Size on a 640 x 480 screen", 640, 480, {"WindowPosition=0,0,613,459"},
       display_menu(kDefaultSize) + kClose, {0, 20, 612, 459}, "WindowPosition=0,0,613,459"},
      {"fullscreen on a 640 x 480 screen", 640, 480, {"Fullscreen=1"}, kClose, {0, 0, 640, 480},
       "WindowPosition=0,0,640,460"},
      {"an 800 x 600 screen", 800, 600, {}, kClose, {0, 20, 772, 579}, "WindowPosition=0,0,773,579"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = folder_with("sizes", c.display);
    GameRun r = run(folder, c.script, c.screen_w == 1280 ? "" : screen_of(c.screen_w, c.screen_h));
    expect_court(r, c.picture, c.name);
    std::string ini = read_file(folder / "settings.ini");
    EXPECT_EQ(line_of(ini, "WindowPosition"), c.written) << ini;
    std::vector<int> w = numbers(ini, "WindowPosition");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_TRUE(w[0] >= 0 && w[1] >= 0 && w[0] + w[2] <= c.screen_w && w[1] + w[3] + 20 <= c.screen_h)
        << "the window stays on the screen: " << ini;
  }
}

// Settings no screen can hold are bounded by the screen: no overflow, no black fullscreen frame and
// no window of the minimum size for a size that is no size.
TEST_F(Window, WindowPositionOverflowAndAbsurdSizesAreClamped) {
  struct Case {
    const char* name;
    std::vector<std::string> display;
    Box picture;
    const char* written;
  };
  const std::vector<Case> cases = {
      {"every number at the top of the range", {"WindowPosition=2147483647,2147483647,2147483647,2147483647"},
       {0, 20, 1280, 960}, "WindowPosition=0,0,1280,960"},
      {"every number at the bottom of the range", {"WindowPosition=-2147483647,-2147483647,-2147483647,-2147483647"},
       {0, 20, 800, 600}, "WindowPosition=0,0,800,600"},
      {"negative sizes", {"WindowPosition=-5,-7,-800,-600"}, {0, 20, 800, 600}, "WindowPosition=0,0,800,600"},
      {"a fullscreen picture past the screen",
       {"Fullscreen=1", "FullPosition=2147483647,-2147483647,2147483647,2147483647"}, {240, 212, 800, 600},
       "WindowPosition=112,84,800,600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = folder_with("clamp", c.display);
    GameRun r = run(folder, kClose);
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    expect_court(r, c.picture, c.name);
    EXPECT_EQ(line_of(read_file(folder / "settings.ini"), "WindowPosition"), c.written);
  }
}

// Another X client moves the window while the match runs; Alt+F4 then closes it in order. The next
// start opens the window where it was left.
TEST_F(Window, AWindowMovedByAnotherClientStartsThereNextTime) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
  fs::path folder = folder_with("moved", {});
  // The companion waits for the window, acts on it, and closes it with Alt+F4 through the X server.
  auto beside = [&](const std::string& act) {
    std::string command = "timeout -s KILL 60 sh -c '" + window_wait("w", "^Paddle Match$") + act +
                          " && xdotool windowfocus --sync $w key alt+F4' >'" +
                          (folder / "companion.txt").string() + "' 2>&1";
    return std::thread([command] { std::system(command.c_str()); });
  };
  std::thread mover = beside("xdotool windowmove --sync $w 300 200");
  GameRun r = run_in(folder, "");
  mover.join();
  expect_clean(r);
  EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << read_file(folder / "companion.txt");
  EXPECT_EQ(line_of(read_file(folder / "settings.ini"), "WindowPosition"), "WindowPosition=300,200,800,600");

  std::thread looker = beside("xdotool getwindowgeometry $w");
  r = run_in(folder, "");
  looker.join();
  expect_clean(r);
  std::string seen = read_file(folder / "companion.txt");
  EXPECT_NE(seen.find("Position: 300,200"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Geometry: 800x620"), std::string::npos) << seen;
  EXPECT_EQ(line_of(read_file(folder / "settings.ini"), "WindowPosition"), "WindowPosition=300,200,800,600");
}

}  // namespace
