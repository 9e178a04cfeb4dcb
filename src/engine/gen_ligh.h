// Point lights of a world: records in the world's lights block, three GL light slots filled per
// node with the nearest lights, the global ambient colour, coronas and the static lighting pass.
#pragma once

#include <cstdint>

struct ZN_3D_WORLD;

enum : uint32_t {
  ZN_3D_LIGHT_USED = 1,
  ZN_3D_LIGHT_DIFFUSE = 2,
  ZN_3D_LIGHT_SPECULAR = 4,
};

struct ZN_3D_LIGHT {
  uint32_t flags;
  float position[3];
  float diffuse[3];
  float specular[3];
  float intensity;
  float radius;
};
static_assert(sizeof(ZN_3D_LIGHT) == 48);

constexpr int32_t ZN_3D_LIGHT_SLOTS = 3;
constexpr int32_t ZN_3D_LIGHT_SEARCH_MAX = 8;

struct ZN_3D_LIGHTS {
  uint32_t inited;
  ZN_3D_LIGHT* lights;
  int32_t count;
  int32_t capacity;
  int32_t active[ZN_3D_LIGHT_SLOTS];  // light number held by GL_LIGHT1 + k, -1 when free
};

void zn_3d_light_init(ZN_3D_WORLD* world);
void zn_3d_light_deinit(ZN_3D_WORLD* world);
bool zn_3d_light_check_inited(ZN_3D_WORLD* world, const char* caller);
bool zn_3d_light_check_number(ZN_3D_WORLD* world, int32_t light, const char* caller);
int32_t zn_3d_light_add(ZN_3D_WORLD* world, const ZN_3D_LIGHT* light);  // -1 after a report
void zn_3d_light_free(ZN_3D_WORLD* world, int32_t light);
void zn_3d_light_get(ZN_3D_WORLD* world, int32_t light, ZN_3D_LIGHT* out);
void zn_3d_light_set(ZN_3D_WORLD* world, int32_t light, const ZN_3D_LIGHT* record);
void zn_3d_light_activate(ZN_3D_WORLD* world, int32_t light);
void zn_3d_light_deactivate(ZN_3D_WORLD* world, int32_t light);
void zn_3d_light_deactivate_all(ZN_3D_WORLD* world);
void zn_3d_light_search_and_activate(ZN_3D_WORLD* world, const float* point, int32_t maximum);
void zn_3d_light_set_ambient(float red, float green, float blue);
void zn_3d_light_apply_ambient();
void zn_3d_light_show_coronas(ZN_3D_WORLD* world);
void zn_3d_light_compute_spheres(ZN_3D_WORLD* world);

// The texture whose sprite list carries the coronas.
constexpr int32_t ZN_3D_CORONA_TEXTURE = 10;
