// The whole program under Xvfb, around how a session ends and what it keeps: the settings chosen during
// the match, a close asked for by a signal, a second start, the mouse during play, the boxes, and the
// failures that end the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game_run.h"

namespace {

using namespace game_run;

class Session : public GameTest {
 protected:
  // Waits for the shown main window and prints its id; the companions start with it.
  static std::string window_wait() { return "w=$(xdotool search --sync --onlyvisible --name '^Paddle Match$' | head -n 1)\n"; }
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

}  // namespace
