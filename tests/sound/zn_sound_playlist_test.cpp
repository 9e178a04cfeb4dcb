// The MP3 play list: which lines become entries, the order of picks, and a shuffle that gives every
// entry its turn and leaves the shared random generator as it was.
#include "zn_sound.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sound_rig.h"
#include "zn_str.h"

namespace {

// Writes small list files into the rig and compares the entries and picks that come out of them.
// The list is module state that outlives the rig's members, so TearDown frees it before the next
// test loads its own. names() looks entries up by index, while picks() takes them through
// zn_sound_playlist_next, whose position carries over from one call to the next until
// zn_sound_playlist_start_set moves it.
class Playlist : public ::testing::Test {
 protected:
  void TearDown() override { zn_sound_playlist_free(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < zn_sound_playlist_count(); ++i) out.push_back(zn_sound_playlist_entry(i)->name);
    return out;
  }
  std::vector<std::string> picks(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(zn_sound_playlist_next());
    return out;
  }
  SoundRig rig;
};

TEST_F(Playlist, LinesNamingAnMp3BecomeEntriesExactlyAsWritten) {
  struct Case {
    const char* label;
    std::string file;
    std::vector<std::string> entries;
  };
  // 264 characters in all. The expected entry keeps only the last 10, so the first piece is 254
  // characters; it holds no ".mp3" and gives no entry.
  const std::string long_line = std::string(260, 'a') + ".mp3";
  const Case cases[] = {
      {"six lines", "# my list\n#EXTM3U\nMusic\\Track1.mp3\n\nnotes.txt\nTrack2.MP3\n",
       {"Music\\Track1.mp3", "Track2.MP3"}},
      {"anywhere in the line", "song.mp3.bak\r\n  spaced name.Mp3  \r\nplain.mp4\n", {"song.mp3.bak", "  spaced name.Mp3  "}},
      {"a long line is read in pieces", long_line + "\nb.mp3", {std::string(6, 'a') + ".mp3", "b.mp3"}},
      {"no entries", "#only a comment\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.write("list.m3u", c.file);
    EXPECT_EQ(zn_sound_playlist_load("list.m3u"), static_cast<int32_t>(c.entries.size()));
    EXPECT_EQ(names(), c.entries);
    // Loading appends, so without this the second case would count 4 entries instead of 2.
    zn_sound_playlist_free();
  }
  EXPECT_EQ(zn_sound_playlist_load("missing.m3u"), 0);
  EXPECT_TRUE(rig.boxes.boxes().empty()) << "a list not on disk is silently no list";
}

TEST_F(Playlist, ASecondLoadAppendsAndTheListGrowsPastTen) {
  std::string file;
  for (int i = 0; i < 7; ++i) file += "t" + std::to_string(i) + ".mp3\n";
  rig.write("list.m3u", file);
  EXPECT_EQ(zn_sound_playlist_load("list.m3u"), 7);
  EXPECT_EQ(zn_sound_playlist_load("list.m3u"), 14);
  // Index 13 is the last entry of the second load: 7 from the first, then t0 to t6.
  EXPECT_EQ(names()[13], "t6.mp3");
}

TEST_F(Playlist, SequentialPicksFollowTheStartIndex) {
  rig.write("list.m3u", "a.mp3\nb.mp3\nc.mp3\n");
  ASSERT_EQ(zn_sound_playlist_load("list.m3u"), 3);
  EXPECT_EQ(picks(5), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "a.mp3", "b.mp3"}));
  zn_sound_playlist_start_set(1, 0);
  EXPECT_EQ(picks(2), (std::vector<std::string>{"b.mp3", "c.mp3"}));
  // Valid starts here are 0 to 2, so 3 is the first one out of range.
  zn_sound_playlist_start_set(3, 0);
  EXPECT_EQ(picks(1), std::vector<std::string>{"a.mp3"}) << "a start past the list starts at the first entry";
  // Picked first and fourth in the run of five, then once after the last start: moving the start
  // does not reset the count.
  EXPECT_EQ(zn_sound_playlist_entry(0)->times_played, 3);
}

TEST_F(Playlist, ShuffleGivesEveryEntryItsTurnAndRestoresTheSharedSeed) {
  rig.write("list.m3u", "a.mp3\nb.mp3\nc.mp3\nd.mp3\ne.mp3\n");
  ASSERT_EQ(zn_sound_playlist_load("list.m3u"), 5);
  zn_sound_playlist_start_set(1, 1);
  zn_rand_seed_set(12345);
  // The start is set only once, so the later rounds also prove that a new round begins by itself
  // after five picks.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> got = picks(5);
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), 5u) << "no entry twice in one round";
    EXPECT_EQ(zn_rand_seed_get(), 12345u) << "the shared generator is untouched";
  }
}

}  // namespace
