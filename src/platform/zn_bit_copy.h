// The bitmap copy family: a plain and a transparent member per depth in software, and the 3D pair
// that clips and hands the bitmap to the 3D interface's put. The display installs the pair of its
// virtual depth or of its 3D mode; zn_bit_copy / zn_bit_copy_transp call the installed pair.
#pragma once

#include <cstdint>

#include "zn_bit.h"

void zn_bit_copy_soft_8(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                        const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_soft_8(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                               const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_soft_16(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_soft_16(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_soft_24(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_soft_24(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_soft_32(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                         const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_soft_32(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                                const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_3d(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                    const ZN_RECT* source_rect, uint32_t options);
void zn_bit_copy_transp_3d(ZN_BITMAP* destination, ZN_BITMAP* source, const ZN_RECT* destination_rect,
                           const ZN_RECT* source_rect, uint32_t options);
