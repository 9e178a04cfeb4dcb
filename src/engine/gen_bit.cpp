#include "gen_bit.h"

#include "zn_bit.h"

void gen_bit_free(ZN_BITMAP* bitmap) {
  if (bitmap != nullptr) zn_bit_free(bitmap);
}

int32_t gen_bit_create(ZN_BITMAP* bitmap, int32_t width, int32_t height, uint32_t options) {
  const ZN_RECT rect = {0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height)};
  return zn_bit_alloc(bitmap, &rect, options);
}
