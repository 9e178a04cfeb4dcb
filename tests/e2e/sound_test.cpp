// The music key in the match with a play list beside the game. The audio driver that records the
// program's output to a file stands in for the sound card, so the program's own PCM is checked.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game_run.h"
#include "mp3_fixture.h"

namespace {

using namespace game_run;

class Sound : public GameTest {};

// Music off and on again by F2 starts the list's track; the program's timer must keep refilling it.
// Fed nothing, the stream buffer plays its first second over and over: ten tenths of a second, no
// more. Played on, three seconds of a sweep give about thirty different tenths (a loaded machine may
// let the odd refill come late and repeat a few). The match on a fast machine lasts some six
// seconds, so the keys come early and three seconds are enough.
TEST_F(Sound, MusicSwitchedOnByTheKeyPlaysThePlayListOn) {
  const fs::path folder = folder_make("playlist");
  keep(folder);
  const std::string track = mp3_make("e2e_sweep", "synth 6 sine 300-900 vol 0.6", 44100, 2, "-m j -b 128");
  ASSERT_FALSE(track.empty()) << "sox or lame failed";
  fs::copy_file(track, folder / "track.mp3");
  std::ofstream(folder / "MyMP3s.m3u") << "track.mp3\n";
  const fs::path raw = folder / "out.raw";
  GameRun r = run_in(folder, "100 down 60\n150 up 60\n200 down 60\n250 up 60\n",
                     "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw.string() + "'");
  expect_clean(r);

  const std::string bytes = read_file(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  size_t onset = 0;
  while (onset < pcm.size() && pcm[onset] == 0) ++onset;
  onset /= 2;
  constexpr size_t tenth = 4410, frames = 30 * tenth;
  ASSERT_GE(pcm.size() / 2, onset + tenth + frames) << "the music did not start, or the run ended too soon";
  std::set<std::vector<int16_t>> distinct;
  size_t silent = 0;
  for (size_t at = onset + tenth; at < onset + tenth + frames; at += tenth) {
    std::vector<int16_t> block(pcm.begin() + 2 * at, pcm.begin() + 2 * (at + tenth));
    bool quiet = true;
    for (int16_t s : block) quiet = quiet && s == 0;
    silent += quiet;
    distinct.insert(std::move(block));
  }
  EXPECT_EQ(silent, 0u) << "the track fell silent";
  EXPECT_GE(distinct.size(), 20u) << "the track repeats: " << distinct.size() << " different tenths of a second";
}

}  // namespace
