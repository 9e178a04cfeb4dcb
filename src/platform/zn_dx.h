// The start-up check of the Windows platform and the DirectX version.
#pragma once

#include <cstdint>

#include "zn_error.h"

// Versions found by the check.
constexpr uint32_t ZN_DX_VERSION_NONE = 0;
constexpr uint32_t ZN_DX_VERSION_1 = 0x100;
constexpr uint32_t ZN_DX_VERSION_2 = 0x200;
constexpr uint32_t ZN_DX_VERSION_3 = 0x300;
constexpr uint32_t ZN_DX_VERSION_5 = 0x500;
constexpr uint32_t ZN_DX_VERSION_9X_LATE = 0x501;  // Windows 9x after build 1353, taken to carry version 5
constexpr uint32_t ZN_DX_VERSION_NT5 = 0x701;      // NT 5 or later, taken as good enough

// Platforms found by the check.
constexpr uint32_t ZN_DX_PLATFORM_UNKNOWN = 0;
constexpr uint32_t ZN_DX_PLATFORM_9X = 1;
constexpr uint32_t ZN_DX_PLATFORM_NT4 = 2;
constexpr uint32_t ZN_DX_PLATFORM_NT5 = 3;

struct ZN_DX_CONFIG : ZN_MODULE_CONFIG {
  uint32_t version;   // out
  uint32_t platform;  // out
};

// 1 when the version is at least 5 on Windows 9x or NT 5; else the refusal box and 0.
int32_t zn_dx_init(ZN_DX_CONFIG* config);
void zn_dx_deinit();
// Writes the version and the platform only where the probe reaches a verdict.
void zn_dx_version_get(uint32_t* version, uint32_t* platform);
