// Display settings: the desktop's mode and the mode the display asks for (EnumDisplaySettingsA and
// ChangeDisplaySettingsA of the layer).
#pragma once

#include <cstdint>

#include "os_types.h"

constexpr uint32_t DM_BITSPERPEL = 0x00040000;
constexpr uint32_t DM_PELSWIDTH = 0x00080000;
constexpr uint32_t DM_PELSHEIGHT = 0x00100000;
constexpr uint32_t DM_DISPLAYFREQUENCY = 0x00400000;
constexpr uint32_t CDS_FULLSCREEN = 0x00000004;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_RESTART = 1;
constexpr int32_t DISP_CHANGE_FAILED = -1;
constexpr int32_t DISP_CHANGE_BADMODE = -2;
constexpr int32_t DISP_CHANGE_NOTUPDATED = -3;
constexpr int32_t DISP_CHANGE_BADFLAGS = -4;
constexpr int32_t DISP_CHANGE_BADPARAM = -5;
constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFF;

struct OS_DEVMODE {
  uint32_t dmFields;
  uint32_t dmBitsPerPel;
  uint32_t dmPelsWidth;
  uint32_t dmPelsHeight;
  uint32_t dmDisplayFrequency;
};

bool os_display_settings_get(uint32_t mode_num, OS_DEVMODE* out);      // 0 or ENUM_CURRENT_SETTINGS: the desktop
int32_t os_display_settings_change(const OS_DEVMODE* mode, uint32_t cds);  // DISP_CHANGE_*; null = restore
