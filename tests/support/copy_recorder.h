// Stands in for the display's copy routines (current and software) and records every copy, so tests see
// the rectangles and options the drawing code asks for.
#pragma once

#include <cstdint>
#include <vector>

#include "zn_bit.h"

struct RecordedCopy {
  bool transparent;
  ZN_RECT destination;  // {0, 0, 0, 0} for none
  ZN_RECT source;
  uint32_t options;
  const ZN_BITMAP* source_bitmap;
  std::vector<uint8_t> source_pixels;  // of an 8-bit source
};

class CopyRecorder {
 public:
  CopyRecorder();  // installs itself and marks a video mode as set
  ~CopyRecorder();
  CopyRecorder(const CopyRecorder&) = delete;
  CopyRecorder& operator=(const CopyRecorder&) = delete;
  const std::vector<RecordedCopy>& copies() const { return copies_; }
  void clear() { copies_.clear(); }

 private:
  static void plain(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t);
  static void transparent(ZN_BITMAP*, ZN_BITMAP*, const ZN_RECT*, const ZN_RECT*, uint32_t);
  static void record(bool transparent, ZN_BITMAP* source, const ZN_RECT* d, const ZN_RECT* s, uint32_t options);
  std::vector<RecordedCopy> copies_;
  uint32_t mode_set_;
  ZN_BIT_COPY_FUNC saved_[4];
};
