// A GL context of its own for the engine's GL tests: a hidden window, the engine's set-up on it,
// the engine started, and the frame read back before it is swapped.
#pragma once

#include <cstdint>
#include <vector>

#include "box_capture.h"
#include "os_types.h"

struct ZN_BITMAP;

class EngineGl {
 public:
  // Null when no display is there.
  static bool open(int width, int height);
  static void close();

  // The colour of one pixel of the back buffer, rows counted from the top.
  static std::vector<uint8_t> pixel(int x, int y);
  static int width();
  static int height();
};

// One bitmap with its pixels, freed at the end of the scope.
struct OwnedBitmap {
  OwnedBitmap(int16_t width, int16_t height, int16_t bpp);
  ~OwnedBitmap();
  ZN_BITMAP* get() { return bitmap; }
  ZN_BITMAP* bitmap;
};
