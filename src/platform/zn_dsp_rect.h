// Resize list: rectangles given in virtual-screen units follow the window's size. Entries are kept by
// address, so a registered rectangle must not move until it is removed.
#pragma once

#include <cstdint>

#include "zn_bit.h"

int32_t zn_dsp_rect_add(ZN_RECT* rect);     // 1, or 0 when the entry cannot be allocated
int32_t zn_dsp_rect_remove(ZN_RECT* rect);  // 1 removed, 0 not registered
