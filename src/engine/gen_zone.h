// Zones and portals of a world: which nodes the camera's zone can see.
#pragma once

#include <cstdint>

struct ZN_3D_WORLD;
struct ZN_3D_NODE;
struct GEN_ZO2_MODEL;

int32_t zn_3d_world_node_visible(ZN_3D_WORLD* world, ZN_3D_NODE* node);
void zn_3d_world_compute_reference_zones(ZN_3D_WORLD* world, GEN_ZO2_MODEL* model);
void zn_3d_world_free_zones(ZN_3D_WORLD* world);
// One line from one point to another in the colour, for debug drawings.
void zn_3d_draw_line(const float* from, const float* to, uint8_t red, uint8_t green, uint8_t blue);
