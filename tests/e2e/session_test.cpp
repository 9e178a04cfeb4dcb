// The whole program under Xvfb, around how a session ends and what it keeps: the settings chosen during
// the match, a close asked for by a signal, a second start, the mouse during play, the boxes, and the
// failures that end the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "game_run.h"

namespace {

using namespace game_run;

class Session : public GameTest {
 protected:
  // Waits for the shown main window and prints its id; the companions start with it.
  static std::string window_wait() { return game_run::window_wait("w", "^Paddle Match$"); }
  GameRun beside(const std::string& name, const std::string& companion, const std::string& script = "") {
    GameRun r = run_beside(folder_make(name), companion, script);
    keep(r.folder);
    return r;
  }
  static std::string setting(const GameRun& r, const std::string& section, const std::string& key) {
    std::string text = read_file(r.folder / "settings.ini");
    size_t at = text.find("[" + section + "]");
    if (at == std::string::npos) return "(no section)";
    size_t end = text.find("\n[", at + 1);
    size_t line = text.find("\n" + key + "=", at);
    if (line == std::string::npos || line > end) return "(no key)";
    line += key.size() + 2;
    return text.substr(line, text.find_first_of("\r\n", line) - line);
  }
};

// Game > Language > Français from the keyboard, then the match plays to its end by itself: the choice
// is in the settings although the process ended without its orderly close.
TEST_F(Session, ALanguageChosenDuringTheMatchIsKeptWhenTheMatchEnds) {
  GameRun r = play("language", "300 down 56\n350 down 34\n400 up 34\n450 up 56\n600 down 38\n650 up 38\n"
                               "800 down 208\n850 up 208\n1000 down 28\n1050 up 28\n");
  EXPECT_EQ(r.history.find("GAME DEINIT"), std::string::npos) << "no orderly close";
  EXPECT_EQ(setting(r, "Application", "Language"), "1");
  EXPECT_EQ(setting(r, "Sound", "DigitalMusic"), "1");
  EXPECT_EQ(setting(r, "Display", "Fullscreen"), "0");
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45) << "the match played to its end";
}

// SIGTERM, SIGINT and SIGHUP ask for the close the window's close button asks for.
TEST_F(Session, ACloseSignalRunsTheOrderlyClose) {
  for (const char* signal : {"TERM", "INT", "HUP"}) {
    SCOPED_TRACE(signal);
    GameRun r = beside(std::string("signal_") + signal, window_wait() + "kill -" + signal + " $(xdotool getwindowpid $w)\n");
    expect_clean(r);
    EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << r.history;
    EXPECT_NE(read_file(r.folder / "settings.ini").find("UsedRAM="), std::string::npos) << "the shut-down's statistics";
    for (const char* leak : {"Pointer not freed", "File not closed", "Not all memory"})
      EXPECT_EQ(r.err.find(leak), std::string::npos) << r.err;
  }
}

// A second start hands over to the first and ends; the first is brought forward and goes on with its
// match, which it plays to its end.
TEST_F(Session, ASecondStartLeavesTheFirstRunning) {
  fs::path second = folder_make("second");
  keep(second);
  GameRun r = beside("first", window_wait() + "cd '" + second.string() +
                                  "' && env SDL_AUDIODRIVER=dummy LORVANE_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 "
                                  "timeout -s KILL 60 '" + program().string() + "' 2>stderr.txt; echo $? > exit.txt\n");
  EXPECT_EQ(read_file(second / "exit.txt"), "0\n") << read_file(second / "stderr.txt");
  EXPECT_EQ(read_file(second / "history.txt").find("GAME INIT"), std::string::npos) << "the second never started a game";
  expect_clean(r);
  expect_match_end(r);
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_LT(court_distance(s, game_over_court), 45) << "the first played its match to the end";
  EXPECT_EQ(digit_at(s, 60, 0, digits), 3);
}

// Failures at the start say why, name the working folder and end with a code that is not success,
// at once instead of after a black window.
TEST_F(Session, AFolderWithoutTheDataEndsWithAMessage) {
  fs::path folder = fs::temp_directory_path() / ("lorvane_e2e_nodata_" + std::to_string(getpid()));
  fs::create_directories(folder);
  keep(folder);
  GameRun r = run_in(folder);
  EXPECT_FALSE(r.timed_out);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("lorvane: The game's data is not in the working folder " + folder.string()), std::string::npos)
      << r.err;
  EXPECT_FALSE(r.exists("history.txt"));
  EXPECT_FALSE(r.frame_ok) << "no window was shown";
}

// Permission bits do not stop root, a read-only mount does: as root the folder is mounted read-only
// in a mount namespace of the run's own.
TEST_F(Session, AWorkingFolderThatCannotBeWrittenIsNamed) {
  fs::path folder = folder_make("readonly");
  keep(folder);
  bool root = geteuid() == 0;
  if (root) {
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "running as root without mount namespaces";
  } else {
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  // The run's outputs go beside the folder, which cannot take them.
  fs::path out = folder.string() + "_out";
  fs::create_directories(out);
  keep(out);
  std::string command = "cd '" + folder.string() + "' && " +
                        (root ? "unshare -m sh -c 'mount --bind -o ro . . && cd ../" + folder.filename().string() +
                                    " && exec \"$0\" \"$@\"' "
                              : std::string()) +
                        "env SDL_AUDIODRIVER=dummy LORVANE_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 60 '" +
                        program().string() + "' 2>'" + (out / "stderr.txt").string() + "'; echo $? > '" +
                        (out / "exit.txt").string() + "'";
  std::system(command.c_str());
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  std::string err = read_file(out / "stderr.txt");
  int code = std::atoi(read_file(out / "exit.txt").c_str());
  EXPECT_NE(code, 0) << err;
  EXPECT_NE(code, 137) << "ended at once";
  EXPECT_NE(err.find("lorvane: The working folder " + folder.string() + " cannot be written"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(folder / "history.txt"));
}

// During play the mouse is the device's, but the pointer is free: a click on the strip opens the Game
// menu, and its Exit (by its mnemonic) closes the game in order before the match could end.
TEST_F(Session, AClickOnTheStripDuringPlayOpensTheMenu) {
  GameRun r = beside("strip", window_wait() + "xdotool mousemove --window $w 12 10 click 1\nxdotool key x\n");
  expect_clean(r);
  EXPECT_NE(r.history.find("----------- GAME DEINIT -----------"), std::string::npos) << "closed by Game > Exit";
  ASSERT_TRUE(r.frame_ok);
  Screen s = screen(r);
  ASSERT_TRUE(s.width >= 780 && s.height >= 585);
  EXPECT_GT(court_distance(s, game_over_court), 45) << "closed during the match";
}

// Help > About with the Japanese menus, shown for real (not unattended) on an X server without a window
// manager: the box appears, drawn by the layer in its own fonts with its caption inside, all seven
// texts on their lines; Return closes it and the match goes on until the quit key.
TEST_F(Session, TheJapaneseAboutBoxIsDrawnWithoutAWindowManager) {
  fs::path folder = folder_make("about_ja");
  keep(folder);
  std::string ini = read_file(folder / "settings.ini");
  size_t at = ini.find("Language=0");
  ASSERT_NE(at, std::string::npos) << ini;
  ini.replace(at, 10, "Language=6");
  std::ofstream(folder / "settings.ini", std::ios::binary) << ini;
  GameRun r = run_beside(folder,
                         game_run::window_wait("b", "^Paddle Match .") +
                         "import -window \"$b\" -depth 8 box.ppm\nxdotool key Return\n",
                         "300 down 56\n350 down 35\n400 up 35\n450 up 56\n600 down 30\n650 up 30\n1500 down 1\n",
                         "LORVANE_UNATTENDED=0");
  expect_clean(r);
  Image box;
  ASSERT_TRUE(ppm_read(folder / "box.ppm", &box)) << "the box was shown";
  ASSERT_GE(box.width, 200);
  ASSERT_GE(box.height, 150);
  // The caption band: dark blue with white letters in it.
  int white = 0;
  for (int x = 0; x < box.width; ++x) white += box.at(x, 13)[0] > 200 && box.at(x, 13)[2] > 200 ? 1 : 0;
  EXPECT_LT(distance(box.at(box.width - 4, 4), {10, 36, 106}), 30);
  EXPECT_GT(white, 10) << "the caption's text";
  // Text lines: bands of dark ink on the grey body between the caption and the button row.
  int lines = 0;
  bool in_line = false;
  for (int y = 30; y < box.height - 48; ++y) {
    bool ink = false;
    for (int x = 14; x < box.width - 14 && !ink; ++x) ink = box.at(x, y)[0] < 90 && box.at(x, y)[1] < 90;
    if (ink && !in_line) ++lines;
    in_line = ink;
  }
  EXPECT_EQ(lines, 7) << "one line for each text of the box";
  EXPECT_LT(distance(box.at(6, box.height / 2), {212, 208, 200}), 30) << "the grey body";
}

}  // namespace
