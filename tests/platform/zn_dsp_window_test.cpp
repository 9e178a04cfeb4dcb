// The display's window, menus and settings on a headless window: the procedure chain and its pause and
// resume protocol, window placement, the menu bar by language, and the [Display] settings.
#include "zn_dsp_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "box_capture.h"
#include "io_fixture.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_menu.h"
#include "os_res.h"
#include "os_window.h"
#include "zn_dsp_menu.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_state.h"
#include "zn_input.h"
#include "zn_io_ini.h"
#include "zn_lang.h"

namespace {

namespace fs = std::filesystem;

// Log shared by the whole program: chain() appends to it and was_sent() searches it. It outlives a
// single test, so SetUp, open_window and each row of the message table clear it before the part
// they check.
std::vector<OS_MSG> sent;

// The application's chain as the game builds it: its own handling, the input hook, then the display.
OS_LRESULT chain(OS_HWND h, uint32_t m, OS_WPARAM wp, OS_LPARAM lp) {
  // Recorded before the handlers run, so a message that a handler sends from inside its own work
  // lands after the message that caused it.
  sent.push_back(OS_MSG{h, m, wp, lp, 0});
  // The input hook's result is dropped. The display's return value is the one os_msg_send hands
  // back, and the message table compares it with its result column.
  zn_input_window_proc(h, m, wp, lp);
  return zn_dsp_window_proc(h, m, wp, lp);
}

// The menu tests expect one item for each of the four sized rows and none for the zero row. 320 x
// 240 is the size of the low preset and 640 x 480 that of the high one.
ZN_DSP_RESOLUTION kRows[] = {{320, 240, 1}, {640, 480, 2}, {800, 600, 0}, {1024, 768, 0}, {0, 0, 0}};

// Binary mode keeps the bytes as they are on disk, without newline translation. A file that can't
// be opened gives an empty string.
std::string slurp(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Seven slots, of which 1, 2, 4 and 7 are included, so the tests can tell a slot's index from its
// place in the menu. Names are UTF-8. The literals are split after some escapes, as in "\xC3\xA7"
// "ais", because a hex escape runs on through every following hex digit and would swallow the a.
const char* kLanguages =
    "[Languages]\nNumLanguages=7\nMultiLanguages=1\nDefault=1\n"
    "Included_01=1\nLanguage_01=English\nIncluded_02=1\nLanguage_02=French\nIncluded_03=0\nLanguage_03=Spanish\n"
    "Included_04=1\nLanguage_04=German\nIncluded_05=0\nIncluded_06=0\nIncluded_07=1\nLanguage_07=Japanese\n"
    "[English]\nName=English\nAbbreviation=EN\nFullscreen=Fullscreen\nWindow=Window\nNumber=0\nCharacters=1\n"
    "[French]\nName=Fran\xC3\xA7" "ais\nAbbreviation=FR\nFullscreen=Plein \xC3\xA9" "cran\nWindow=Fen\xC3\xAA" "tre\nNumber=1\nCharacters=1\n"
    "[German]\nName=Deutsch\nAbbreviation=DE\nFullscreen=Vollbild\nWindow=Fenster\nNumber=3\nCharacters=1\n"
    "[Japanese]\nName=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nAbbreviation=JP\nFullscreen=F\nWindow=W\nNumber=6\nCharacters=2\n";

// Gives each test its own folder, settings file, screen metrics and zeroed zn_dsp, so no state
// carries over. SetUp leaves the window closed: tests that only compute or read settings run
// without one, and the others call open_window.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd = fs::current_path();
    // The test name keeps tests apart, but the name may come up again in a later run, so a
    // leftover folder is removed before a new one is made.
    dir = fs::temp_directory_path() / ("zn_dsp_window_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The tests use bare names such as GAME.INI and LANG.TXT, so the folder has to be current
    // before the first file is written.
    fs::current_path(dir);
    file_write("GAME.INI", settings);
    lib = new IoLibrary(0, nullptr, "GAME.INI");
    os_msg_reset();
    // The work area is 24 rows shorter than the 1024-row screen. Fitting a window is held to the
    // 1000 rows, while the default place is centred on the full 1024, so the tests can tell the
    // two heights apart.
    OS_DISPLAY_METRICS metrics{1280, 1024, {0, 0, 1280, 1000}};
    os_display_metrics_fake_set(&metrics);
    std::memset(&zn_dsp, 0, sizeof zn_dsp);
    desc = ZN_DSP_WINDOW_DESC{};
    desc.debug = 1;
    desc.class_name = const_cast<char*>(cls.c_str());
    desc.title = const_cast<char*>("Lorvane");
    desc.menu_name = const_cast<char*>("Lorvane");
    desc.icon_name = const_cast<char*>("Lorvane");
    desc.resolutions = kRows;
    // With no position in the settings, -1, -1 leads to a centred window; the settings test works
    // out its numbers.
    desc.x = desc.y = -1;
    desc.width = 800;
    desc.height = 600;
    desc.min_width = 320;
    desc.min_height = 240;
    // These positions must match the menu resource: the tests reach the resolution submenu as
    // entry 7 of the bar's entry 1.
    desc.display_menu_pos = 1;
    desc.resolution_menu_pos = 7;
    desc.mode_menu_pos = 4;
    desc.mode_item_first = 2;
    // The display writes its state through these two pointers, so a test sees what the application
    // would see by reading the fixture's own ints.
    desc.active = &active;
    desc.display_ready = &ready;
    desc.window_proc = chain;
    zn_dsp.window_desc = &desc;
    ASSERT_EQ(zn_dsp_state_init(), 1);
    sent.clear();
  }
  void TearDown() override {
    // A test that has already lost its window sets zn_dsp.window to null and shuts input down
    // itself, which skips this block. Otherwise input goes first, while its window still exists.
    if (zn_dsp.window) {
      zn_input_deinit();
      os_window_destroy(zn_dsp.window);
    }
    zn_dsp_state_free();
    zn_mem_free(zn_dsp.modes);
    if (desc.languages) zn_lang_free(desc.languages);
    // A class can't be unregistered while a window of it exists, so this follows the destroy. The
    // next test registers the same name again.
    os_window_class_unregister(cls.c_str(), nullptr);
    std::memset(&zn_dsp, 0, sizeof zn_dsp);
    os_display_metrics_fake_set(nullptr);
    os_msg_reset();
    delete lib;
    // Leave the folder before deleting it, since Windows refuses to remove a process's current
    // directory.
    fs::current_path(old_cwd);
    fs::remove_all(dir);
  }
  // The window as the window start makes it, with input on it.
  void open_window() {
    // The settings come first because they fill the window rectangle and the fullscreen flag.
    // Input follows the window because it works on it.
    zn_dsp_config_read();
    ASSERT_EQ(zn_dsp_window_create(&desc), 1);
    ASSERT_EQ(zn_input_init(&input_config), 1);
    os_window_show(zn_dsp.window, SW_SHOW);
    OS_MSG m;
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) os_msg_dispatch(&m);  // the focus's 0x445
    // Drops the messages of creation, showing and focus, so a test starts from an empty log and an
    // empty queue.
    sent.clear();
  }
  // Overwrites the front of the mode array that zn_dsp_state_init has set up. Nothing checks the
  // length, so keep the list short. current and desktop are indexes into the list.
  void modes(std::initializer_list<ZN_VIDEO_MODE> list, int16_t current, int16_t desktop) {
    int16_t n = 0;
    for (const ZN_VIDEO_MODE& m : list) zn_dsp.modes[n++] = m;
    zn_dsp.mode_count = n;
    zn_dsp.mode_current = current;
    zn_dsp.mode_desktop = desktop;
  }
  // Empties the queue without dispatching, so the messages have no effect and a second call
  // returns just what was posted in between. WM_QUIT is left out; a test that needs it must peek
  // for itself.
  std::vector<OS_MSG> posted() {
    std::vector<OS_MSG> out;
    OS_MSG m;
    while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD))
      if (m.message != WM_QUIT) out.push_back(m);
    return out;
  }
  // Looks through everything the window procedure received since the last clear, including
  // messages sent by the default procedure. That is how tests tell whether the default procedure
  // ran. lparam is not compared.
  bool was_sent(uint32_t msg, OS_WPARAM wp) {
    for (auto& m : sent)
      if (m.message == msg && m.wparam == wp) return true;
    return false;
  }
  std::string cls = "Lorvane test class";
  // An empty [Display] section makes the display fall back on its defaults. Language=3 picks
  // German from kLanguages.
  std::string settings = "[Display]\n[Application]\nLanguage=3\n";
  fs::path dir, old_cwd;
  IoLibrary* lib = nullptr;
  ZN_DSP_WINDOW_DESC desc{};
  ZN_INPUT_CONFIG input_config{{0}, 0};
  int active = 0, ready = 0;
};

// One row per message: the state before, the message sent through the chain, the flags after, what was
// posted, and whether the default procedure ran (seen by the messages it sends).
TEST_F(Display, ChainPauseAndResumeTable) {
  open_window();
  struct Row {
    const char* name;
    uint32_t hardware_3d, fullscreen;
    uint32_t msg;
    OS_WPARAM wp;
    OS_LPARAM lp;
    uint32_t running, minimised;
    std::vector<std::pair<uint32_t, OS_WPARAM>> posts;
    OS_LRESULT result;
  };
  // A posted WM_LBUTTONDOWN is the request to resume. Handling it sets running and posts WM_USER +
  // 69, that is 0x400 + 0x45 = 0x445, on which the input hook takes its devices back. 1 << 29 in
  // lparam is the bit that says Alt is held. The | 2 on system commands stands for the low four
  // bits, which Windows uses itself and which have to be masked off: 0xF022 & 0xFFF0 gives
  // SC_MINIMIZE, 0xF020.
  const std::vector<Row> rows = {
      {"menu loop, windowed", 0, 0, WM_ENTERMENULOOP, 0, 0, 0, 0, {}, 0},
      {"menu loop in hardware 3D is answered", 1, 0, WM_ENTERMENULOOP, 0, 0, 1, 0, {{WM_EXITMENULOOP, 0}}, 0},
      {"sizing pauses too", 0, 0, WM_ENTERSIZEMOVE, 0, 0, 0, 0, {}, 0},
      {"the resume message", 0, 0, WM_LBUTTONDOWN, 0, 0, 1, 0, {{WM_USER + 69, 0}}, 0},
      {"any command resumes once", 0, 0, WM_COMMAND, 40004, 0, 1, 0, {{WM_LBUTTONDOWN, 0}}, 0},
      {"the default-size command", 0, 0, WM_COMMAND, 50006, 0, 1, 0, {{WM_LBUTTONDOWN, 0}}, 0},
      {"minimise with low bits", 0, 0, WM_SYSCOMMAND, SC_MINIMIZE | 2, 0, 0, 1, {}, 0},
      {"restore", 0, 0, WM_SYSCOMMAND, SC_RESTORE, 0, 1, 0, {}, 0},
      {"maximise is the low preset", 0, 0, WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0, 1, 0, {{WM_LBUTTONDOWN, 0}, {WM_LBUTTONDOWN, 0}}, 0},
      {"screen saver blocked", 0, 0, WM_SYSCOMMAND, SC_SCREENSAVE, 0, 1, 0, {}, 0},
      {"F4 asks for the toggle", 0, 0, WM_KEYDOWN, VK_F4, 0, 1, 0, {{WM_SYSKEYUP, VK_RETURN}, {WM_LBUTTONDOWN, 0}}, 0},
      {"F10 swallowed in hardware 3D", 1, 0, WM_SYSKEYDOWN, VK_F10, 0, 1, 0, {}, 1},
      {"Alt swallowed in hardware 3D", 1, 0, WM_SYSKEYDOWN, VK_MENU, 1 << 29, 1, 0, {}, 1},
      {"Alt+Tab in fullscreen minimises", 0, 1, WM_SYSKEYUP, VK_TAB, 1 << 29, 1, 0,
       {{WM_SYSCOMMAND, SC_MINIMIZE}, {WM_LBUTTONDOWN, 0}}, 0},
  };
  for (const Row& r : rows) {
    os_msg_reset();
    sent.clear();
    zn_dsp.hardware_3d = r.hardware_3d;
    zn_dsp.fullscreen = r.fullscreen;
    // Each row starts from the running state, so a 0 in the running column means that this message
    // paused the game.
    zn_dsp.running = 1;
    active = 1;
    zn_dsp.minimised = 0;
    // Sending runs the handlers before it returns, but what they post stays queued. The flags
    // below therefore show the message's own effect, before any posted resume is handled.
    EXPECT_EQ(os_msg_send(zn_dsp.window, r.msg, r.wp, r.lp), r.result) << r.name;
    EXPECT_EQ(zn_dsp.running, r.running) << r.name;
    EXPECT_EQ(active, static_cast<int>(r.running)) << r.name << ": the application's flag follows";
    EXPECT_EQ(zn_dsp.minimised, r.minimised) << r.name;
    std::vector<std::pair<uint32_t, OS_WPARAM>> got;
    for (auto& m : posted()) got.push_back({m.message, m.wparam});
    EXPECT_EQ(got, r.posts) << r.name;
    if (r.msg == WM_SYSCOMMAND && (r.wp & 0xFFF0) == SC_MAXIMIZE) {
      EXPECT_FALSE(was_sent(WM_SIZE, SIZE_MAXIMIZED)) << "no real maximise";
    }
    // Undoes the minimise row, so the next row doesn't start on a minimised window. Whatever this
    // posts is dropped by the os_msg_reset at the top of the loop.
    os_msg_send(zn_dsp.window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

TEST_F(Display, SwallowedF10OpensNoMenuAndAltF4ClosesThroughDestroy) {
  open_window();
  // The quote marks are part of the resource's name. 1033 is 0x409, US English. The window needs a
  // real bar here, since F10 is the key that makes the default procedure enter the menu loop.
  OS_HMENU bar = os_res_menu_load(nullptr, "\"LORVANE\"", 1033);
  os_menu_bar_set(zn_dsp.window, bar);
  zn_dsp.hardware_3d = 1;
  os_msg_send(zn_dsp.window, WM_SYSKEYDOWN, VK_F10, 0);
  os_msg_send(zn_dsp.window, WM_SYSKEYUP, VK_F10, 0);
  EXPECT_FALSE(was_sent(WM_ENTERMENULOOP, 0));
  // With hardware 3D off, Alt+F4 reaches the default procedure, which turns it into WM_CLOSE and
  // then destroys the window.
  zn_dsp.hardware_3d = 0;
  os_msg_send(zn_dsp.window, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  EXPECT_TRUE(was_sent(WM_CLOSE, 0));
  EXPECT_TRUE(was_sent(WM_DESTROY, 0));
  // Peeks by hand because posted() throws WM_QUIT away.
  OS_MSG m;
  bool quit = false;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) quit |= m.message == WM_QUIT;
  EXPECT_TRUE(quit) << "WM_DESTROY posts the quit message";
  // The window is already gone, so input is shut down here and the handle cleared to keep TearDown
  // from destroying it a second time.
  zn_input_deinit();
  zn_dsp.window = nullptr;
}

TEST_F(Display, PauseStaysUntilAResumeArrives) {
  open_window();
  zn_dsp.running = 1;
  active = 1;
  os_msg_send(zn_dsp.window, WM_ENTERMENULOOP, 0, 0);
  EXPECT_EQ(zn_input_suspended(), 1) << "the input hook let go of the devices";
  os_msg_send(zn_dsp.window, WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(active, 0) << "leaving the menu does not resume";
  // The command posts the click, the click posts 0x445, and the loop below runs until the queue is
  // empty, so it dispatches both. Stopping after one message would leave the devices released.
  os_msg_send(zn_dsp.window, WM_COMMAND, 41001, 0);
  OS_MSG m;
  while (os_msg_peek(&m, PM_REMOVE | PM_NOYIELD)) os_msg_dispatch(&m);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(zn_input_suspended(), 0) << "the click's 0x445 took the devices again";
}

TEST_F(Display, FitTable) {
  ZN_DSP_DISPLAY_DESC dd{};
  dd.keep_aspect = 1;
  struct Row {
    const char* name;
    uint32_t keep;
    int32_t x, y, w, h;
    OS_RECT want;  // window rectangle: the client plus the 20-row strip
  };
  // The nominal picture is 800 x 600, so keeping the aspect turns a width of 1000 into 1000 * 600
  // / 800 = 750 rows, plus the strip 770. Past the edges, 1000 + 640 is over 1280, so left becomes
  // 1280 - 640 = 640, and top becomes 1000 - 500 = 500. The INT32_MAX rows make sure that adding a
  // size to a place, or scaling it, doesn't overflow; the last is cut to 1280 wide, which gives
  // 960 + 20 = 980 rows.
  const std::vector<Row> rows = {
      {"plain", 0, 10, 20, 640, 480, {10, 20, 650, 520}},
      {"keep aspect: 1000 x 600 becomes 1000 x 750", 1, 0, 0, 1000, 600, {0, 0, 1000, 770}},
      {"below the minimum", 0, 0, 0, 300, 200, {0, 0, 320, 260}},
      {"outside the work area moves in", 0, -500, -500, 640, 480, {0, 0, 640, 500}},
      {"beyond the right edge moves to 0", 0, 1400, 10, 640, 480, {0, 10, 640, 510}},
      {"wider than the work area is cut", 0, 0, 0, 1600, 480, {0, 0, 1280, 500}},
      {"past the right and bottom edges moves back", 0, 1000, 900, 640, 480, {640, 500, 1280, 1000}},
      {"a place at the top of the range", 0, INT32_MAX, INT32_MAX, 640, 480, {0, 0, 640, 500}},
      {"a size at the top of the range is cut", 0, 0, 0, INT32_MAX, INT32_MAX, {0, 0, 1280, 1000}},
      {"keep aspect with a size no screen holds", 1, 0, 0, INT32_MAX, INT32_MAX, {0, 0, 1280, 980}},
  };
  zn_dsp.display_desc = &dd;
  for (const Row& r : rows) {
    dd.keep_aspect = r.keep;
    OS_RECT got{};
    zn_dsp_window_fit(r.x, r.y, r.w, r.h, &got);
    EXPECT_EQ(got.left, r.want.left) << r.name;
    EXPECT_EQ(got.top, r.want.top) << r.name;
    EXPECT_EQ(got.right, r.want.right) << r.name;
    EXPECT_EQ(got.bottom, r.want.bottom) << r.name;
  }
  // dd lives on this test's stack, so the global pointer is cleared before TearDown runs.
  zn_dsp.display_desc = nullptr;
  EXPECT_EQ(zn_dsp.screen.width, 800) << "computing only touches no virtual screen";
}

TEST_F(Display, FitPlacesTheWindowAndMovedSnapsBackToTheMinimum) {
  open_window();
  zn_dsp.fullscreen = 0;
  zn_dsp.output_set = 1;
  zn_dsp.running = 1;  // a user's size arrives while running: only the explicit call follows it
  // 200 x 150 is under the minimum on both axes. The client has to grow to 320 x 240 while the
  // corner stays at 50, 60.
  os_window_set_pos(zn_dsp.window, nullptr, 50, 60, 200, 150, SWP_NOZORDER);
  zn_dsp_window_moved();
  OS_RECT c, w;
  os_window_client_rect_get(zn_dsp.window, &c);
  os_window_rect_get(zn_dsp.window, &w);
  EXPECT_EQ(c.right, 320);
  EXPECT_EQ(c.bottom, 240);
  EXPECT_EQ(w.left, 50);
  EXPECT_EQ(w.top, 60);
  // The snap back must leave the sizing border on, or the user could no longer drag the window to
  // another size.
  EXPECT_EQ(os_window_long_get(zn_dsp.window, GWL_STYLE) & WS_THICKFRAME, static_cast<int32_t>(WS_THICKFRAME));
}

// The picture's place on the window and the 3D viewport that shows it, whose rows GL counts from the
// bottom: a client of another shape shows all of the picture, centred.
TEST_F(Display, PictureViewportTable) {
  open_window();
  ZN_DSP_DISPLAY_DESC dd{};
  dd.keep_aspect = 1;
  zn_dsp.display_desc = &dd;
  // The mode's height is what fullscreen rows are flipped against: a picture ending at 800 on a
  // 1024-row screen starts 1024 - 800 = 224 rows from the bottom.
  modes({{1280, 1024, 32, 0, 0, 0, 0, 0}}, 0, 0);
  os_menu_bar_set(zn_dsp.window, os_menu_create());  // the strip above the client
  struct Row {
    const char* name;
    uint32_t fullscreen;
    int32_t window_w, window_h;  // windowed: the window with its strip
    OS_RECT full;                // fullscreen: the picture rectangle
    OS_RECT picture;
    ZN_RECT viewport;
  };
  // rect_picture counts from the window's top, strip included, and the viewport from the client's
  // bottom. In the tall case the client is 640 x 600 and the picture 640 x 480, which leaves 60
  // rows above and below: top is 20 + 60 = 80, viewport y is 60. In the wide case 1000 - 800
  // leaves 100 columns on each side.
  const std::vector<Row> rows = {
      {"the nominal client", 0, 800, 620, {}, {0, 20, 800, 620}, {0, 0, 800, 600}},
      {"a wide client", 0, 1000, 620, {}, {100, 20, 900, 620}, {100, 0, 800, 600}},
      {"a tall client", 0, 640, 620, {}, {0, 80, 640, 560}, {0, 60, 640, 480}},
      {"fullscreen, centred", 1, 0, 0, {240, 212, 1040, 812}, {240, 212, 1040, 812}, {240, 212, 800, 600}},
      {"fullscreen, nearer the top", 1, 0, 0, {240, 200, 1040, 800}, {240, 200, 1040, 800}, {240, 224, 800, 600}},
  };
  for (const Row& r : rows) {
    zn_dsp.fullscreen = r.fullscreen;
    zn_dsp.rect_full = r.full;
    if (!r.fullscreen) os_window_set_pos(zn_dsp.window, nullptr, 10, 10, r.window_w, r.window_h, SWP_NOZORDER);
    // One call does both jobs: it updates zn_dsp.rect_picture and returns the viewport.
    ZN_RECT v = zn_dsp_picture_viewport();
    EXPECT_EQ(zn_dsp.rect_picture.left, r.picture.left) << r.name;
    EXPECT_EQ(zn_dsp.rect_picture.top, r.picture.top) << r.name;
    EXPECT_EQ(zn_dsp.rect_picture.right, r.picture.right) << r.name;
    EXPECT_EQ(zn_dsp.rect_picture.bottom, r.picture.bottom) << r.name;
    EXPECT_EQ(v.x, r.viewport.x) << r.name;
    EXPECT_EQ(v.y, r.viewport.y) << r.name;
    EXPECT_EQ(v.width, r.viewport.width) << r.name;
    EXPECT_EQ(v.height, r.viewport.height) << r.name;
  }
  zn_dsp.display_desc = nullptr;
}

TEST_F(Display, FullscreenToggleAndPresets) {
  open_window();
  zn_dsp.hardware_3d = 1;
  EXPECT_EQ(zn_dsp_fullscreen_toggle(), 0) << "refused in hardware 3D";
  EXPECT_EQ(zn_dsp.fullscreen, 0u);
  EXPECT_TRUE(posted().empty());
  zn_dsp.hardware_3d = 0;
  // The flag is set without a real mode switch, so going back to a window fails. The toggle must
  // then keep the flag and still post the resume, or the game would stay paused.
  zn_dsp.fullscreen = 1;
  EXPECT_EQ(zn_dsp_fullscreen_toggle(), 0) << "the windowed switch failed: still fullscreen";
  EXPECT_EQ(zn_dsp.fullscreen, 1u);
  auto p = posted();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].message, WM_LBUTTONDOWN);
  zn_dsp.fullscreen = 0;
  zn_dsp.virtual_depth = 16;
  // Both modes have depth 32 while the virtual depth is 16, so no mode fits the low preset and no
  // switch is tried.
  modes({{320, 240, 32, 0, 0, 0, 0, 0}, {640, 480, 32, 0, 0, 0, 0, 0}}, 1, 1);
  zn_dsp.preset_low = 0;
  EXPECT_EQ(zn_dsp_preset_low(), 1);
  EXPECT_EQ(zn_dsp.fullscreen, 0u) << "no 320 x 240 mode at depth 16: nothing but the resume";
  EXPECT_EQ(posted().size(), 1u);
  // Now 320 x 240 exists at depth 16, so the switch is tried and fails. zn_dsp_preset_low returns
  // 1 in both cases, so its result doesn't tell whether the mode changed; zn_dsp.fullscreen does.
  modes({{320, 240, 16, 0, 0, 0, 0, 0}, {640, 480, 32, 0, 0, 0, 0, 0}}, 1, 1);
  EXPECT_EQ(zn_dsp_preset_low(), 1);
  EXPECT_EQ(zn_dsp.fullscreen, 0u) << "the switch failed: the old flag is back";
}

TEST_F(Display, ColoursCommandWithoutAMatchingModeSaysSo) {
  open_window();
  // Has to exist before the command is sent, so that the message box is recorded for the checks
  // below.
  BoxCapture boxes;
  zn_dsp.virtual_depth = 16;
  modes({{800, 600, 32, 0, 0, 0, 0, 0}}, 0, 0);
  // The command flips colors_64k first and then looks for a mode. The list holds nothing but depth
  // 32, so it reports the failure and flips the flag back.
  os_msg_send(zn_dsp.window, WM_COMMAND, 50004, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "This resolution isn't supported!");
  EXPECT_EQ(zn_dsp.colors_64k, 0u) << "inverted back";
}

TEST_F(Display, DefaultSizeCommandWindowed) {
  open_window();
  zn_dsp.output_set = 0;
  zn_dsp.rect_window.left = 30;
  zn_dsp.rect_window.top = 40;
  os_window_set_pos(zn_dsp.window, nullptr, 30, 40, 500, 300, SWP_NOZORDER);
  // The client has to go back to the nominal 800 columns from a 500-wide window, with the corner
  // left at 30, 40.
  os_msg_send(zn_dsp.window, WM_COMMAND, 50005, 0);
  OS_RECT c, w;
  os_window_client_rect_get(zn_dsp.window, &c);
  os_window_rect_get(zn_dsp.window, &w);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(w.left, 30);
  EXPECT_EQ(w.top, 40);
}

TEST_F(Display, SettingsReadWithoutDisplaySectionAndWrittenBack) {
  zn_dsp_config_read();
  // Centred: (1280 - 800) / 2, (1024 - 620) / 2 with the strip above the client.
  EXPECT_EQ(zn_dsp.rect_window.left, 240);
  EXPECT_EQ(zn_dsp.rect_window.top, 202);
  EXPECT_EQ(zn_dsp.rect_window.right - zn_dsp.rect_window.left, 800);
  // The picture's fullscreen place is centred in the same way: 240 + 800 = 1040.
  EXPECT_EQ(zn_dsp.rect_full.left, 240);
  EXPECT_EQ(zn_dsp.rect_full.right, 1040);
  EXPECT_EQ(zn_dsp.fullscreen, 0u);
  EXPECT_EQ(zn_dsp.frame_overhead, 20);
  EXPECT_EQ(zn_dsp.config_width, 0) << "no Resolution";
}

TEST_F(Display, SettingsTable) {
  struct Row {
    const char* display;
    int32_t config_w;
    OS_RECT window;
    uint32_t fullscreen;
    const char* written_window;
  };
  // WindowPosition holds x, y, width and height of the client, while the rectangle includes the
  // strip: 20 + 480 + 20 = 520. A Resolution without a depth leaves config_width at 0; with three
  // parts, 1024 is taken. The place -500, -500 is moved into the work area on reading, so 0,0 is
  // what gets written back.
  const std::vector<Row> rows = {
      {"Resolution=800x600\nWindowPosition=10,20,640,480\nFullscreen=1\n", 0, {10, 20, 650, 520}, 1, "10,20,640,480"},
      {"Resolution=1024x768x16\nWindowPosition=-500,-500,640,480\nFullscreen=0\n", 1024, {0, 0, 640, 500}, 0, "0,0,640,480"},
  };
  for (const Row& r : rows) {
    file_write("GAME.INI", std::string("[Display]\n") + r.display + "FullPosition=1,2,3,4\n[Application]\n");
    zn_dsp.config_width = 0;
    zn_dsp_config_read();
    EXPECT_EQ(zn_dsp.config_width, r.config_w) << r.display;
    EXPECT_EQ(zn_dsp.rect_window.left, r.window.left) << r.display;
    EXPECT_EQ(zn_dsp.rect_window.top, r.window.top) << r.display;
    EXPECT_EQ(zn_dsp.rect_window.bottom, r.window.bottom) << r.display;
    EXPECT_EQ(zn_dsp.fullscreen, r.fullscreen) << r.display;
    // FullPosition is also a place and a size, but has no strip to add: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(zn_dsp.rect_full.right, 4);
    EXPECT_EQ(zn_dsp.rect_full.bottom, 6);
    // There is no window here to supply the client rectangle, so it is set by hand. The size
    // written back is the client's 480 rows, without the strip.
    zn_dsp.rect_client = {0, 0, 640, 480};
    // The Resolution written is that of the current mode, not the one read: the second row reads
    // 1024x768x16 and still writes 800x600x16.
    modes({{800, 600, 16, 60, 0, 0, 0, 0}}, 0, 0);
    zn_dsp_config_write();
    std::string ini = slurp("GAME.INI");
    EXPECT_NE(ini.find(std::string("WindowPosition=") + r.written_window), std::string::npos) << ini;
    EXPECT_NE(ini.find("Resolution=800x600x16"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FullPosition=1,2,3,4"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("Fullscreen=") + (r.fullscreen ? "1" : "0")), std::string::npos) << ini;
  }
}

TEST_F(Display, ShutdownWritesSettingsAndLanguageAndClearsTheReadyFlag) {
  file_write("LANG.TXT", kLanguages);
  desc.languages = zn_lang_load("LANG.TXT");
  ASSERT_NE(desc.languages, nullptr);
  zn_dsp.mode_set = 1;
  ready = 1;
  modes({{800, 600, 16, 0, 0, 0, 0, 0}}, 0, 0);
  ZN_VIDEO_MODE* list = zn_dsp.modes;
  // Shutdown saves the settings and the language, then frees the modes and the virtual screen. It
  // must clear both pointers, and the application's ready flag, so that nobody draws on freed
  // memory.
  zn_dsp_deinit();
  EXPECT_EQ(ready, 0);
  EXPECT_EQ(zn_dsp.modes, nullptr);
  EXPECT_EQ(zn_dsp.screen.pixels, nullptr);
  (void)list;
  std::string ini = slurp("GAME.INI");
  EXPECT_NE(ini.find("Language=3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Resolution=800x600x16"), std::string::npos) << ini;
  EXPECT_EQ(zn_dsp_state_init(), 1);  // for TearDown
}

TEST_F(Display, QuitPausesAndPostsOneClose) {
  open_window();
  zn_dsp.running = 1;
  active = 1;
  // Quitting pauses at once but only posts the close, so the caller returns before the window
  // goes. The message is never dispatched here, which leaves the window for TearDown.
  zn_dsp_quit(0);
  EXPECT_EQ(zn_dsp.running, 0u);
  EXPECT_EQ(active, 0);
  auto p = posted();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].message, WM_CLOSE);
}

TEST(DisplayMasks, ChannelDecode) {
  struct Row {
    uint16_t mask;
    uint8_t bits;
    int16_t shift;
  };
  // bits is the number of set bits, and shift is the lowest set bit plus bits minus 8, the
  // distance between the channel's top and that of an 8-bit value. 0xF800 starts at bit 11 with 5
  // bits: 11 + 5 - 8 = 8. 0x001F gives 0 + 5 - 8 = -3, a shift the other way. An empty mask gives
  // 0 and -8.
  const Row rows[] = {{0xF800, 5, 8}, {0x07E0, 6, 3}, {0x001F, 5, -3}, {0x7C00, 5, 7}, {0x03E0, 5, 2}, {0, 0, -8}};
  for (const Row& r : rows) {
    int16_t shift;
    uint8_t bits;
    zn_dsp_mask_decode(r.mask, &shift, &bits);
    EXPECT_EQ(bits, r.bits) << r.mask;
    EXPECT_EQ(shift, r.shift) << r.mask;
  }
}

TEST_F(Display, LanguageLoadTable) {
  BoxCapture boxes;
  struct Row {
    const char* name;
    std::string text;
    int32_t count, current;
    size_t box_count;
  };
  // count includes the slots that are not included, and current is an index from 0, while Default
  // and the slot names count from 1. Default=3 therefore means index 2; as that slot is not
  // loaded, the choice falls to the first loaded one, index 1.
  const std::vector<Row> rows = {
      {"saved Language=3 wins over Default", kLanguages, 7, 3, 0},
      {"NbLanguages, Default=3 not included: first loaded",
       "[Languages]\nNbLanguages=3\nMultiLanguages=0\nDefault=3\nIncluded_01=0\nIncluded_02=1\nLanguage_02=B\n"
       "[B]\nName=Bee\nNumber=5\n",
       3, 1, 0},
      {"no Default and slot 1 empty: first loaded",
       "[Languages]\nNumLanguages=2\nIncluded_02=1\nLanguage_02=B\n[B]\nName=Bee\nNumber=5\n", 2, 1, 0},
      {"a missing Language key is reported, the slot stays empty",
       "[Languages]\nNumLanguages=2\nIncluded_01=1\nIncluded_02=1\nLanguage_02=B\n[B]\nName=Bee\n", 2, 1, 1},
  };
  for (const Row& r : rows) {
    file_write("LANG.TXT", r.text);
    // The capture keeps its boxes across rows, so each row compares the growth and not the total.
    size_t before = boxes.boxes().size();
    ZN_LANG_LIST* l = zn_lang_load("LANG.TXT");
    ASSERT_NE(l, nullptr) << r.name;
    EXPECT_EQ(l->count, r.count) << r.name;
    EXPECT_EQ(l->current, r.current) << r.name;
    EXPECT_NE(zn_lang_current(l), nullptr) << r.name;
    EXPECT_EQ(boxes.boxes().size() - before, r.box_count) << r.name;
    if (r.box_count) {
      EXPECT_EQ(boxes.boxes().back().text, "Sorry, I can't find language Language_01 in LANG.TXT");
      EXPECT_FALSE(boxes.boxes().back().caption.has_value());
    }
    zn_lang_free(l);
  }
  EXPECT_EQ(zn_lang_load("NONE.TXT"), nullptr);
  file_write("LANG.TXT", "[Languages]\nMultiLanguages=1\n");
  EXPECT_EQ(zn_lang_load("LANG.TXT"), nullptr) << "no count";
  EXPECT_EQ(zn_lang_free(nullptr), 0);
}

TEST_F(Display, MultiLanguagesOffNeitherReadsNorWritesTheChoice) {
  file_write("LANG.TXT",
             "[Languages]\nNumLanguages=2\nMultiLanguages=0\nDefault=1\nIncluded_01=1\nLanguage_01=A\nIncluded_02=1\n"
             "Language_02=B\n[A]\nName=A\nNumber=0\n[B]\nName=B\nNumber=3\n");
  ZN_LANG_LIST* l = zn_lang_load("LANG.TXT");
  ASSERT_NE(l, nullptr);
  // Default=1 is index 0.
  EXPECT_EQ(l->current, 0) << "Language=3 of the settings is not read";
  l->current = 1;
  zn_lang_save(l);
  EXPECT_NE(slurp("GAME.INI").find("Language=3"), std::string::npos);
  // The first save must leave the old Language=3 alone. Entry 0 is chosen for the second, so that
  // a write would show up as a new Language=0.
  zn_lang_select(l, 0);
  zn_lang_save(l);
  EXPECT_EQ(slurp("GAME.INI").find("Language=0"), std::string::npos) << "nothing written";
  zn_lang_free(l);
}

// Turns a menu into strings that can be compared in one go: "-" for a separator, " *" after a
// checked item and " ~" after a grayed one.
std::vector<std::string> texts(OS_HMENU m) {
  std::vector<std::string> out;
  for (int i = 0; i < os_menu_item_count(m); i++) {
    OS_MENU_ITEM it;
    os_menu_item_get(m, i, &it);
    out.push_back((it.flags & MF_SEPARATOR) ? "-" : it.text + ((it.flags & MF_CHECKED) ? " *" : "") +
                                                        ((it.flags & MF_GRAYED) ? " ~" : ""));
  }
  return out;
}

TEST_F(Display, MenuBarPerLanguageWithRunTimeItems) {
  file_write("LANG.TXT", kLanguages);
  desc.languages = zn_lang_load("LANG.TXT");
  open_window();
  zn_dsp.virtual_depth = 16;
  modes({{1024, 768, 32, 0, 0, 0, 0, 0}, {1024, 768, 16, 0, 0, 0, 0, 0}, {640, 480, 16, 0, 0, 0, 0, 0},
         {320, 240, 16, 0, 0, 0, 0, 0}},
        0, 0);
  zn_dsp_menu_load(&desc);
  OS_HMENU bar = os_menu_bar_get(zn_dsp.window);
  ASSERT_NE(bar, nullptr);
  OS_MENU_ITEM it;
  os_menu_item_get(bar, 0, &it);
  EXPECT_EQ(it.text, "&Spiel") << "German: Number 3 from the settings";
  OS_HMENU game = os_menu_sub_get(bar, 0);
  // Slots that are not included leave no gap: slot 7, Japanese, is the fourth item.
  EXPECT_EQ(texts(os_menu_sub_get(game, 0)),
            (std::vector<std::string>{"English", "Fran\xC3\xA7" "ais", "Deutsch *", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}));
  OS_HMENU res = os_menu_sub_get(os_menu_sub_get(bar, 1), 7);
  EXPECT_EQ(texts(res), (std::vector<std::string>{"320x240 ~", "640x480 ~", "800x600 ~", "1024x768 *"}))
      << "windowed: 320 x 240 grayed; 640 x 480 has no mode at the current depth 32";
  // At 64k colours the depth is 16, where 640 x 480 and 1024 x 768 both have modes. 800 x 600 has
  // none and stays grayed, and 320 x 240 is allowed again because the display is now fullscreen.
  zn_dsp.colors_64k = 1;
  zn_dsp.fullscreen = 1;
  zn_dsp.mode_current = 3;
  // Changes the items in place, so the res and bar handles taken earlier stay valid. The language
  // command further down replaces the bar, and there the handle has to be fetched again.
  zn_dsp_menu_display_update();
  EXPECT_EQ(texts(res), (std::vector<std::string>{"320x240 *", "640x480", "800x600 ~", "1024x768"}));
  os_menu_item_get(os_menu_sub_get(bar, 1), 3, &it);
  EXPECT_EQ(it.text, "Fenster\tF4") << "the Window text while fullscreen";
  // Checking an item returns its previous state. No MF_CHECKED is passed, so this call also
  // removes the mark. For a command that is not in the menu it returns -1, which the placeholder
  // check below relies on.
  EXPECT_EQ(os_menu_check(bar, 50004, MF_BYCOMMAND), static_cast<int>(MF_CHECKED));

  // A language command reloads the bar; the rebuilt tree has no placeholder left.
  zn_dsp.fullscreen = 0;
  os_msg_send(zn_dsp.window, WM_COMMAND, ZN_DSP_CMD_LANGUAGE + 1, 0);
  bar = os_menu_bar_get(zn_dsp.window);
  os_menu_item_get(bar, 0, &it);
  EXPECT_EQ(it.text, "&Jeu");
  EXPECT_EQ(os_menu_check(bar, 59999, MF_BYCOMMAND), -1);
  EXPECT_EQ(texts(os_menu_sub_get(os_menu_sub_get(bar, 0), 0))[1], "Fran\xC3\xA7" "ais *");
  os_menu_item_get(os_menu_sub_get(bar, 1), 3, &it);
  EXPECT_EQ(it.text, "Plein \xC3\xA9" "cran\tF4");
  // Forged commands: a slot that is not included, and one past the count.
  EXPECT_EQ(zn_dsp_menu_language_command(2), 0);
  // Indexes run from 0 to 6 here: 2 is Spanish, which is not included, and 7 is one past the end.
  EXPECT_EQ(zn_dsp_menu_language_command(7), 0);
  EXPECT_EQ(zn_dsp_menu_language_command(1), 0) << "already current";
}

TEST_F(Display, ResolutionSubmenuEndsWithTheDefaultItemAndOneLanguageDeletesTheLanguageMenu) {
  open_window();  // no language list: English, and no Language submenu
  zn_dsp.virtual_depth = 16;
  // The current 1280 x 1024 is not among the rows of kRows, so a separator and a "(Default)" item
  // follow the four sizes, which makes six entries.
  modes({{1280, 1024, 32, 0, 0, 0, 0, 0}, {640, 480, 16, 0, 0, 0, 0, 0}}, 0, 0);
  zn_dsp_menu_load(&desc);
  OS_HMENU bar = os_menu_bar_get(zn_dsp.window);
  ASSERT_NE(bar, nullptr);
  OS_MENU_ITEM it;
  os_menu_item_get(os_menu_sub_get(bar, 0), 0, &it);
  // With the Language submenu deleted, the next item moves up to position 0.
  EXPECT_EQ(it.text, "&Back to Game");
  OS_HMENU res = os_menu_sub_get(os_menu_sub_get(bar, 1), 7);
  auto t = texts(res);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[4], "-");
  EXPECT_EQ(t[5], "1280x1024 (Default) *");
  EXPECT_EQ(zn_dsp.mode_fullscreen, 1) << "while windowed, the high preset's size at the virtual depth";
  // Reading the settings put this rectangle at 240 to 1040. Loading the menu chose the 640 x 480
  // mode for fullscreen and fitted the rectangle to it.
  EXPECT_EQ(zn_dsp.rect_full.right, 640);
  EXPECT_EQ(zn_dsp.preset_low, 0);
  EXPECT_EQ(zn_dsp.preset_high, 1);
}

TEST_F(Display, MenuNotInTheResources) {
  open_window();
  // Created after the window is open, so the count of one covers the menu load alone. The load
  // must report the name it can't find and leave the window without a bar.
  BoxCapture boxes;
  desc.menu_name = const_cast<char*>("Other");
  zn_dsp_menu_load(&desc);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "Menu not found in the resource");
  EXPECT_EQ(os_menu_bar_get(zn_dsp.window), nullptr);
}

}  // namespace
