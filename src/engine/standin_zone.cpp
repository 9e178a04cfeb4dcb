// Stands in until the zones and portals are built: a world without zones sees every node.
#include "gen_zone.h"

int32_t zn_3d_world_node_visible(ZN_3D_WORLD*, ZN_3D_NODE*) { return 1; }
void zn_3d_world_compute_reference_zones(ZN_3D_WORLD*, GEN_ZO2_MODEL*) {}
void zn_3d_world_free_zones(ZN_3D_WORLD*) {}
void zn_3d_draw_line(const float*, const float*, uint8_t, uint8_t, uint8_t) {}
