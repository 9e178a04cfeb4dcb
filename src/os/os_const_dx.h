// DirectX constants under their DirectX names and values, written for this project.
#pragma once

#include <cstdint>

// DirectSound results.
constexpr int32_t DS_OK = 0;
// These codes have the top bit set, which makes them negative as int32_t; the u suffix and the
// cast make that conversion explicit. Failure can therefore be tested as a value below zero.
constexpr int32_t DSERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t DSERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t DSERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t DSERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);
// The general Windows codes are shared: this value is also DIERR_INVALIDPARAM and
// DDERR_INVALIDPARAMS, and the out-of-memory codes match too. Two of them cannot be cases of one
// switch, and the number alone does not tell which service failed.
constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DSERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

// Levels, not flags: 3 is exclusive, not normal and priority together, so compare them with == and
// not with a mask.
constexpr uint32_t DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSCAPS_PRIMARYMONO = 1, DSCAPS_PRIMARYSTEREO = 2, DSCAPS_PRIMARY8BIT = 4, DSCAPS_PRIMARY16BIT = 8;
// Flags to be combined. In DirectSound a buffer made without the matching CTRL flag refuses that
// control with DSERR_CONTROLUNAVAIL.
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1, DSBCAPS_STATIC = 0x2, DSBCAPS_CTRLFREQUENCY = 0x20,
                   DSBCAPS_CTRLPAN = 0x40, DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBPLAY_LOOPING = 1;
// Flags: a buffer that plays in a loop reports 1 | 4 = 5, so test the bit rather than the whole
// value.
constexpr uint32_t DSBSTATUS_PLAYING = 1, DSBSTATUS_BUFFERLOST = 2, DSBSTATUS_LOOPING = 4;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 1, DSBLOCK_ENTIREBUFFER = 2;
// Hundredths of a decibel of attenuation: -10000 is 100 dB down, and 0 is the unchanged sound, not
// silence.
constexpr int32_t DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000, DSBPAN_CENTER = 0, DSBPAN_RIGHT = 10000;
// DSBFREQUENCY_ORIGINAL lies outside the range that follows and asks for the buffer's own rate, so
// it has to be handled before any range check.
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0, DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 100000;
constexpr uint16_t WAVE_FORMAT_PCM = 1;

// DI_NOEFFECT is a success although it is not zero; a test for != DI_OK would take it for a
// failure.
constexpr int32_t DI_OK = 0, DI_NOEFFECT = 1;
constexpr int32_t DIERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005u);
constexpr int32_t DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu);
// In DirectInput this tells of a device that was acquired and then lost, where DIERR_NOTACQUIRED
// tells of one not acquired; both call for acquiring it again.
constexpr int32_t DIERR_INPUTLOST = static_cast<int32_t>(0x8007001Eu);
constexpr int32_t DIERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DIERR_DEVICENOTREG = static_cast<int32_t>(0x80040154u);
constexpr int32_t DIERR_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t DIERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);

// One flag of each pair is combined, as in exclusive and foreground, 0x1 | 0x4 = 0x5.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1, DISCL_NONEXCLUSIVE = 0x2, DISCL_FOREGROUND = 0x4, DISCL_BACKGROUND = 0x8;
constexpr uint32_t DIDEVTYPE_MOUSE = 2, DIDEVTYPE_KEYBOARD = 3, DIDEVTYPE_JOYSTICK = 4;
constexpr uint32_t DIEDFL_ATTACHEDONLY = 1;
constexpr int DIENUM_STOP = 0, DIENUM_CONTINUE = 1;
// Says how a property's object number is read: for the whole device, or as an offset into the data
// format.
constexpr uint32_t DIPH_DEVICE = 0, DIPH_BYOFFSET = 1;
constexpr uint32_t DIPROP_RANGE = 4, DIPROP_DEADZONE = 5;

// DirectInput keyboard scan codes (set 1; extended keys have 0x80 added).
constexpr uint8_t DIK_ESCAPE = 1, DIK_1 = 2, DIK_0 = 11, DIK_MINUS = 12, DIK_EQUALS = 13, DIK_BACK = 14,
                  DIK_TAB = 15, DIK_Q = 16, DIK_W = 17, DIK_E = 18, DIK_R = 19, DIK_I = 23, DIK_O = 24,
                  DIK_P = 25, DIK_RETURN = 28, DIK_LCONTROL = 29, DIK_A = 30, DIK_S = 31, DIK_D = 32,
                  DIK_F = 33, DIK_G = 34, DIK_H = 35, DIK_L = 38, DIK_LSHIFT = 42, DIK_Z = 44, DIK_X = 45,
                  DIK_C = 46, DIK_V = 47, DIK_B = 48, DIK_RSHIFT = 54, DIK_LMENU = 56, DIK_SPACE = 57, DIK_F1 = 59, DIK_F2 = 60,
                  DIK_F3 = 61, DIK_F4 = 62, DIK_F9 = 67, DIK_F10 = 68, DIK_NUMPADENTER = 156,
                  DIK_RCONTROL = 157, DIK_RMENU = 184, DIK_HOME = 199, DIK_UP = 200, DIK_LEFT = 203,
                  DIK_RIGHT = 205, DIK_END = 207, DIK_DOWN = 208, DIK_APPS = 221;

// DirectDraw results.
constexpr int32_t DD_OK = 0;
constexpr int32_t DDERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u);
constexpr int32_t DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DDERR_INVALIDMODE = static_cast<int32_t>(0x88760050u);
// The surface's memory is gone; after restoring it the picture has to be drawn again.
constexpr int32_t DDERR_SURFACELOST = static_cast<int32_t>(0x887601C2u);
// A passing state rather than a failure: the same call can succeed later, and the WAIT flags below
// ask for waiting instead.
constexpr int32_t DDERR_WASSTILLDRAWING = static_cast<int32_t>(0x8876021Cu);
constexpr int32_t DDERR_NOTLOCKED = static_cast<int32_t>(0x887602C2u);

// Flags. DirectDraw takes DDSCL_EXCLUSIVE together with DDSCL_FULLSCREEN, 0x10 | 0x1 = 0x11.
constexpr uint32_t DDSCL_FULLSCREEN = 0x1, DDSCL_ALLOWREBOOT = 0x2, DDSCL_NOWINDOWCHANGES = 0x4,
                   DDSCL_NORMAL = 0x8, DDSCL_EXCLUSIVE = 0x10, DDSCL_ALLOWMODEX = 0x40;
constexpr uint32_t DDEDM_REFRESHRATES = 0x1, DDEDM_STANDARDVGAMODES = 0x2;
constexpr int DDENUMRET_CANCEL = 0, DDENUMRET_OK = 1;
constexpr uint32_t DDSDM_STANDARDVGAMODE = 0x1;

// These mark which fields of a surface description are filled in; a field without its flag is not
// to be relied on.
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_BACKBUFFERCOUNT = 0x20, DDSD_PIXELFORMAT = 0x1000, DDSD_REFRESHRATE = 0x20000;
// A primary surface with back buffers combines DDSCAPS_PRIMARYSURFACE, DDSCAPS_FLIP and
// DDSCAPS_COMPLEX, 0x200 | 0x10 | 0x8 = 0x218.
constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4, DDSCAPS_COMPLEX = 0x8, DDSCAPS_FLIP = 0x10,
                   DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PRIMARYSURFACE = 0x200,
                   DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_MODEX = 0x200000,
                   DDSCAPS_STANDARDVGAMODE = 0x40000000;
constexpr uint32_t DDPF_RGB = 0x40, DDPF_PALETTEINDEXED8 = 0x20;
constexpr uint32_t DDLOCK_WAIT = 0x1;
// The wait flag's value differs by call: 0x1000000 here, 0x1 for locking and flipping, so they are
// not interchangeable.
constexpr uint32_t DDBLT_COLORFILL = 0x400, DDBLT_WAIT = 0x1000000;
constexpr uint32_t DDFLIP_WAIT = 0x1;
// DDPCAPS_ALLOW256 lets a palette define entries 0 and 255 as well, which DirectDraw otherwise
// keeps as black and white.
constexpr uint32_t DDPCAPS_8BIT = 0x4, DDPCAPS_ALLOW256 = 0x40;
constexpr uint8_t PC_RESERVED = 0x1, PC_EXPLICIT = 0x2, PC_NOCOLLAPSE = 0x4;
