// Real music through the sound module as the program plays it: the virtual device consumes 10 ms at a
// time, the game's timer callback refills on a thread of its own, the main thread dispatches what was
// posted. The device's samples must be the players' own output, one run after the other: a module,
// a looping MP3, and a play list of three tracks across two advances, switched off and on again.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kq_app.h"
#include "kq_main.h"
#include "mp3.h"
#include "mp3_fixture.h"
#include "mp3_internal.h"
#include "mus.h"
#include "mus_mix.h"
#include "mus_rig.h"
#include "os_const_win.h"
#include "s3m_writer.h"
#include "sound_rig.h"
#include "zn_sound_impl.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr int32_t kVolume = 70;  // the game's music volume

std::vector<int16_t> samples_of(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

uint32_t frames_of(double seconds) { return static_cast<uint32_t>(seconds * kRate); }

// actual from frame `at` on must be expected, frame for frame. A failure says where, and whether the
// output there is silence (a gap), an earlier stretch of the expected run (a repeat) or something else.
::testing::AssertionResult plays(const std::vector<int16_t>& actual, size_t at, const std::vector<int16_t>& expected) {
  if (actual.size() < 2 * at + expected.size())
    return ::testing::AssertionFailure() << "only " << actual.size() / 2 << " frames played";
  for (size_t i = 0; i < expected.size(); ++i) {
    if (actual[2 * at + i] == expected[i]) continue;
    const size_t frame = i / 2;
    const size_t block = std::min<size_t>(2 * 441, expected.size() - (i & ~size_t{1}));
    const int16_t* here = &actual[2 * at + (i & ~size_t{1})];
    std::ostringstream what;
    what << "the output departs from the expected run at frame " << frame << " (" << frame * 1000 / kRate << " ms): ";
    bool silent = true;
    for (size_t k = 0; k < block; ++k) silent = silent && here[k] == 0;
    if (silent) return ::testing::AssertionFailure() << what.str() << "silence";
    for (size_t back = 0; back + block <= (i & ~size_t{1}); back += 2)
      if (std::equal(here, here + block, expected.begin() + static_cast<ptrdiff_t>(back)))
        return ::testing::AssertionFailure() << what.str() << "a repeat of frame " << back / 2;
    return ::testing::AssertionFailure() << what.str() << "other sound";
  }
  return ::testing::AssertionSuccess();
}

// Where the first frames of `probe` start inside `run`, or -1.
long find_in(const std::vector<int16_t>& run, const int16_t* probe, size_t samples) {
  for (size_t at = 0; at + samples <= run.size(); at += 2)
    if (std::equal(probe, probe + samples, run.begin() + static_cast<ptrdiff_t>(at))) return static_cast<long>(at / 2);
  return -1;
}

// A melody whose notes change every row, so that no tenth of a second sounds like another.
S3mModule melody() {
  S3mModule m;
  S3mSample saw;
  for (int i = 0; i < 64; ++i) saw.data.push_back(i * 4 - 128);
  saw.loop = true;
  saw.loop_end = 64;
  m.samples.push_back(saw);
  for (int row = 0; row < 64; ++row) {
    m.patterns[0].push_back(S3mCell{row, 0, s3m_note(3 + row / 12 % 3, row % 12), 1, 40 + row % 20});
    if (row % 3 == 0) m.patterns[0].push_back(S3mCell{row, 1, s3m_note(2, (row * 5) % 12), 1, 30});
  }
  return m;
}

// The module as the engine alone renders it at the module's settings: volume 70 %, 16-bit stereo,
// medium quality, playing and looping.
std::vector<int16_t> module_reference(const S3mModule& m, uint32_t frames) {
  MusRig reference(m, kRate, 8, 2 + 17 + 4, 3);
  EXPECT_TRUE(reference.ok());
  mus_set_params(kVolume * 131072 / 100, MUS_KEEP16, MUS_KEEP8, MUS_KEEP8, MUS_KEEP16, MUS_KEEP16, MUS_KEEP16,
                 MUS_KEEP16);
  return reference.render(frames);
}

// The MP3 player's own output for a file at the module's volume: frames of a looping stream, or the
// whole of a stream played once.
std::vector<int16_t> mp3_reference(const std::string& path, bool loop, uint32_t frames = 0) {
  const ZN_SOUND_FORMAT format{16, 2, kRate, kRate};
  MP3_STREAM* s = mp3_open(path.c_str(), MP3_OPEN_MEMORY | (loop ? uint32_t{MP3_OPEN_LOOP} : 0u), &format);
  EXPECT_NE(s, nullptr) << path;
  if (!s) return {};
  mp3_set_volume(s, kVolume);
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> chunk(4 * 4096);
  while (loop ? bytes.size() < 4 * size_t{frames} : true) {
    const bool more = mp3_render(s, chunk.data(), static_cast<uint32_t>(chunk.size())) == 1;
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    if (!more) break;
  }
  bytes.resize(loop ? 4 * size_t{frames} : s->pass_output);  // a stream played once ends where its sound does
  mp3_close(s);
  return samples_of(bytes);
}

class Stream : public ::testing::Test {
 protected:
  // After the references: the engine has one instance, which the module's start-up takes. The
  // game's timer callback refills, reading the game's own flags, which the module keeps.
  void start() {
    KQ_APP_STATE* game = kq_main_desc()->state;
    game->music_on = rig.music_on;
    game->sound_active = 0;
    rig.config.active = &game->sound_active;
    rig.config.music_on = &game->music_on;
    ASSERT_EQ(rig.init(), 1);
    zn_sound_window_proc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0);
  }
  void key(uint32_t vk) { zn_sound_window_proc(nullptr, WM_KEYDOWN, vk, 0); }
  std::vector<int16_t> play(double seconds) { return rig.play(frames_of(seconds), game_timer); }
  static void game_timer() { kq_main_timer_tick(0, 0, 0, 0, 0); }
  // The list beside the game, and music switched off and on by its key with no game music.
  void list_start(const std::string& lines, int32_t entries) {
    rig.write("MyMP3s.m3u", lines);
    ASSERT_EQ(zn_sound_playlist_load("MyMP3s.m3u"), entries);
    key(VK_F2);
    key(VK_F2);
    ASSERT_NE(zn_sound_music_current_get(), 0u);
  }
  void copy_in(const std::string& path, const std::string& name) {
    const std::vector<uint8_t> bytes = mp3_file_bytes(path);
    ASSERT_FALSE(bytes.empty()) << "lame or sox failed for " << name;
    rig.write(name, std::string(bytes.begin(), bytes.end()));
  }
  SoundRig rig;
};

TEST_F(Stream, AModuleItemPlaysOnWithoutARepeatOrAGap) {
  const S3mModule m = melody();
  const std::vector<int16_t> expected = module_reference(m, frames_of(3.0));
  start();
  ASSERT_TRUE(s3m_write_file(rig.folder.path() + "/tune.s3m", m));
  const uint32_t index = zn_sound_music_load("tune.s3m");
  ASSERT_NE(index, 0u);
  ASSERT_EQ(zn_sound_music_play(index), 1);
  EXPECT_TRUE(plays(play(3.0), 0, expected));
  zn_sound_music_unload(index);
}

TEST_F(Stream, AnMp3ItemPlaysOnWithoutARepeatOrAGap) {
  copy_in(mp3_make("sweep", "synth 3 sine 300-900 vol 0.6", kRate, 2, "-m j -b 128"), "sweep.mp3");
  const std::vector<int16_t> expected = mp3_reference("sweep.mp3", true, frames_of(2.5));
  start();
  const uint32_t index = zn_sound_music_load("sweep.mp3");
  ASSERT_NE(index, 0u);
  ASSERT_EQ(zn_sound_music_play(index), 1);
  EXPECT_TRUE(plays(play(2.5), 0, expected));
}

// Music switched on by the key with a play list and no game music: the tracks follow each other
// with all their sound and nothing between them; switched off and on, the track that plays goes on.
TEST_F(Stream, APlayListRunsFromTrackToTrackAndResumesTheTrackThatPlays) {
  copy_in(mp3_make("first", "synth 1.3 sine 300-600 vol 0.6", kRate, 2, "-m j -b 128"), "first.mp3");
  copy_in(mp3_make("second", "synth 1.1 sine 900-500 vol 0.6", kRate, 2, "-m j -b 128"), "second.mp3");
  copy_in(mp3_make("third", "synth 1.5 square 200-320 vol 0.4", kRate, 2, "-m j -b 128"), "third.mp3");
  const std::vector<int16_t> first = mp3_reference("first.mp3", false), second = mp3_reference("second.mp3", false),
                             third = mp3_reference("third.mp3", false);
  ASSERT_FALSE(first.empty() || second.empty() || third.empty());
  start();
  ASSERT_NO_FATAL_FAILURE(list_start("first.mp3\nsecond.mp3\nthird.mp3\n", 3));
  std::vector<int16_t> run = first;
  run.insert(run.end(), second.begin(), second.end());
  const size_t heard = run.size() + third.size() / 3;  // two advances and a third of the last track
  run.insert(run.end(), third.begin(), third.begin() + static_cast<ptrdiff_t>(third.size() / 3));
  EXPECT_TRUE(plays(rig.play(static_cast<uint32_t>(heard / 2), game_timer), 0, run));

  key(VK_F2);
  const std::vector<int16_t> off = play(0.2);
  EXPECT_EQ(off, std::vector<int16_t>(off.size(), 0)) << "music off is silence";
  key(VK_F2);
  const std::vector<int16_t> on = play(1.5);
  ASSERT_GE(on.size(), 2u * 256);
  // The resume starts where rendering had stopped, which was queued but not heard: later in the last
  // track than what was heard of it, and from there the track runs on into the first one again.
  const long resumed = find_in(third, on.data(), 2 * 256);
  ASSERT_GE(resumed, static_cast<long>(third.size() / 6)) << "the resume is not later in the track that played";
  std::vector<int16_t> rest(third.begin() + 2 * resumed, third.end());
  rest.insert(rest.end(), first.begin(), first.end());
  rest.resize(std::min(rest.size(), on.size()));
  EXPECT_TRUE(plays(on, 0, rest));
}

// A list whose only file is gone from the disk once it plays: the copy opened ahead still plays
// whole, then the list has nothing to play; each failed open is reported, and the module stops.
TEST_F(Stream, APlayListWithNothingLeftToOpenPlaysWhatItHasToTheEnd) {
  copy_in(mp3_make("first", "synth 1.3 sine 300-600 vol 0.6", kRate, 2, "-m j -b 128"), "first.mp3");
  const std::vector<int16_t> first = mp3_reference("first.mp3", false);
  ASSERT_FALSE(first.empty());
  start();
  ASSERT_NO_FATAL_FAILURE(list_start("first.mp3\n", 1));
  std::remove((rig.folder.path() + "/first.mp3").c_str());
  std::vector<int16_t> run = first;
  run.insert(run.end(), first.begin(), first.end());
  const std::vector<int16_t> out = rig.play(static_cast<uint32_t>(run.size() / 2) + frames_of(1.2), game_timer);
  EXPECT_TRUE(plays(out, 0, run));
  const std::vector<int16_t> after(out.begin() + static_cast<ptrdiff_t>(run.size()), out.end());
  EXPECT_EQ(after, std::vector<int16_t>(after.size(), 0)) << "silence once the list has nothing to play";
  EXPECT_EQ(zn_sound_music_current_get(), 0u);
  ASSERT_EQ(rig.boxes.boxes().size(), 2u) << "the open ahead and the open at the end";
  EXPECT_EQ(rig.boxes.boxes()[1].text, "Could not load first.mp3");
}

// The quality setting reaches a module that plays, and one paused by music off, and the voices'
// histories of the old quality are dropped.
TEST_F(Stream, AMusicQualityChangeClearsTheVoiceHistories) {
  start();
  ASSERT_TRUE(s3m_write_file(rig.folder.path() + "/tune.s3m", melody()));
  const uint32_t index = zn_sound_music_load("tune.s3m");
  ASSERT_EQ(zn_sound_music_play(index), 1);
  play(0.3);
  auto histories_clear = [] {
    for (const MUS_VOICE_MIX& h : mus_voice_mix)
      if (h.s || h.p || h.q || h.last_left || h.last_right) return false;
    return true;
  };
  ASSERT_FALSE(histories_clear()) << "the melody leaves no history to clear";
  MUS_PARAMS params{};
  zn_sound_window_proc(nullptr, WM_COMMAND, ZN_SOUND_CMD_QUALITY_HIGH, 0);
  EXPECT_EQ(mus_get_params(&params)->mode, 2 + 17 + 8);
  EXPECT_TRUE(histories_clear());

  key(VK_F2);
  zn_sound_window_proc(nullptr, WM_COMMAND, ZN_SOUND_CMD_QUALITY_LOW, 0);
  key(VK_F2);
  EXPECT_EQ(mus_get_params(&params)->mode, 2 + 17) << "the paused module resumes in the new quality";
  zn_sound_music_unload(index);
}

// What is still loaded at shut-down: a module is the caller's fault and reported, an MP3 is not the
// song tracker's; either way every block comes back.
TEST(StreamShutDown, AModuleStillLoadedIsReported) {
  const struct {
    const char* name;
    bool unload;
    size_t boxes;
  } cases[] = {{"tune.s3m", false, 1}, {"tune.s3m", true, 0}, {"sweep.mp3", false, 0}};
  const std::string mp3 = mp3_make("short", "synth 0.3 sine 440", kRate, 2, "-b 128");
  for (const auto& c : cases) {
    SoundRig rig;
    ASSERT_EQ(rig.init(), 1);
    ASSERT_TRUE(s3m_write_file(rig.folder.path() + "/tune.s3m", melody()));
    const std::vector<uint8_t> bytes = mp3_file_bytes(mp3);
    rig.write("sweep.mp3", std::string(bytes.begin(), bytes.end()));
    const uint32_t index = zn_sound_music_load(c.name);
    ASSERT_NE(index, 0u) << c.name;
    zn_sound_music_play(index);
    if (c.unload) zn_sound_music_unload(index);
    rig.deinit();
    ASSERT_EQ(rig.boxes.boxes().size(), c.boxes) << c.name << (c.unload ? " unloaded" : " left loaded");
    if (c.boxes) {
      EXPECT_EQ(rig.boxes.boxes()[0].text, "Not all memory was freed.");
      EXPECT_EQ(rig.boxes.boxes()[0].caption.value_or(""), "ERROR");
    }
  }
}

}  // namespace
