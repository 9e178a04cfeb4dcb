/*
 * Runs zn_dx_init against faked Windows versions and DirectX probe results, then once with no fake
 * in place. A table row names a version and a number of successful probe steps; probe_up_to turns
 * that number into a probe record, os_sys_version_fake_set installs both, and BoxCapture collects
 * the box that a refusal shows. The fake outlives a single call, so the table test clears it with
 * null pointers when it is done.
 */
#include "zn_dx.h"

#include <gtest/gtest.h>

#include "box_capture.h"
#include "os_const_win.h"
#include "os_sys.h"

namespace {

const char kRefusal[] =
    "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or Windows 2000 "
    "system. Click Ok to exit.";

// The array fixes the order of the steps, and the first ones given become true. With 3, DirectDraw
// is created but ddraw2 stays false, which the table expects to give version 0x100; with 8 only
// surface3 is missing, giving 0x300.
OS_DX_PROBE probe_up_to(int steps) {
  bool* flags[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  OS_DX_PROBE p{};
  flags[0] = &p.ddraw_loadable;
  flags[1] = &p.ddraw_create_found;
  flags[2] = &p.ddraw_created;
  flags[3] = &p.ddraw2;
  flags[4] = &p.dinput_loadable;
  flags[5] = &p.dinput_create_found;
  flags[6] = &p.coop_level;
  flags[7] = &p.primary_surface;
  flags[8] = &p.surface3;
  for (int i = 0; i < steps && i < 9; ++i) *flags[i] = true;
  return p;
}

TEST(DxCheck, VersionTable) {
  struct Case {
    const char* what;
    OS_OSVERSION os;
    int probe_steps;  // how many probe steps succeed, in their order
    uint32_t version;
    uint32_t platform;
    bool accepted;
  };
  const uint32_t nt = VER_PLATFORM_WIN32_NT;
  const uint32_t w9x = VER_PLATFORM_WIN32_WINDOWS;
  // The row with build 0x04000100 has a low word of 0x0100, or 256, which is below 1353. Compared
  // whole it would be far above and give 0x501 instead of 0x500.
  const Case cases[] = {
      {"NT 5 without probing", {5, 0, 2195, nt}, 0, 0x701, 3, true},
      {"NT 6", {6, 1, 7601, nt}, 0, 0x701, 3, true},
      {"NT 4 with DirectInput", {4, 0, 1381, nt}, 9, 0x300, 2, false},
      {"NT 4 without DINPUT.DLL", {4, 0, 1381, nt}, 4, 0x200, 2, false},
      {"NT 3: version untouched", {3, 51, 1057, nt}, 9, 0, 0, false},
      {"9x above build 1353", {4, 10, 1998, w9x}, 0, 0x501, 1, true},
      {"9x build 1353 with IDirectDrawSurface3", {4, 0, 1353, w9x}, 9, 0x500, 1, true},
      {"9x high word of the build ignored", {4, 0, 0x04000100, w9x}, 9, 0x500, 1, true},
      {"9x without IDirectDrawSurface3", {4, 0, 950, w9x}, 8, 0x300, 1, false},
      {"9x no primary surface", {4, 0, 950, w9x}, 7, 0, 1, false},
      {"9x no cooperative level", {4, 0, 950, w9x}, 6, 0, 1, false},
      {"9x no DirectInputCreateA", {4, 0, 950, w9x}, 5, 0x200, 1, false},
      {"9x no IDirectDraw2", {4, 0, 950, w9x}, 3, 0x100, 1, false},
      {"9x DirectDraw not created", {4, 0, 950, w9x}, 2, 0, 0, false},
      {"9x no DDRAW.DLL", {4, 0, 950, w9x}, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OS_DX_PROBE probe = probe_up_to(c.probe_steps);
    os_sys_version_fake_set(&c.os, &probe);
    BoxCapture capture;
    // Zeroed for each row, so the expected 0 in the NT 3 row means that nothing was written.
    ZN_DX_CONFIG config{};
    config.report = 1;
    EXPECT_EQ(zn_dx_init(&config), c.accepted ? 1 : 0);
    EXPECT_EQ(config.version, c.version);
    EXPECT_EQ(config.platform, c.platform);
    if (c.accepted) {
      EXPECT_TRUE(capture.boxes().empty());
    } else {
      ASSERT_EQ(capture.boxes().size(), 1u);
      EXPECT_EQ(capture.boxes()[0].text, kRefusal);
      // A missing caption is not the same as an empty one, which would compare as "".
      EXPECT_EQ(capture.boxes()[0].caption, std::nullopt);
    }
  }
  os_sys_version_fake_set(nullptr, nullptr);
}

TEST(DxCheck, TheLayerIsAccepted) {
  os_sys_version_fake_set(nullptr, nullptr);
  BoxCapture capture;
  ZN_DX_CONFIG config{};
  EXPECT_EQ(zn_dx_init(&config), 1);
  EXPECT_EQ(config.version, ZN_DX_VERSION_NT5);
  EXPECT_EQ(config.platform, ZN_DX_PLATFORM_NT5);
  EXPECT_TRUE(capture.boxes().empty());
  zn_dx_deinit();
}

}  // namespace
