// Handles and records shared by every service of the platform layer.
#pragma once

#include <cstdint>

// Handles are opaque: their value is slot | generation << 20 and they are never dereferenced, so a
// stale handle fails instead of touching freed memory.
struct OS_HWND__;
struct OS_HMENU__;
struct OS_HDC__;
struct OS_HGLRC__;
struct OS_HBITMAP__;
struct OS_HPALETTE__;
struct OS_HICON__;
struct OS_HCURSOR__;
struct OS_HINSTANCE__;
typedef OS_HWND__* OS_HWND;
typedef OS_HMENU__* OS_HMENU;
typedef OS_HDC__* OS_HDC;
typedef OS_HGLRC__* OS_HGLRC;
typedef OS_HBITMAP__* OS_HBITMAP;
typedef OS_HPALETTE__* OS_HPALETTE;
typedef OS_HICON__* OS_HICON;
typedef OS_HCURSOR__* OS_HCURSOR;
typedef OS_HINSTANCE__* OS_HINSTANCE;

typedef uint64_t OS_WPARAM;
typedef int64_t OS_LPARAM;
typedef int64_t OS_LRESULT;
typedef OS_LRESULT (*OS_WNDPROC)(OS_HWND, uint32_t, OS_WPARAM, OS_LPARAM);

struct OS_RECT {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct OS_POINT {
  int32_t x;
  int32_t y;
};

struct OS_MSG {
  OS_HWND hwnd;
  uint32_t message;
  OS_WPARAM wparam;
  OS_LPARAM lparam;
  uint32_t time;
};

struct OS_GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
