// A display brought up as the window start and the display start would: window and display
// descriptors, the screen bitmap and palettes, a faked or real mode list, and the main window.
#pragma once

#include <cstdint>
#include <vector>

#include "os_display.h"
#include "zn_dsp_mode.h"
#include "zn_dsp_state.h"
#include "zn_dsp_window.h"

struct DspFixtureOptions {
  bool real_window = false;  // an SDL window (needs a display); else a headless record
  int16_t width = 320, height = 240;  // nominal client size
  uint32_t virtual_depth = 16;
  uint32_t use_3d = 0;
  uint32_t keep_aspect = 0;
  bool fake = true;                             // a faked mode list
  OS_DISPLAY_SIZE desktop{1024, 768, 60};
  std::vector<OS_DISPLAY_SIZE> sizes{{1024, 768, 60}, {800, 600, 60}, {640, 480, 60}, {320, 240, 60}};
  uint32_t masks16[3] = {0, 0, 0};
  bool with_24 = false;
};

class DspFixture {
 public:
  explicit DspFixture(const DspFixtureOptions& options = DspFixtureOptions());
  ~DspFixture();
  DspFixture(const DspFixture&) = delete;
  DspFixture& operator=(const DspFixture&) = delete;

  // The DirectDraw start: the mode list, the desktop and current modes.
  int32_t ddraw_init();
  // Index of a listed mode, or -1.
  int16_t mode(uint32_t width, uint32_t height, uint16_t depth) const;

  ZN_DSP_WINDOW_DESC window{};
  ZN_DSP_DISPLAY_DESC display{};
  ZN_VIDEO_MODE mode_out{};
  ZN_BITMAP screen_out{};
  int active = 1, display_ready = 0, fullscreen = 0, preset_low = 0, preset_high = 0;
  // Rows 0 and 1 are the low and the high fullscreen presets.
  ZN_DSP_RESOLUTION resolutions[4] = {{640, 480, 1}, {1024, 768, 2}, {800, 600, 0}, {0, 0, 0}};
  OS_DISPLAY_FAKE fake{};
  std::vector<OS_DISPLAY_SIZE> sizes;
};

// The window's own procedure for the fixture's class.
OS_LRESULT dsp_fixture_proc(OS_HWND, uint32_t, OS_WPARAM, OS_LPARAM);
