// The sound module's frame on the virtual device: the output probe, section Sound of the settings
// file, the switches with F2/F3 and the Sound menu's marks, activation, and start-up failure.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <string>

#include "os_const_dx.h"
#include "os_const_win.h"
#include "os_menu.h"
#include "os_window.h"
#include "sound_rig.h"
#include "zn_dsp_state.h"
#include "zn_io_ini.h"
#include "zn_sound_impl.h"

namespace {

// Runs the module against a configurable virtual sound device and compares what it reports with
// tables of expected values. Each test builds its own SoundRig, configures the device if the
// default will not do, and only then calls init(), because the probe happens there. After that,
// window messages passed straight to zn_sound_window_proc drive the switches, and the results are
// read from the rig's variables, the settings file, the menu bar or the device's samples. The
// SoundMenu fixture adds a real window with a menu bar for the tests that look at marks and
// greying.
int32_t stored(const char* key) {
  int32_t value = -99;
  // A missing key and a failed read both give -99, a value no expected column contains, so neither
  // can pass for a stored setting.
  if (zn_io_ini_get_int("Sound", key, &value, zn_io_config_path_get()) <= 0) return -99;
  return value;
}

uint32_t buffer_bytes(OS_DSBUFFER* b) {
  void *p1, *p2;
  uint32_t n1 = 0, n2 = 0;
  // With DSBLOCK_ENTIREBUFFER the offset and length arguments are ignored and the first part spans
  // the whole buffer, so n1 is its size. A refused lock yields 0.
  if (os_sound_buffer_lock(b, 0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) != DS_OK) return 0;
  os_sound_buffer_unlock(b, p1, 0, nullptr, 0);
  return n1;
}

TEST(SoundInit, ProbeFixesTheFormatAndTheBufferSizes) {
  struct Case {
    OS_SOUND_VIRTUAL device;
    uint8_t bits, channels;
    uint32_t lowest, highest, buffer, segment;
  };
  // The buffer holds one second and a segment a tenth of it: 44100 Hz * 4 bytes = 176400 and
  // 17640. Without the stereo and 16-bit caps a frame is one byte, so 44100 Hz gives 44100 and
  // 4410. In the last row 44100 / 10 = 4410 bytes would be 1102.5 frames, hence 4408. The third
  // row lists its rates in ascending order, so the highest cannot simply be the first.
  const Case cases[] = {
      {{{44100, 22050, 11025, 0}, DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, 512, false}, 16, 2, 11025, 44100,
       176400, 17640},
      {{{22050, 0, 0, 0}, DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, 512, false}, 16, 2, 22050, 22050, 88200, 8820},
      {{{11025, 44100, 0, 0}, 0, 512, false}, 8, 1, 11025, 44100, 44100, 4410},
      // A tenth of a second at 11025 Hz is not whole 4-byte frames: the segment is cut to frames.
      {{{11025, 0, 0, 0}, DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, 512, false}, 16, 2, 11025, 11025, 44100, 4408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.highest);
    SoundRig rig;
    // Must come before init(), which fixes the format from what this device accepts.
    os_sound_virtual_config(&c.device);
    ASSERT_EQ(rig.init(), 1);
    const ZN_SOUND_FORMAT* f = zn_sound_format_get();
    EXPECT_EQ(f->bits, c.bits);
    EXPECT_EQ(f->channels, c.channels);
    EXPECT_EQ(f->lowest_rate, c.lowest);
    EXPECT_EQ(f->highest_rate, c.highest);
    EXPECT_EQ(zn_sound.buffer_size, c.buffer);
    EXPECT_EQ(zn_sound.segment_size, c.segment);
    ASSERT_NE(zn_sound.stream, nullptr);
    EXPECT_EQ(buffer_bytes(zn_sound.stream), c.buffer);
    OS_WAVEFORMAT stream{};
    os_sound_buffer_format_get(zn_sound.stream, &stream);
    EXPECT_EQ(stream.samples_per_sec, c.highest);
    EXPECT_EQ(stream.bits_per_sample, c.bits);
    EXPECT_TRUE(rig.boxes.boxes().empty());
  }
}

TEST(SoundInit, NoDriverLeavesMusicAndEffectsUnavailable) {
  SoundRig rig;
  OS_SOUND_VIRTUAL none{{44100, 0, 0, 0}, 0, 512, true};
  os_sound_virtual_config(&none);
  EXPECT_EQ(rig.init(), 0);
  ASSERT_EQ(rig.boxes.boxes().size(), 1u);
  EXPECT_EQ(rig.boxes.boxes()[0].text, "DirectSoundCreate failed");
  EXPECT_EQ(rig.boxes.boxes()[0].caption.value_or(""), "Terminating");
  // -1 marks sound that is unavailable, as distinct from -2 for sound that is merely switched off.
  EXPECT_EQ(rig.music_volume, -1);
  EXPECT_EQ(rig.sound_volume, -1);
  zn_sound_window_proc(nullptr, WM_KEYDOWN, VK_F2, 0);
  zn_sound_window_proc(nullptr, WM_COMMAND, ZN_SOUND_CMD_EFFECTS, 0);
  // Both switches keep their value of 1: without a device the key and the menu command are
  // ignored, not toggled.
  EXPECT_EQ(rig.music_on, 1);
  EXPECT_EQ(rig.effects_on, 1);
  EXPECT_EQ(zn_sound_effect_load("x.wav"), nullptr);
  EXPECT_EQ(zn_sound_music_play(1), 0);
  EXPECT_EQ(rig.deinit(), 0);
}

TEST(SoundSettings, SectionSoundIsReadAndWrittenBack) {
  struct Case {
    const char* file;
    int32_t music_on, music_volume_seen, sound_volume_seen, interpolation;
    int32_t saved_music, saved_music_volume, saved_interpolation;
  };
  // The seen volume and the saved one differ while music is off: the variable shows -2, but the
  // file gets the real volume back. The range is applied only to music that is on, so 150 is saved
  // as 150 in the third row and as 100 in the last. Interpolation 5 is not one of the accepted
  // values 0, 4 and 8 and becomes 0.
  const Case cases[] = {
      {"", 1, 70, 80, 4, 1, 70, 4},
      {"[Sound]\nDigitalMusic=0\nMusicVolume=55\n", 0, -2, 80, 4, 0, 55, 4},
      {"[Sound]\nDigitalMusic=0\nMusicVolume=150\n", 0, -2, 80, 4, 0, 150, 4},
      {"[Sound]\nInterpolation=5\n", 1, 70, 80, 0, 1, 70, 0},
      {"[Sound]\nMusicVolume=150\nSoundVolume=-3\nInterpolation=8\n", 1, 100, 0, 8, 1, 100, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SoundRig rig(c.file);
    ASSERT_EQ(rig.init(), 1);
    EXPECT_EQ(rig.music_on, c.music_on);
    EXPECT_EQ(rig.music_volume, c.music_volume_seen);
    EXPECT_EQ(rig.sound_volume, c.sound_volume_seen);
    EXPECT_EQ(rig.interpolation, c.interpolation);
    // Shut down before reading the file, so that the checks below see what was written back.
    rig.deinit();
    EXPECT_EQ(stored("DigitalMusic"), c.saved_music);
    // No case sets this key, so the 1 is the default written out.
    EXPECT_EQ(stored("SoundEffects"), 1);
    EXPECT_EQ(stored("MusicVolume"), c.saved_music_volume);
    EXPECT_EQ(stored("Interpolation"), c.saved_interpolation);
  }
}

// Forwards everything to the default procedure, so in these tests the module sees only the
// messages that send() hands it.
OS_LRESULT plain_proc(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) { return os_window_def_proc(h, msg, wp, lp); }

// The game's bar: File, Display, Sound (Digital Music, Sound Effects, separator, Music Quality).
OS_HMENU make_bar() {
  // The order of the items matters: marks() and init(2, 3) address them by position. Sound is item
  // 2 of the bar, and Music Quality is item 3 of Sound because the separator counts as an item.
  OS_HMENU bar = os_menu_create();
  OS_HMENU file = os_menu_create(), display = os_menu_create(), sound = os_menu_create(), quality = os_menu_create();
  os_menu_item_append(file, MF_STRING, 40001, "E&xit");
  os_menu_item_append(display, MF_STRING, 40002, "&Fullscreen");
  os_menu_item_append(quality, MF_STRING, ZN_SOUND_CMD_QUALITY_LOW, "&Low");
  os_menu_item_append(quality, MF_STRING, ZN_SOUND_CMD_QUALITY_MEDIUM, "&Medium");
  os_menu_item_append(quality, MF_STRING, ZN_SOUND_CMD_QUALITY_HIGH, "&High");
  os_menu_item_append(sound, MF_STRING, ZN_SOUND_CMD_MUSIC, "Digital &Music\tF2");
  os_menu_item_append(sound, MF_STRING, ZN_SOUND_CMD_EFFECTS, "Sound &Effects\tF3");
  os_menu_item_append(sound, MF_SEPARATOR, 0, nullptr);
  os_menu_item_append(sound, MF_POPUP, reinterpret_cast<uintptr_t>(quality), "Music &Quality");
  os_menu_item_append(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&File");
  os_menu_item_append(bar, MF_POPUP, reinterpret_cast<uintptr_t>(display), "&Display");
  os_menu_item_append(bar, MF_POPUP, reinterpret_cast<uintptr_t>(sound), "&Sound");
  return bar;
}

class SoundMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    os_msg_reset();
    // Gives each test a class name of its own, so a registration never collides with an earlier
    // one.
    static int n = 0;
    cls = "sound menu test " + std::to_string(n++);
    OS_WNDCLASS c{0, plain_proc, nullptr, nullptr, nullptr, 0, nullptr, cls.c_str()};
    ASSERT_TRUE(os_window_class_register(&c));
    window = os_window_create(0, cls.c_str(), "t", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(os_menu_bar_set(window, make_bar()));
    // init() is given menu positions but no window; the window is published here, once its bar is
    // in place.
    zn_dsp.window = window;
  }
  void TearDown() override {
    // Cleared before the window goes, so that no stale handle stays behind in shared state. The
    // window must in turn go before its class can be unregistered.
    zn_dsp.window = nullptr;
    os_window_destroy(window);
    os_window_class_unregister(cls.c_str(), nullptr);
  }
  // The marks of the live bar: music, effects, low, medium, high.
  std::string marks() {
    // Looked up afresh on each call, so after a bar has been replaced the marks are those of the
    // new one.
    OS_HMENU sound = os_menu_sub_get(os_menu_bar_get(window), 2);
    OS_HMENU quality = os_menu_sub_get(sound, 3);
    auto mark = [](OS_HMENU m, int pos) {
      OS_MENU_ITEM item;
      // An item that cannot be read also shows as '-', the same as an unmarked one.
      return os_menu_item_get(m, pos, &item) && (item.flags & MF_CHECKED) ? 'x' : '-';
    };
    return {mark(sound, 0), mark(sound, 1), mark(quality, 0), mark(quality, 1), mark(quality, 2)};
  }
  bool sound_menu_greyed() {
    OS_MENU_ITEM item;
    return os_menu_item_get(os_menu_bar_get(window), 2, &item) && (item.flags & MF_GRAYED);
  }
  void send(uint32_t msg, OS_WPARAM wp) { zn_sound_window_proc(window, msg, wp, 0); }

  std::string cls;
  OS_HWND window = nullptr;
};

TEST_F(SoundMenu, KeysAndCommandsSwitchAndMarkTheMenu) {
  SoundRig rig;
  send(WM_KEYDOWN, VK_F2);
  EXPECT_EQ(rig.music_on, 1) << "F2 before init is ignored";
  ASSERT_EQ(rig.init(2, 3), 1);
  // Music and effects on, quality medium: "xx" for the switches, then "-x-" for low, medium and
  // high.
  EXPECT_EQ(marks(), "xx-x-");
  EXPECT_FALSE(sound_menu_greyed());

  struct Step {
    uint32_t msg;
    OS_WPARAM wp;
    const char* marks;
    int32_t music_on, effects_on, music_volume, sound_volume, interpolation;
  };
  // The steps build on each other. Switching music off shows -2, and switching it on three steps
  // later brings back 70, so the volume survives being off. The key 'A' at the end changes
  // nothing.
  const Step steps[] = {
      {WM_KEYDOWN, VK_F2, "-x-x-", 0, 1, -2, 80, 4},
      {WM_KEYDOWN, VK_F3, "---x-", 0, 0, -2, -2, 4},
      {WM_COMMAND, ZN_SOUND_CMD_QUALITY_HIGH, "----x", 0, 0, -2, -2, 8},
      {WM_COMMAND, ZN_SOUND_CMD_MUSIC, "x---x", 1, 0, 70, -2, 8},
      {WM_COMMAND, ZN_SOUND_CMD_EFFECTS, "xx--x", 1, 1, 70, 80, 8},
      {WM_COMMAND, ZN_SOUND_CMD_QUALITY_LOW, "xxx--", 1, 1, 70, 80, 0},
      {WM_KEYDOWN, 'A', "xxx--", 1, 1, 70, 80, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.msg << " " << s.wp);
    send(s.msg, s.wp);
    EXPECT_EQ(marks(), s.marks);
    EXPECT_EQ(rig.music_on, s.music_on);
    EXPECT_EQ(rig.effects_on, s.effects_on);
    EXPECT_EQ(rig.music_volume, s.music_volume);
    EXPECT_EQ(rig.sound_volume, s.sound_volume);
    EXPECT_EQ(rig.interpolation, s.interpolation);
  }
}

TEST_F(SoundMenu, MarksFollowARebuiltMenuBar) {
  SoundRig rig;
  ASSERT_EQ(rig.init(2, 3), 1);
  send(WM_COMMAND, ZN_SOUND_CMD_QUALITY_HIGH);
  // Kept because replacing the bar does not destroy the old one; the test does that itself once
  // the new bar is attached.
  OS_HMENU old_bar = os_menu_bar_get(window);
  ASSERT_TRUE(os_menu_bar_set(window, make_bar()));
  os_menu_destroy(old_bar);
  EXPECT_EQ(marks(), "-----") << "a fresh bar has no marks";
  // Opening a popup is what puts the marks on a new bar; replacing the bar alone does not.
  send(WM_INITMENUPOPUP, 0);
  EXPECT_EQ(marks(), "xx--x");
  send(WM_KEYDOWN, VK_F3);
  EXPECT_EQ(marks(), "x---x") << "the switch marks the live bar";
}

TEST_F(SoundMenu, FailedStartLeavesTheSoundMenuGreyed) {
  SoundRig rig;
  OS_SOUND_VIRTUAL none{{44100, 0, 0, 0}, 0, 512, true};
  os_sound_virtual_config(&none);
  ASSERT_EQ(rig.init(2, 3), 0);
  EXPECT_TRUE(sound_menu_greyed());
  OS_HMENU old_bar = os_menu_bar_get(window);
  os_menu_bar_set(window, make_bar());
  os_menu_destroy(old_bar);
  // WM_INITMENU here, where the test of the marks sends WM_INITMENUPOPUP, so both messages are
  // covered.
  send(WM_INITMENU, 0);
  EXPECT_TRUE(sound_menu_greyed()) << "also on a rebuilt bar";
}

TEST(SoundActivation, StreamPlaysOnlyWhileTheWindowIsActive) {
  SoundRig rig;
  ASSERT_EQ(rig.init(), 1);
  struct Step {
    OS_WPARAM wparam;
    int32_t active;
  };
  // Low word WA_*, high word the minimised flag.
  const Step steps[] = {{WA_ACTIVE, 1}, {WA_INACTIVE | (1u << 16), 0}, {WA_CLICKACTIVE, 1}, {WA_INACTIVE, 0},
                        {WA_ACTIVE | (1u << 16), 1}};
  // Only the low word decides: WA_INACTIVE with the minimised flag is non-zero as a whole yet
  // stops the stream, and WA_ACTIVE with the flag still starts it.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.wparam);
    zn_sound_window_proc(nullptr, WM_ACTIVATE, s.wparam, 0);
    EXPECT_EQ(rig.active, s.active);
    uint32_t status = 0;
    os_sound_buffer_status_get(zn_sound.stream, &status);
    EXPECT_EQ(status != 0, s.active == 1);
  }
}

TEST(SoundActivation, StreamPlaysTheFormatsSilenceAtEightAndSixteenBits) {
  // Caps of 0 give 8-bit mono, whose silence is the byte 128; the other value gives 16-bit stereo,
  // whose silence is 0. Fill bytes of the wrong kind would come out as a constant non-zero level.
  for (uint32_t caps : {0u, DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO}) {
    SCOPED_TRACE(caps);
    SoundRig rig;
    OS_SOUND_VIRTUAL device{{22050, 0, 0, 0}, caps, 512, false};
    os_sound_virtual_config(&device);
    ASSERT_EQ(rig.init(), 1);
    // Fills the whole ring from the mixing buffer as init() left it, so that buffer must already
    // hold silence in the device's format.
    EXPECT_EQ(zn_sound_stream_write(0, zn_sound.buffer_size, zn_sound.mixing), zn_sound.buffer_size);
    zn_sound_window_proc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
    // Throws away whatever was captured so far; only the output of the run below is examined.
    os_sound_virtual_take(nullptr, SIZE_MAX);
    os_sound_virtual_run(22050);
    std::vector<int16_t> out(22050 * 2);
    const size_t n = os_sound_virtual_take(out.data(), out.size());
    // Without this, an empty capture would let the loop pass having checked nothing.
    ASSERT_GT(n, 0u);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], 0) << i;
  }
}

}  // namespace
