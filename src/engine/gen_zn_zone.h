// Zones and portals of a world: which nodes the camera's zone can see. A zone is a union of convex
// subzones; portals are convex polygons joining two zones; a visit from the camera's zone through
// the portals in view marks the zones that can be seen.
#pragma once

#include <cstdint>

struct ZN_3D_WORLD;
struct ZN_3D_NODE;
struct GEN_ZO2_MODEL;

constexpr int32_t ZN_3D_SUBZONE_MAX_PLANES = 20;
constexpr int32_t ZN_3D_SUBZONE_MAX_TRIANGLES = 20;
constexpr int32_t ZN_3D_PORTAL_MAX_VERTICES = 20;
constexpr int32_t ZN_3D_MAX_VISIBLE_ZONES = 200;
constexpr int32_t ZN_3D_PORTAL_MAX_DEPTH = 20;

enum : uint32_t { ZN_3D_ZONE_INITED = 1 };

struct ZN_3D_ZONE {
  int32_t inited;
  int32_t num_subzones;
  int32_t first_subzone;  // index in the world's subzones, -1 for none
  int32_t last_subzone;
  int32_t num_portals;
  int32_t first_portal;  // index in the world's portals, -1 for none
  int32_t last_portal;
};

struct ZN_3D_SUBZONE {
  uint32_t flags;  // bit 0 inited
  int32_t back;    // -1 for a zone's first subzone; nothing reads it
  int32_t next;    // -1 at the end of the zone's chain
  int32_t num_planes;
  float planes[ZN_3D_SUBZONE_MAX_PLANES][4];  // inside: a x + b y + c z + d >= 0 for every plane
  int32_t num_triangles;
  float triangles[ZN_3D_SUBZONE_MAX_TRIANGLES][3][3];
};

struct ZN_3D_PORTAL {
  uint32_t flags;  // bit 0 inited
  int32_t back;
  int32_t next;
  int32_t zone1;
  int32_t zone2;
  int32_t num_vertices;
  float vertices[ZN_3D_PORTAL_MAX_VERTICES][3];  // convex; the plane comes from vertices 0, 1, 2
};

int32_t zn_3d_world_add_zone(ZN_3D_WORLD* world);  // -1 when the list cannot grow
ZN_3D_SUBZONE* zn_3d_subzone_init(ZN_3D_SUBZONE* subzone);
void zn_3d_subzone_add_plane(ZN_3D_SUBZONE* subzone, const float* plane);
int32_t zn_3d_subzone_add_triangle(ZN_3D_SUBZONE* subzone, const float* a, const float* b, const float* c);
void zn_3d_zone_add_subzone(ZN_3D_WORLD* world, int32_t zone, ZN_3D_SUBZONE* subzone);
ZN_3D_PORTAL* zn_3d_portal_init(ZN_3D_PORTAL* portal);
void zn_3d_portal_add_vertex(ZN_3D_PORTAL* portal, const float* point);
void zn_3d_zone_add_portal(ZN_3D_WORLD* world, int32_t zone, ZN_3D_PORTAL* portal);
void zn_3d_world_add_portal(ZN_3D_WORLD* world, ZN_3D_PORTAL* portal);

int32_t zn_3d_in_subzone(const ZN_3D_SUBZONE* subzone, const float* point, float radius);
int32_t zn_3d_world_find_zone(ZN_3D_WORLD* world, const float* point);
int32_t zn_3d_world_sphere_visible(ZN_3D_WORLD* world, const float* centre, float radius);
int32_t zn_3d_world_node_visible(ZN_3D_WORLD* world, ZN_3D_NODE* node);
void zn_3d_world_compute_reference_zones(ZN_3D_WORLD* world, GEN_ZO2_MODEL* model);
void zn_3d_world_free_zones(ZN_3D_WORLD* world);
// The mark of the last visibility list; 0 for a zone number outside the marks.
int32_t zn_3d_zone_visible(int32_t zone);

void zn_3d_compute_portal_frustum(const ZN_3D_PORTAL* portal, int32_t depth, const float* eye);
int32_t zn_3d_portal_visible(const ZN_3D_PORTAL* portal, int32_t depth);
int32_t zn_3d_point_in_portal_frusta(const float* point, int32_t depth);
void zn_3d_world_visit_zone(ZN_3D_WORLD* world, const float* eye, int32_t zone, int32_t depth);
void zn_3d_world_create_visibility_list(ZN_3D_WORLD* world, const float* point);

void zn_3d_draw_line(const float* from, const float* to, float red, float green, float blue);
void zn_3d_subzone_draw(const ZN_3D_SUBZONE* subzone, const float* color);
void zn_3d_portal_draw(const ZN_3D_PORTAL* portal, const float* color);
void zn_3d_world_draw_zones(ZN_3D_WORLD* world);
