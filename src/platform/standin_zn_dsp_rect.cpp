// Stands in until the resize-list module is built.
#include "zn_dsp_rect.h"

int32_t zn_dsp_rect_add(ZN_RECT*) { return 0; }
int32_t zn_dsp_rect_remove(ZN_RECT*) { return 0; }
