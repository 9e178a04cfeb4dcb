// DirectX constants under their DirectX names and values, written for this project.
#pragma once

#include <cstdint>

// DirectSound results.
constexpr int32_t DS_OK = 0;
constexpr int32_t DSERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t DSERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DSERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

constexpr uint32_t DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSCAPS_PRIMARYMONO = 1, DSCAPS_PRIMARYSTEREO = 2, DSCAPS_PRIMARY8BIT = 4, DSCAPS_PRIMARY16BIT = 8;
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1, DSBCAPS_STATIC = 0x2, DSBCAPS_CTRLFREQUENCY = 0x20,
                   DSBCAPS_CTRLPAN = 0x40, DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBPLAY_LOOPING = 1;
constexpr uint32_t DSBSTATUS_PLAYING = 1, DSBSTATUS_BUFFERLOST = 2, DSBSTATUS_LOOPING = 4;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 1, DSBLOCK_ENTIREBUFFER = 2;
constexpr int32_t DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000, DSBPAN_CENTER = 0, DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0, DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 100000;
constexpr uint16_t WAVE_FORMAT_PCM = 1;
