// Demo sequences: list files, the player's timing on a test clock, hooks, input, music through the sound
// module, stop and start, and lists in which nothing can start.
#include "zn_demo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bit_fixture.h"
#include "fli_writer.h"
#include "s3m_writer.h"
#include "sound_rig.h"
#include "zn_dsp_state.h"
#include "zn_input.h"
#include "zn_sound_impl.h"

namespace {

// The player's only source of time in these tests. It moves when a test says so, which makes the
// limits exact to the millisecond.
uint32_t clock_now = 0;
uint32_t test_clock() { return clock_now; }

// Calls of the player's hooks in order, in one log, so that the order between different hooks can
// be checked too.
std::vector<std::string> events;
void on_scene_start(const char* name) { events.push_back(std::string("scene start ") + name); }
void on_scene_draw(const char* name) { events.push_back(std::string("scene draw ") + name); }
void on_scene_end(const char* name) { events.push_back(std::string("scene end ") + name); }
void on_starting() { events.push_back("starting"); }
void on_started() { events.push_back("started"); }
void on_demo_started() { events.push_back("demo started"); }
void on_demo_stopped() { events.push_back("demo stopped"); }

// Counts whole strings: "started" doesn't match "demo started".
int count_of(const std::string& event) {
  int n = 0;
  for (const std::string& e : events) n += e == event;
  return n;
}

constexpr int W = 4, H = 4;

// A 2 x 2 picture of colours 1, 2 / 3, 4; palette entry i is (i, 255 - i, 7).
std::vector<uint8_t> picture_file() {
  PcxSpec spec;
  // xmax and ymax name the last column and row, so 1 and 1 make a 2 x 2 picture.
  spec.xmax = 1;
  spec.ymax = 1;
  spec.line = 2;
  spec.data = pcx_literal({1, 2, 3, 4});
  for (int i = 0; i < 256; ++i) spec.palette.insert(spec.palette.end(), {uint8_t(i), uint8_t(255 - i), 7});
  return pcx_file(spec);
}

// Two frames of 2 x 2 (colours 5, then 6) with every palette entry at (255, 255, 255).
fli_fixture::Bytes animation_file() {
  // Only the first frame carries colours, so the second is shown with the same white palette.
  // Starting from pure white makes the fade at the end easy to compute.
  fli_fixture::ColorPacket white{0, std::vector<fli_fixture::Rgb>(256, {255, 255, 255})};
  return fli_fixture::file(true, 2, 2, 2, 1,
                           {fli_fixture::frame({fli_fixture::color({white}), fli_fixture::copy(fli_fixture::Bytes(4, 5))}),
                            fli_fixture::frame({fli_fixture::copy(fli_fixture::Bytes(4, 6))})});
}

// The player writes through pointers given in the description, so the screen, palette, music index
// and flag it uses are members here and have to live until it is shut down.
class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig.init(), 1);
    events.clear();
    clock_now = 1000;
    zn_demo_clock_set(test_clock);
    // The value 9 is used by neither the picture nor the animation, so a drawn screen can be told
    // from an untouched one.
    screen = bitmap_make(W, H, ZN_BIT_BPP8, std::vector<uint8_t>(W * H, 9));
    dsp_palette_ramp();
    // With 33 in each channel this palette differs from those of the picture and the animation,
    // which shows when the player has put it back.
    caller_palette = palette_make(std::vector<uint8_t>(768, 33));
    desc.report = 1;
    desc.screen = &screen;
    desc.palette = caller_palette;
    desc.music = &music;
    desc.music_flag = &music_flag;
    desc.scene_start = on_scene_start;
    desc.scene_draw = on_scene_draw;
    desc.scene_end = on_scene_end;
    desc.item_starting = on_starting;
    desc.item_started = on_started;
    desc.demo_started = on_demo_started;
    desc.demo_stopped = on_demo_stopped;
    ASSERT_EQ(zn_demo_init(&desc), 1);
    file_put("pic.pcx", picture_file());
    ASSERT_TRUE(fli_fixture::write("anim.flc", animation_file()));
    ASSERT_TRUE(s3m_write_file("song.s3m", S3mModule()));
    ASSERT_TRUE(s3m_write_file("other.s3m", S3mModule()));
    // A pressed key ends an animation, so keys left over from another test have to be cleared. The
    // limit is 255 because a uint8_t counter would never reach 256.
    for (uint8_t k = 0; k < 255; ++k) zn_input_key_set(k, 0);
  }
  // The list goes first, while the player, the screen and the palette it may still use exist.
  // Tests that free the list themselves set the pointer to null or load another, so it isn't freed
  // twice.
  void TearDown() override {
    zn_demo_free(list);
    zn_demo_deinit();
    zn_demo_clock_set(nullptr);
    for (uint8_t k = 0; k < 255; ++k) zn_input_key_set(k, 0);
    zn_bit_free(&screen);
    zn_pal_free(caller_palette);
    dsp_reset();
  }

  ZN_DEMO_LIST* load(const std::string& text, const char* section = "Demos") {
    rig.write("demos.txt", text);
    return zn_demo_load("demos.txt", section);
  }
  // One update after the clock moved on by ms; animation frames are due at once.
  void step(uint32_t ms = 1, uint32_t options = 0) {
    clock_now += ms;
    // Moving the time of the last frame back makes the next one due, so a test can advance the
    // animation without waiting for its frame rate.
    if (list && list->animation_state) list->animation.last_frame_time -= 1000;
    zn_demo_update(list, options);
  }
  std::vector<uint8_t> pixels() const { return bitmap_bytes(screen); }
  // Counts only boxes that begin with the module's name. Searching backwards from position 0
  // matches at the start of the text and nowhere else.
  int reports(const std::string& message) const {
    int n = 0;
    for (const CapturedBox& box : rig.boxes.boxes())
      if (box.text.rfind("In module Demos ", 0) == 0 && box.text.find(message) != std::string::npos) ++n;
    return n;
  }
  // A slot of the music table with a type other than 0 is in use, so this shows whether a replaced
  // music was really unloaded.
  static int loaded() {
    int n = 0;
    for (uint32_t i = 0; i < zn_sound.music_capacity; ++i) n += zn_sound.music[i].type != 0;
    return n;
  }
  std::string name_of(int i) const { return list->items[i]->name; }
  // An item whose name key was missing is a null pointer in the list.
  const char* current_name() const { return list->items[list->current] ? list->items[list->current]->name : "<null>"; }

  SoundRig rig;
  ZN_BITMAP screen{};
  ZN_PALETTE* caller_palette = nullptr;
  int32_t music = 0, music_flag = 1;
  ZN_DEMO_DESC desc{};
  ZN_DEMO_LIST* list = nullptr;
};

TEST_F(Demo, ListFilesGiveEveryItemKind) {
  // The section wanted comes second, so reading the first count in the file would give 1. The two
  // counts in it also differ, which shows that NumDemos wins.
  list = load("[Other]\nNumDemos=1\nDemo_01=x\n"
              "[Demos]\nNbDemos=9\nNumDemos=5\n"
              "Demo_01=song.s3m\nType_01=1\nTime_01=0\n"
              "Demo_02=pic.pcx\nType_02=2\nTime_02=3000\n"
              "Demo_03=anim.flc\nType_03=3\nTime_03=0\n"
              "Demo_04=anim.flc\nType_04=3\nTime_04=250\n"
              "Demo_05=course\nType_05=4\n");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 5) << "NumDemos is read before NbDemos";
  EXPECT_EQ(list->running, 1);
  EXPECT_EQ(list->current, 0);
  // A time of 0 is kept for music but becomes ZN_DEMO_UNTIL_END for an animation, which then runs
  // to its last frame.
  struct Want {
    const char* name;
    int32_t type, duration;
  } want[] = {{"song.s3m", 1, 0}, {"pic.pcx", 2, 3000}, {"anim.flc", 3, ZN_DEMO_UNTIL_END}, {"anim.flc", 3, 250},
              {"course", 4, 0}};
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(list->items[i], nullptr) << i;
    EXPECT_EQ(name_of(i), want[i].name);
    EXPECT_EQ(list->items[i]->type, want[i].type) << i;
    EXPECT_EQ(list->items[i]->duration, want[i].duration) << i;
  }
  EXPECT_EQ(rig.boxes.boxes().size(), 0u) << "missing Type and Time keys are not reported";
  zn_demo_free(list);

  // Only the second name of the count is given here, so it has to be used when NumDemos is absent.
  list = load("[Demos]\nNbDemos=1\nDemo_01=" + std::string(240, 'n') + "\n");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 1);
  EXPECT_EQ(name_of(0), std::string(240, 'n')) << "a long name is kept whole";
  EXPECT_EQ(list->items[0]->type, 0);
}

TEST_F(Demo, MissingNameKeysAreReportedAndLeaveTheItemOut) {
  list = load("[Demos]\nNumDemos=3\nDemo_01=pic.pcx\nType_01=2\nDemo_03=course\nType_03=4\nTime_03=50\n");
  ASSERT_NE(list, nullptr);
  // The missing item keeps its place as a null entry; closing the gap would give the later items
  // other numbers.
  EXPECT_EQ(list->items[1], nullptr);
  EXPECT_EQ(name_of(2), "course");
  ASSERT_EQ(reports("Invalid demos file format"), 1);
  EXPECT_NE(rig.boxes.boxes()[0].text.find("Sorry, I can't find key Demo_02 in demos.txt"), std::string::npos)
      << rig.boxes.boxes()[0].text;
  // The missing item is passed over like one that cannot start.
  step();
  EXPECT_EQ(list->current, 0);
  // The picture has no time and ends one millisecond after its start. The same update then passes
  // over the null entry and starts the scene.
  step();
  EXPECT_EQ(list->current, 2);
  EXPECT_EQ(events.back(), "scene draw course");
}

TEST_F(Demo, ListsThatCannotBeReadGiveNoListAndNoReport) {
  // Three kinds of bad count: none at all, zero and negative. Only zero gives a list.
  rig.write("demos.txt", "[Demos]\nDemo_01=pic.pcx\n[Empty]\nNumDemos=0\n[Negative]\nNumDemos=-3\n");
  EXPECT_EQ(zn_demo_load(nullptr, "Demos"), nullptr);
  EXPECT_EQ(zn_demo_load("demos.txt", nullptr), nullptr);
  EXPECT_EQ(zn_demo_load("gone.txt", "Demos"), nullptr);
  EXPECT_EQ(zn_demo_load("demos.txt", "Demos"), nullptr) << "no count";
  EXPECT_EQ(zn_demo_load("demos.txt", "Nowhere"), nullptr);
  EXPECT_EQ(zn_demo_load("demos.txt", "Negative"), nullptr);
  EXPECT_EQ(rig.boxes.boxes().size(), 0u);
  list = zn_demo_load("demos.txt", "Empty");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->running, 0) << "an empty list does not play";
  zn_demo_update(list, 0);
  // Starting an empty list still calls the started hook, but the update after it must find no item
  // to begin.
  zn_demo_active_set(list, 1);
  zn_demo_update(list, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"demo started"}));
  zn_demo_update(nullptr, 0);
  zn_demo_active_set(nullptr, 1);
  zn_demo_free(nullptr);
}

// Every item takes a "Demo_NN=" line of eight bytes at least: a count past the file's size over eight
// is damage, not missing keys, and no list of that many is made.
TEST_F(Demo, ACountTheFileHasNoRoomForIsReportedAndGivesNoList) {
  // The file is 44 bytes long, and 44 / 8 = 5 is the largest count accepted. With 5 the four
  // absent names are reported one by one; with 6 or more there is one report and no list.
  struct Case {
    const char* count;
    bool listed;
    int reports;  // of the module's file format error
  } cases[] = {{"5", true, 4}, {"6", false, 1}, {"2147483647", false, 1}};
  for (const Case& c : cases) {
    rig.boxes.clear();
    // 44 bytes with a one-digit count: room for five.
    list = load(std::string("[Demos]\nNumDemos=") + c.count + "\nDemo_01=course\nType_01=4\n");
    EXPECT_EQ(list != nullptr, c.listed) << c.count;
    EXPECT_EQ(reports("Invalid demos file format"), c.reports) << c.count;
    const std::string detail = std::string("demos.txt holds no room for ") + c.count + " demos";
    int refusals = 0;
    for (const CapturedBox& box : rig.boxes.boxes()) refusals += box.text.find(detail) != std::string::npos;
    EXPECT_EQ(refusals, c.listed ? 0 : 1) << c.count;
    if (list) {
      EXPECT_EQ(list->count, 5);
      EXPECT_EQ(name_of(0), "course");
    }
    zn_demo_free(list);
    // Without this the teardown would free the last list a second time.
    list = nullptr;
  }
}

TEST_F(Demo, MusicPictureAndAnimationPlayInALoop) {
  list = load("[Demos]\nNumDemos=3\nDemo_01=song.s3m\nType_01=1\nTime_01=0\n"
              "Demo_02=pic.pcx\nType_02=2\nTime_02=3000\nDemo_03=anim.flc\nType_03=3\nTime_03=0\n");
  ASSERT_NE(list, nullptr);
  step(0);
  // The index is kept, so that the end of the test can show that the sequence came back to the
  // very same music.
  const int32_t song = music;
  ASSERT_GT(song, 0) << "the music's index is published";
  EXPECT_EQ(list->music, song);
  EXPECT_EQ(zn_sound_music_requested_get(), static_cast<uint32_t>(song)) << "played while the flag is set";
  EXPECT_EQ(events, (std::vector<std::string>{"starting", "started"}));
  step(0);
  EXPECT_EQ(list->current, 0) << "a music of no time stays for the millisecond it started in";

  // An item ends once more time has passed than its duration: 0 ms isn't more than 0, but 1 ms is.
  // The picture's limit works the same way, with 3000 staying and 3001 moving on.
  step(1);
  EXPECT_EQ(list->current, 1);
  // Each source pixel covers 2 x 2 screen pixels, since 2 x 2 is stretched onto 4 x 4.
  EXPECT_EQ(pixels(), (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}))
      << "the picture is stretched over the screen";
  EXPECT_EQ(count_of("starting"), 2);
  step(3000);
  EXPECT_EQ(list->current, 1) << "three seconds are not yet past";
  step(1);
  ASSERT_EQ(list->current, 2);
  EXPECT_EQ(list->picture.pixels, nullptr) << "the picture is freed at its end";
  EXPECT_EQ(list->animation_state, ZN_DEMO_ANIM_PLAYING);
  EXPECT_EQ(list->animation.current_frame, 1) << "the first frame comes with the open";
  EXPECT_EQ(pixels(), std::vector<uint8_t>(W * H, 5));
  EXPECT_EQ(zn_dsp.palette->color[100].red, 255) << "the animation's palette is shown";

  step(100000);
  EXPECT_EQ(list->animation.current_frame, 2) << "an animation of no time is never timed out";
  EXPECT_EQ(pixels(), std::vector<uint8_t>(W * H, 6));
  // Past the last frame: entries 10 to 245 fade to black by 10 a call; 26 calls reach black.
  for (int k = 1; k <= 26; ++k) {
    step();
    ASSERT_EQ(list->animation_state, ZN_DEMO_ANIM_PLAYING) << k;
    // After 25 calls the channel is at 5, and the 26th stops at 0 where a plain subtraction would
    // wrap round. Entries 9 and 246, checked below, lie just outside the faded range and must stay
    // white.
    const int v = k * 10 > 255 ? 0 : 255 - k * 10;
    ASSERT_EQ(list->animation.palette->color[10].red, v) << k;
    ASSERT_EQ(list->animation.palette->color[245].blue, v) << k;
    ASSERT_EQ(list->animation.palette->color[9].green, 255) << k;
    ASSERT_EQ(list->animation.palette->color[246].red, 255) << k;
  }
  EXPECT_EQ(zn_dsp.palette->color[100].red, 0);
  // Remembered to show that the wrap back to the music calls no hook at all.
  const size_t before = events.size();
  // The update after the last fade step ends the animation: it clears the screen, puts the
  // caller's palette back and moves on, all in one call.
  step();
  EXPECT_EQ(list->current, 0) << "the sequence wraps to the music";
  EXPECT_EQ(pixels(), std::vector<uint8_t>(W * H, 0));
  EXPECT_EQ(zn_dsp.palette->color[100].red, 33);
  EXPECT_EQ(events.size(), before) << "the same music is not started again";
  EXPECT_EQ(music, song);
}

TEST_F(Demo, InputEndsAnAnimationAtOnceButAltDoesNot) {
  // Codes 56 and 184 are the two Alt keys. They must not count as input, while 57 and 1 must.
  struct Case {
    uint16_t key;
    bool ends;
  } cases[] = {{56, false}, {184, false}, {57, true}, {1, true}};
  for (const Case& c : cases) {
    list = load("[Demos]\nNumDemos=2\nDemo_01=anim.flc\nType_01=3\nDemo_02=course\nType_02=4\nTime_02=100\n");
    step();
    ASSERT_EQ(list->animation.current_frame, 1);
    // 0x80 marks the key as held down.
    zn_input_key_set(c.key, 0x80);
    step();
    if (c.ends) {
      EXPECT_EQ(list->current, 1) << c.key;
      EXPECT_EQ(list->animation_state, ZN_DEMO_ANIM_NONE);
      // The next item is started and drawn in the same update that ended the animation, so no
      // update is left without a picture.
      EXPECT_EQ(events.back(), "scene draw course");
      EXPECT_EQ(pixels(), std::vector<uint8_t>(W * H, 0));
    } else {
      EXPECT_EQ(list->current, 0) << c.key;
      EXPECT_EQ(list->animation.current_frame, 2);
      // The player clears Alt itself, which keeps it from being taken for input when the keyboard
      // is looked at as a whole.
      EXPECT_EQ(zn_input_key_get(c.key), 0) << "Alt is taken out of the keyboard state";
    }
    zn_input_key_set(c.key, 0);
    zn_demo_free(list);
    list = nullptr;
    events.clear();
  }
}

TEST_F(Demo, ItemsThatCannotStartArePassedOverInTheSameUpdate) {
  file_put("bad.flc", {1, 2, 3});
  list = load("[Demos]\nNumDemos=5\nDemo_01=course\nType_01=4\nDemo_02=anim.flc\nType_02=3\n"
              "Demo_03=bad.flc\nType_03=3\nDemo_04=odd\nType_04=7\nDemo_05=pic.pcx\nType_05=2\nTime_05=10\n");
  // The option passes over the scene and also the animation at index 1, which opens without
  // trouble further down. The broken file and the unknown type follow, so one update goes from
  // index 0 to index 4.
  step(1, ZN_DEMO_SKIP_SCENES);
  EXPECT_EQ(list->current, 4) << current_name();
  EXPECT_EQ(count_of("scene start course"), 0);
  EXPECT_EQ(reports("Invalid demo type"), 1);
  EXPECT_EQ(pixels()[0], 1);
  // Without the option only the unopenable animation and the odd type are passed over.
  step(11);
  EXPECT_EQ(list->current, 0);
  EXPECT_EQ(events.back(), "scene draw course");
  step(1);
  EXPECT_EQ(list->current, 1);
  EXPECT_EQ(list->animation_state, ZN_DEMO_ANIM_PLAYING);
  EXPECT_EQ(count_of("scene end course"), 1);
}

TEST_F(Demo, AListWhereNothingCanStartReturnsFromTheUpdate) {
  file_put("bad.flc", {1, 2, 3});
  // A broken file, a missing item and a scene skipped by option. The search for the next item must
  // give up after trying them all, or the update would never return.
  list = load("[Demos]\nNumDemos=3\nDemo_01=bad.flc\nType_01=3\nDemo_03=course\nType_03=4\n");
  step(1, ZN_DEMO_SKIP_SCENES);
  step(1, ZN_DEMO_SKIP_SCENES);
  // Nothing may be marked as started, so the second update searches again and has no item to end.
  EXPECT_EQ(list->item_started, 0);
  EXPECT_EQ(count_of("scene start course"), 0);
  EXPECT_EQ(count_of("started"), 0);
}

TEST_F(Demo, StopEndsTheItemAndStartGoesOnWithTheNext) {
  list = load("[Demos]\nNumDemos=4\nDemo_01=song.s3m\nType_01=1\nDemo_02=a\nType_02=4\nTime_02=500\n"
              "Demo_03=b\nType_03=4\nDemo_04=pic.pcx\nType_04=2\nTime_04=500\n");
  step();
  step();
  ASSERT_EQ(list->current, 1);
  const int32_t song = music;
  ASSERT_GT(song, 0);
  events.clear();
  // The scene's end hook is called before the one for the whole demo.
  zn_demo_active_set(list, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"scene end a", "demo stopped"}));
  EXPECT_EQ(list->running, 0);
  EXPECT_EQ(music, 0) << "the music is stopped and unloaded";
  EXPECT_EQ(list->music, 0);
  // Music indices count from 1, with 0 meaning none, so the slot in the table is the index less
  // one.
  EXPECT_EQ(zn_sound.music[song - 1].type, 0u);
  step(1000);
  EXPECT_EQ(events.size(), 2u) << "a stopped list does nothing";

  events.clear();
  // The stopped scene isn't resumed: the next one is started and drawn within this call. The music
  // comes back as well, although its item lies two places back.
  zn_demo_active_set(list, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"demo started", "starting", "scene start b", "started", "scene draw b"}));
  EXPECT_GT(music, 0) << "the held music plays again";
  EXPECT_EQ(list->current, 2);

  // An item of no time plays again after a stop; started while playing, the item ends at once.
  zn_demo_active_set(list, 0);
  events.clear();
  // Scene b has no time of its own, so unlike scene a, which had 500 ms, it is begun again and not
  // passed by.
  zn_demo_active_set(list, 1);
  EXPECT_EQ(list->current, 2);
  EXPECT_EQ(count_of("scene start b"), 1);
  zn_demo_active_set(list, 1);
  EXPECT_EQ(list->current, 3);
  EXPECT_EQ(count_of("scene end b"), 1);
  EXPECT_EQ(pixels()[0], 1);

  zn_demo_active_set(list, 0);
  EXPECT_EQ(list->picture.pixels, nullptr);
  EXPECT_EQ(zn_dsp.palette->color[100].red, 33) << "the caller's palette is back after a stopped picture";
  zn_demo_active_set(list, 0);
  EXPECT_EQ(count_of("demo stopped"), 2) << "a second stop ends nothing again";
}

TEST_F(Demo, AFreshListStartedBeginsWithItsFirstItem) {
  list = load("[Demos]\nNumDemos=2\nDemo_01=a\nType_01=4\nTime_01=500\nDemo_02=b\nType_02=4\nTime_02=500\n");
  // No item has run yet, so the start must not step on to the second one as it does after a stop.
  zn_demo_active_set(list, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"demo started", "starting", "scene start a", "started", "scene draw a"}));
}

TEST_F(Demo, MusicFollowsItsNameAndTheFlag) {
  list = load("[Demos]\nNumDemos=4\nDemo_01=song.s3m\nType_01=1\nDemo_02=other.s3m\nType_02=1\n"
              "Demo_03=gone.s3m\nType_03=1\nDemo_04=other.s3m\nType_04=1\n");
  // With the flag clear the music is still loaded and its index published; only the playing is
  // held back.
  music_flag = 0;
  step();
  ASSERT_GT(music, 0);
  EXPECT_EQ(zn_sound_music_requested_get(), 0u) << "loaded but not played while the flag is clear";
  music_flag = 1;
  step();
  ASSERT_GT(music, 0);
  // The second file takes the place of the first, so one slot is in use and not two.
  EXPECT_EQ(loaded(), 1) << "the music it replaces is unloaded";
  EXPECT_EQ(zn_sound_music_requested_get(), static_cast<uint32_t>(music));
  step();
  EXPECT_EQ(music, 0) << "a music that does not load plays nothing";
  // The held name is now that of the file that failed, so the earlier song counts as a change and
  // is loaded anew.
  step();
  EXPECT_GT(music, 0) << "a changed name starts again";
  zn_demo_free(list);
  list = nullptr;
  EXPECT_EQ(music, 0) << "the free stops and unloads the music";
  EXPECT_EQ(loaded(), 0);
}

TEST_F(Demo, ItemTimesHoldAcrossTheClockWrap) {
  list = load("[Demos]\nNumDemos=2\nDemo_01=a\nType_01=4\nTime_01=100\nDemo_02=b\nType_02=4\nTime_02=100\n");
  // Set 16 ms before the counter wraps and before the first item starts. The elapsed time is an
  // unsigned difference: 0x54 - 0xFFFFFFF0 gives 100, which isn't more than the duration.
  // Comparing against a computed end time would go wrong here.
  clock_now = 0xFFFFFFF0u;
  step(0);
  ASSERT_EQ(list->current, 0);
  step(100);  // wrapped to 0x54
  EXPECT_EQ(list->current, 0);
  step(1);
  EXPECT_EQ(list->current, 1);
}

TEST_F(Demo, FreeLetsGoOfAPlayingAnimationAndAHeldPicture) {
  list = load("[Demos]\nNumDemos=2\nDemo_01=anim.flc\nType_01=3\nDemo_02=pic.pcx\nType_02=2\n");
  step();
  ASSERT_EQ(list->animation_state, ZN_DEMO_ANIM_PLAYING);
  // Frees the list in the middle of an animation, so the open file, its frame and its palette have
  // to go with it.
  zn_demo_free(list);
  list = load("[Demos]\nNumDemos=1\nDemo_01=pic.pcx\nType_01=2\n");
  step();
  // The picture is still held when the test ends, which leaves it to the free in the teardown.
  ASSERT_NE(list->picture.pixels, nullptr);
  // The rig's leak check at the end sees every block back.
}

}  // namespace
