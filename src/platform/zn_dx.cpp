/*
 * Decides at start-up whether the system is recent enough for the program. zn_dx_version_get turns
 * the Windows version and a DirectX probe into a version and a platform, with separate rules for
 * NT and 9x. zn_dx_init calls it, copies the result into the config, and either accepts or shows a
 * box and returns 0.
 */
#include "zn_dx.h"

#include "os_const_win.h"
#include "os_sys.h"
#include "zn_dsp_box.h"

void zn_dx_version_get(uint32_t* version, uint32_t* platform) {
  uint32_t scratch_version = 0;
  uint32_t scratch_platform = 0;
  // Null pointers are bound to scratch variables, so the code below can write without testing.
  uint32_t& v = version ? *version : scratch_version;
  uint32_t& p = platform ? *platform : scratch_platform;

  OS_OSVERSION os{};
  if (!os_sys_version_get(&os)) {
    v = ZN_DX_VERSION_NONE;
    p = ZN_DX_PLATFORM_UNKNOWN;
    return;
  }
  OS_DX_PROBE probe{};
  // A failed probe counts as one that found nothing.
  if (!os_sys_dx_probe(&probe)) probe = OS_DX_PROBE{};

  if (os.platform_id == VER_PLATFORM_WIN32_NT) {
    p = ZN_DX_PLATFORM_NT4;
    if (os.major < 4) {
      // The version is left as the caller had it; the unknown platform alone makes zn_dx_init
      // refuse.
      p = ZN_DX_PLATFORM_UNKNOWN;
      return;
    }
    if (os.major >= 5) {
      p = ZN_DX_PLATFORM_NT5;
      v = ZN_DX_VERSION_NT5;
      return;
    }
    v = ZN_DX_VERSION_2;
    if (!probe.dinput_loadable) {
      os_sys_debug_output("Couldn't LoadLibrary DInput\r\n");
      return;
    }
    if (probe.dinput_create_found) {
      v = ZN_DX_VERSION_3;
    } else {
      os_sys_debug_output("Couldn't GetProcAddress DInputCreate\r\n");
    }
    return;
  }

  p = ZN_DX_PLATFORM_9X;
  // On 9x the high word repeats the Windows version, so only the low word is the build: 0x040A07CE
  // gives 1998.
  if ((os.build & 0xFFFF) > 1353) {
    v = ZN_DX_VERSION_9X_LATE;
    return;
  }
  if (!probe.ddraw_loadable) {
    v = ZN_DX_VERSION_NONE;
    p = ZN_DX_PLATFORM_UNKNOWN;
    return;
  }
  if (!probe.ddraw_create_found) {
    v = ZN_DX_VERSION_NONE;
    p = ZN_DX_PLATFORM_UNKNOWN;
    os_sys_debug_output("Couldn't LoadLibrary DDraw\r\n");
    return;
  }
  if (!probe.ddraw_created) {
    v = ZN_DX_VERSION_NONE;
    p = ZN_DX_PLATFORM_UNKNOWN;
    os_sys_debug_output("Couldn't create DDraw\r\n");
    return;
  }
  v = ZN_DX_VERSION_1;
  if (!probe.ddraw2) {
    os_sys_debug_output("Couldn't QI DDraw2\r\n");
    return;
  }
  v = ZN_DX_VERSION_2;
  if (!probe.dinput_loadable) {
    os_sys_debug_output("Couldn't LoadLibrary DInput\r\n");
    return;
  }
  if (!probe.dinput_create_found) {
    os_sys_debug_output("Couldn't GetProcAddress DInputCreate\r\n");
    return;
  }
  v = ZN_DX_VERSION_3;
  if (!probe.coop_level) {
    // Failing here or at the surface below discards the version 3 already reached.
    v = ZN_DX_VERSION_NONE;
    os_sys_debug_output("Couldn't Set coop level\r\n");
    return;
  }
  if (!probe.primary_surface) {
    v = ZN_DX_VERSION_NONE;
    os_sys_debug_output("Couldn't CreateSurface\r\n");
    return;
  }
  // Without this interface the version stays 3, which zn_dx_init refuses.
  if (probe.surface3) v = ZN_DX_VERSION_5;
}

int32_t zn_dx_init(ZN_DX_CONFIG* config) {
  uint32_t version = config ? config->version : 0;
  uint32_t platform = config ? config->platform : 0;
  zn_dx_version_get(&version, &platform);
  if (config) {
    config->version = version;
    config->platform = platform;
  }
  if (version >= ZN_DX_VERSION_5 && (platform == ZN_DX_PLATFORM_9X || platform == ZN_DX_PLATFORM_NT5)) return 1;
  zn_dsp_message_box(
      "Sorry, but this program requires Direct/X 5.0 or newer to be installed on a Windows 9x or Windows 2000 "
      "system. Click Ok to exit.",
      nullptr, MB_OK);
  return 0;
}

void zn_dx_deinit() {}
