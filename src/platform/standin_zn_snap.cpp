// Stands in until the resize lists and snapshots are built.
#include "zn_snap.h"

void zn_dsp_rect_list_free() {}
void zn_dsp_point_float_list_free() {}
int32_t zn_dsp_snapshot() { return 0; }
