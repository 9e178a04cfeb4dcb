// The match's fonts and backgrounds from the game's own data set: what a missing file reports, what
// is then loaded, and that a missing picture is never copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "copy_recorder.h"
#include "font_fixture.h"
#include "kq_2d.h"
#include "kq_app.h"
#include "kq_game.h"
#include "kq_main.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_io_ini.h"

namespace fs = std::filesystem;

namespace {

void data_set_copy() {
  const fs::path game = fs::path(LORVANE_BINARY_DIR) / "game";
  for (const char* folder : {"data", "font", "gfx"})
    fs::copy(game / folder, folder, fs::copy_options::recursive);
}

int boxes_saying(BoxCapture& capture, const std::string& text) {
  int n = 0;
  for (const CapturedBox& b : capture.boxes()) n += b.text.find(text) != std::string::npos ? 1 : 0;
  return n;
}

struct LoadCase {
  const char* missing;  // removed from the data set
  int32_t result;
  const char* message;  // the one box shown, or null
  int stretched_copies;  // full-screen copies of the first frame: six backgrounds, then the current one
};

TEST(MatchLoad, MissingFilesAreReportedAndNothingMissingIsDrawn) {
  const LoadCase cases[] = {
      {nullptr, 0, nullptr, 7},
      {"font/pad.fnt", -1, "Pad Font not found", 0},
      {"font/32x32red.fnt", -1, "Game Menu Font not found", 0},
      {"font/balle.fnt", -1, "Balle Font not found", 0},
      {"gfx/bg2.pcx", 0, "screen file not found!", 5},  // slot 0: the first frame's current background too
      {"gfx/bg1.pcx", 0, "screen file not found!", 6},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.missing ? c.missing : "complete data set");
    int32_t result = 0;
    int stretched = 0;
    {
      TextModules modules(1);
      data_set_copy();
      if (c.missing) fs::remove(c.missing);
      result = kq_2d_init();
      EXPECT_EQ(result, c.result);
      if (c.message) {
        EXPECT_EQ(boxes_saying(modules.capture(), c.message), 1);
      } else {
        EXPECT_TRUE(modules.capture().boxes().empty()) << modules.capture().boxes()[0].text;
      }
      // The texts file is closed again on every path: a new keep-open of it succeeds.
      EXPECT_EQ(zn_io_ini_set_mode("data\\texts.txt", KEEP_OPEN), 1);
      zn_io_ini_set_mode("data\\texts.txt", KEEP_CLOSE);

      ZN_BITMAP screen{};
      ZN_RECT size = {0, 0, 800, 600};
      ASSERT_EQ(zn_bit_alloc(&screen, &size, ZN_BIT_BPP16), 1);
      KQ_APP_STATE* state = kq_main_desc()->state;
      ZN_BITMAP* saved = state->screen;
      state->screen = &screen;
      {
        CopyRecorder recorder;
        kq_2d_reset();
        kq_2d_game_frame();
        for (const RecordedCopy& copy : recorder.copies())
          if (copy.options & ZN_BIT_COPY_STRETCH && copy.destination.width == 800 && copy.destination.height == 600)
            ++stretched;
      }
      state->screen = saved;
      zn_bit_free(&screen);
      kq_2d_deinit();
      // The traced box keeps its text buffer for good; the heap goes with this case.
      zn_mem_free(zn_dsp.box_text);
      zn_dsp.box_text = nullptr;
      zn_dsp.box_text_size = 0;
    }
    EXPECT_EQ(stretched, c.stretched_copies);
  }
}

}  // namespace
