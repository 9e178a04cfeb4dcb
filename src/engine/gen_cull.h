// The view frustum of the current GL matrices (one for the whole engine) and occluders.
#pragma once

#include <cstdint>

struct GEN_OCCLUDER {
  int32_t num_planes;
  float planes[12][4];  // 0: the occluder's own plane; then one plane per edge through the eye
};

enum : int32_t {
  GEN_FRUSTUM_RIGHT = 0,
  GEN_FRUSTUM_LEFT = 1,
  GEN_FRUSTUM_BOTTOM = 2,
  GEN_FRUSTUM_TOP = 3,
  GEN_FRUSTUM_FAR = 4,
  GEN_FRUSTUM_NEAR = 5,
};

extern float gen_frustum[6][4];

void gen_plane_normalize(float a, float b, float c, float d, float* plane);
void gen_frustum_update();
// The same planes from given column-order matrices.
void gen_frustum_update_from(const float* projection, const float* modelview);
int32_t gen_frustum_check(const char* caller);
bool gen_sphere_in_frustum(const float* centre, float radius);
bool gen_sphere_completely_inside_frustum(const float* centre, float radius);
bool gen_sphere_touches_frustum_plane(const float* centre, float radius, int32_t plane);
float gen_distance_point_frustum_plane(const float* point, int32_t plane);
bool gen_point_in_frustum(const float* point);
int32_t gen_box_in_frustum(const float* a, const float* b);
void gen_occluder_create(GEN_OCCLUDER* occluder, int32_t num_vertices, const float* vertices, const float* eye);
bool gen_sphere_behind_occluder(const GEN_OCCLUDER* occluder, const float* centre, float radius);
