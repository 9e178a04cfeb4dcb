/*
 * Divides a world into zones joined by portals and works out which zones can be seen from the
 * camera. A zone is a chain of subzones, each bounded by planes that face inwards, and a chain of
 * portals, each a polygon leading to another zone. Callers init a subzone or portal, fill it and
 * then add it, which stores a copy. zn_3d_world_create_visibility_list finds the starting zone and
 * follows the portals, narrowing the view at each one and marking the zones it reaches. The
 * visibility queries read those marks, which are shared by all worlds, so they answer for the
 * latest visit.
 */
#include <GL/gl.h>

#include <cstring>

#include "gen_cull.h"
#include "gen_info.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"
#include "gen_zn_zone.h"

namespace {

constexpr int32_t kZoneStep = 20;
constexpr int32_t kSubzoneStep = 50;
constexpr int32_t kPortalStep = 50;

// The last visit's result, for whichever world made it.
uint8_t zone_marks[ZN_3D_MAX_VISIBLE_ZONES];
// The zone at each depth of the path being walked, used to avoid turning back into it.
int32_t visit_list[ZN_3D_PORTAL_MAX_DEPTH];
struct PortalFrustum {
  int32_t num_planes;
  float planes[ZN_3D_PORTAL_MAX_VERTICES][4];
};
// Entry d belongs to the portal through which the path leaves the zone at depth d; the next portal
// tried at that depth overwrites it.
PortalFrustum portal_frusta[ZN_3D_PORTAL_MAX_DEPTH];

// A zone number out of range, such as the -1 of a failed search, counts as not visible.
bool marked(int32_t zone) { return zone >= 0 && zone < ZN_3D_MAX_VISIBLE_ZONES && zone_marks[zone]; }

void mark(int32_t zone, uint8_t value) {
  if (zone >= 0 && zone < ZN_3D_MAX_VISIBLE_ZONES) zone_marks[zone] = value;
}

// A zone number the world holds, and an inited zone.
bool zone_ok(const ZN_3D_WORLD* world, int32_t zone) {
  return world != nullptr && world->zones != nullptr && zone >= 0 && zone < world->num_zones &&
         world->zones[zone].inited;
}

// Subzones and portals are chained alike: a fresh one is inited and in no chain.
template <typename T>
T* chain_item_init(T* item) {
  if (item == nullptr) return nullptr;
  std::memset(item, 0, sizeof *item);
  item->flags = ZN_3D_ZONE_INITED;
  // Zero is a valid index, so the cleared links have to become -1 to mean no neighbour.
  item->back = -1;
  item->next = -1;
  return item;
}

// A copy of the item goes last in the world's array (grown by `step`) and last in the zone's chain
// (first, last, count); the item is no longer inited, so that adding it again is reported.
template <typename T>
void chain_append(T*& items, int32_t& count, int32_t& capacity, int32_t step, const char* label, T* item,
                  int32_t& first, int32_t& last, int32_t& in_zone) {
  if (count >= capacity) {
    void* grown = GEN_REALLOC(items, &capacity, capacity + step, sizeof(T), label);
    // On failure the count stays as it was and the item stays inited; zn_3d_world_add_portal
    // relies on the count to notice this.
    if (grown == nullptr) return;
    items = static_cast<T*>(grown);
  }
  const int32_t index = count++;
  T& copy = items[index];
  copy = *item;
  // With an empty chain and index 7, first and last both become 7. If the next item lands at 9,
  // entry 7 gets next = 9 and last becomes 9, so a chain may skip over entries of other zones.
  copy.next = -1;
  if (first < 0) {
    copy.back = -1;
    first = index;
  } else {
    items[last].next = index;
  }
  last = index;
  in_zone++;
  // Cleared after the copy was made, so the stored item stays inited.
  item->flags &= ~ZN_3D_ZONE_INITED;
}

// Exact comparison: planes that differ only by rounding count as different.
bool plane_equal(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

// Whether every vertex lies on the back of the plane.
bool all_behind(const ZN_3D_PORTAL* portal, const float* plane) {
  // A vertex exactly on the plane counts as behind, and so does a portal without vertices.
  for (int32_t v = 0; v < portal->num_vertices; ++v)
    if (gen_math_distance_point_plane(portal->vertices[v], plane) > 0.0f) return false;
  return true;
}

// A zone at depth n is seen through the frusta 0 to n - 1, so depth 2 gives two to test and depth
// 0 gives none.
int32_t stored_depths(int32_t depth) {
  if (depth < 0) return 0;
  return depth < ZN_3D_PORTAL_MAX_DEPTH ? depth : ZN_3D_PORTAL_MAX_DEPTH;
}

// Calls visit for the zone's subzones in chain order and stops as soon as it returns true. The
// zone number must be in range.
template <typename Visit>
void each_subzone(ZN_3D_WORLD* world, int32_t zone, Visit visit) {
  const ZN_3D_ZONE& z = world->zones[zone];
  // The chain never holds more entries than the zone counts, whatever its links say.
  int32_t index = z.first_subzone;
  for (int32_t n = 0; n < z.num_subzones && index >= 0 && index < world->num_subzones; ++n) {
    if (visit(world->subzones[index])) return;
    index = world->subzones[index].next;
  }
}

}  // namespace

// Returns the zone's number, or -1. Growth can move the array, so keep the number rather than a
// pointer to the zone.
int32_t zn_3d_world_add_zone(ZN_3D_WORLD* world) {
  if (!zn_3d_world_check(world, "zn_3d_world_add_zone")) return -1;
  if (world->num_zones >= world->max_zones) {
    void* grown = GEN_REALLOC(world->zones, &world->max_zones, world->max_zones + kZoneStep, sizeof(ZN_3D_ZONE),
                              "world zones");
    if (grown == nullptr) return -1;
    world->zones = static_cast<ZN_3D_ZONE*>(grown);
  }
  ZN_3D_ZONE& zone = world->zones[world->num_zones];
  // The chain ends start at -1, which chain_append takes as an empty chain.
  zone = {1, 0, -1, -1, 0, -1, -1};
  return world->num_zones++;
}

ZN_3D_SUBZONE* zn_3d_subzone_init(ZN_3D_SUBZONE* subzone) { return chain_item_init(subzone); }

void zn_3d_subzone_add_plane(ZN_3D_SUBZONE* subzone, const float* plane) {
  if (subzone == nullptr || plane == nullptr) return;
  // Two triangles of one flat wall can give the same plane, and storing it once saves room and
  // tests. A box of twelve triangles needs six planes when each pair matches exactly.
  for (int32_t i = 0; i < subzone->num_planes; ++i)
    if (plane_equal(subzone->planes[i], plane)) return;
  if (subzone->num_planes >= ZN_3D_SUBZONE_MAX_PLANES) {
    gen_error("zn_3d_subzone_add_plane: too many planes");
    return;
  }
  std::memcpy(subzone->planes[subzone->num_planes++], plane, sizeof subzone->planes[0]);
}

// Returns the number of triangles held after the call, unchanged when the subzone is full and 0 on
// null. The order of the points decides which way the plane faces, and it must face into the
// subzone, because zn_3d_in_subzone keeps what lies in front.
int32_t zn_3d_subzone_add_triangle(ZN_3D_SUBZONE* subzone, const float* a, const float* b, const float* c) {
  if (subzone == nullptr || a == nullptr || b == nullptr || c == nullptr) return 0;
  if (subzone->num_triangles >= ZN_3D_SUBZONE_MAX_TRIANGLES) {
    gen_error("zn_3d_subzone_add_triangle: too many triangles in subzone");
    return subzone->num_triangles;
  }
  // The triangles are kept for zn_3d_subzone_draw; the inside test uses the planes alone.
  float (*t)[3] = subzone->triangles[subzone->num_triangles++];
  gen_math_copy_vector(t[0], a);
  gen_math_copy_vector(t[1], b);
  gen_math_copy_vector(t[2], c);
  float plane[4];
  gen_math_plane_from_points(a, b, c, plane);
  zn_3d_subzone_add_plane(subzone, plane);
  return subzone->num_triangles;
}

// The world receives a copy, so planes and triangles must be complete beforehand: later changes to
// the caller's subzone do not reach it.
void zn_3d_zone_add_subzone(ZN_3D_WORLD* world, int32_t zone, ZN_3D_SUBZONE* subzone) {
  if (subzone == nullptr || !zn_3d_world_check(world, "zn_3d_zone_add_subzone")) return;
  if (!zone_ok(world, zone)) {
    gen_error("zn_3d_zone_add_subzone: zone not inited");
    return;
  }
  if (!(subzone->flags & ZN_3D_ZONE_INITED)) gen_error("zn_3d_zone_add_subzone: subzone not inited");
  ZN_3D_ZONE& z = world->zones[zone];
  chain_append(world->subzones, world->num_subzones, world->max_subzones, kSubzoneStep, "world subzones", subzone,
               z.first_subzone, z.last_subzone, z.num_subzones);
}

ZN_3D_PORTAL* zn_3d_portal_init(ZN_3D_PORTAL* portal) { return chain_item_init(portal); }

// Vertices go in order round the outline, since each one and its successor form an edge. The first
// three also define the portal's plane, so they must not lie on one line.
void zn_3d_portal_add_vertex(ZN_3D_PORTAL* portal, const float* point) {
  if (portal == nullptr || point == nullptr) return;
  if (!(portal->flags & ZN_3D_ZONE_INITED)) {
    gen_error("zn_3d_portal_add_vertex: not inited");
    return;
  }
  if (portal->num_vertices >= ZN_3D_PORTAL_MAX_VERTICES) {
    gen_error("zn_3d_portal_add_vertex : too many vertices");
    return;
  }
  gen_math_copy_vector(portal->vertices[portal->num_vertices++], point);
}

// Enters the portal in the chain of one zone. That zone should be the portal's zone1 or zone2,
// otherwise the visit reports an error and leaves the zone.
void zn_3d_zone_add_portal(ZN_3D_WORLD* world, int32_t zone, ZN_3D_PORTAL* portal) {
  if (portal == nullptr || !zn_3d_world_check(world, "zn_3d_zone_add_portal")) return;
  if (!zone_ok(world, zone)) {
    gen_error("zn_3d_zone_add_portal: zone not inited");
    return;
  }
  if (!(portal->flags & ZN_3D_ZONE_INITED)) {
    gen_error("zn_3d_zone_add_portal: portal not inited");
    return;
  }
  ZN_3D_ZONE& z = world->zones[zone];
  chain_append(world->portals, world->num_portals, world->max_portals, kPortalStep, "world portals", portal,
               z.first_portal, z.last_portal, z.num_portals);
}

// Stores two copies, one in the chain of each zone, so that the portal can be passed from both
// sides.
void zn_3d_world_add_portal(ZN_3D_WORLD* world, ZN_3D_PORTAL* portal) {
  if (portal == nullptr || !zn_3d_world_check(world, "zn_3d_world_add_portal")) return;
  if (portal->zone1 == portal->zone2) {
    gen_error("zn_3d_world_add_portal: zone1 = zone2");
    return;
  }
  // Both ends are checked first, so that a portal is never left in one chain only.
  if (!zone_ok(world, portal->zone1) || !zone_ok(world, portal->zone2)) {
    gen_error("zn_3d_zone_add_portal: zone not inited");
    return;
  }
  if (!(portal->flags & ZN_3D_ZONE_INITED)) {
    gen_error("zn_3d_zone_add_portal: portal not inited");
    return;
  }
  // The add returns nothing, so a count that did not rise is the sign that the first copy failed.
  const int32_t before = world->num_portals;
  zn_3d_zone_add_portal(world, portal->zone1, portal);
  if (world->num_portals == before) return;
  // The first add cleared the flag on the caller's portal, and the second would refuse it without
  // this.
  portal->flags |= ZN_3D_ZONE_INITED;
  zn_3d_zone_add_portal(world, portal->zone2, portal);
}

int32_t zn_3d_in_subzone(const ZN_3D_SUBZONE* subzone, const float* point, float radius) {
  if (subzone == nullptr || point == nullptr) return 0;
  // Without this test the loop below would check nothing and accept every point.
  if (subzone->num_planes <= 0) {
    gen_error("zn_3d_in_subzone: subzone has no planes");
    return 0;
  }
  const int32_t planes = subzone->num_planes < ZN_3D_SUBZONE_MAX_PLANES ? subzone->num_planes : ZN_3D_SUBZONE_MAX_PLANES;
  // Distances are positive inside, and the radius widens the subzone: at distance -3 a sphere of
  // radius 5 still reaches in, at -6 it does not. With radius 0 a point on the plane counts as
  // inside.
  for (int32_t i = 0; i < planes; ++i)
    if (gen_math_distance_point_plane(point, subzone->planes[i]) < -radius) return 0;
  return 1;
}

// Where zones overlap the lowest number wins; -1 means that the point is in no zone.
int32_t zn_3d_world_find_zone(ZN_3D_WORLD* world, const float* point) {
  if (world == nullptr || point == nullptr) return -1;
  for (int32_t zone = 0; zone < world->num_zones; ++zone) {
    bool inside = false;
    // The lambda stores the answer and returns it at once, so the walk stops at the first subzone
    // that holds the point.
    each_subzone(world, zone, [&](const ZN_3D_SUBZONE& s) { return inside = zn_3d_in_subzone(&s, point, 0.0f) != 0; });
    if (inside) return zone;
  }
  return -1;
}

// One marked zone is enough: a sphere reaching into unmarked zone 2 and marked zone 3 is visible.
// It is hidden only when it touches subzones and none of them belongs to a marked zone.
int32_t zn_3d_world_sphere_visible(ZN_3D_WORLD* world, const float* centre, float radius) {
  // A world without zones hides nothing.
  if (world == nullptr || world->num_zones == 0) return 1;
  bool in_some = false;
  for (int32_t zone = 0; zone < world->num_zones; ++zone) {
    bool seen = false;
    each_subzone(world, zone, [&](const ZN_3D_SUBZONE& s) {
      if (!zn_3d_in_subzone(&s, centre, radius)) return false;
      in_some = true;
      return seen = marked(zone);
    });
    if (seen) return 1;
  }
  // A sphere outside every subzone is not hidden by them.
  return in_some ? 0 : 1;
}

int32_t zn_3d_world_node_visible(ZN_3D_WORLD* world, ZN_3D_NODE* node) {
  if (node == nullptr) return 1;
  // Without a model the sphere shrinks to the node's position.
  const float radius = node->model != nullptr ? node->model->header.sphere[3] : 0.0f;
  return zn_3d_world_sphere_visible(world, node->position, radius);
}

// Stores in each reference of the model the zone that holds the centre of its sphere. Only the
// reference's matrix is applied, not a node's transform, so the zones are right for a model whose
// coordinates are world coordinates.
void zn_3d_world_compute_reference_zones(ZN_3D_WORLD* world, GEN_ZO2_MODEL* model) {
  if (world == nullptr || model == nullptr || model->references == nullptr) return;
  for (int32_t i = 0; i < model->header.num_references; ++i) {
    GEN_ZO2_REFERENCE& reference = model->references[i];
    // Stays -1 when the indices below are out of range or no zone holds the centre.
    reference.zone = -1;
    const int32_t matrix_index = reference.matrix;
    if (!(matrix_index >= 0 && matrix_index < model->header.num_reference_matrices) || model->matrices == nullptr) {
      gen_assert_failed("matrix_index>=0 && matrix_index<model->num_reference_matrices", __FILE__, __LINE__);
      continue;
    }
    if (reference.internal_reference >= model->header.num_internal_references || model->internal_references == nullptr)
      continue;
    const float* c = model->internal_references[reference.internal_reference].sphere;
    const float* m = model->matrices[matrix_index];
    float centre[3];
    gen_math_transform_point(m, c, centre);
    reference.zone = zn_3d_world_find_zone(world, centre);
  }
}

// The pointers, counts and capacities are cleared together, so a second call frees nothing and the
// next add allocates afresh.
void zn_3d_world_free_zones(ZN_3D_WORLD* world) {
  if (world == nullptr) return;
  if (world->subzones != nullptr) GEN_FREE(world->subzones);
  if (world->portals != nullptr) GEN_FREE(world->portals);
  if (world->zones != nullptr) GEN_FREE(world->zones);
  if (world->fourth != nullptr) GEN_FREE(world->fourth);
  world->subzones = nullptr;
  world->portals = nullptr;
  world->zones = nullptr;
  world->fourth = nullptr;
  world->num_zones = world->num_subzones = world->num_portals = world->num_fourth = 0;
  world->max_zones = world->max_subzones = world->max_portals = world->max_fourth = 0;
}

int32_t zn_3d_zone_visible(int32_t zone) { return marked(zone) ? 1 : 0; }

// Builds one plane through the eye and each edge of the portal and stores them at this depth. The
// portal's own plane is not among them, so things between the eye and the portal can pass too.
void zn_3d_compute_portal_frustum(const ZN_3D_PORTAL* portal, int32_t depth, const float* eye) {
  if (depth < 0 || depth >= ZN_3D_PORTAL_MAX_DEPTH) {
    gen_error("zn_3d_compute_portal_frustum : too much depth");
    return;
  }
  PortalFrustum& f = portal_frusta[depth];
  // Reset first, so that a portal that is no polygon leaves an entry that rejects nothing.
  f.num_planes = 0;
  if (portal == nullptr || eye == nullptr || portal->num_vertices < 3) return;
  float plane[4];
  gen_math_plane_from_points(portal->vertices[0], portal->vertices[1], portal->vertices[2], plane);
  // The sign tells from which side the eye looks at the portal. Swapping a and b below flips a
  // plane, which keeps the planes facing inwards from either side.
  const float s = gen_math_distance_point_plane(eye, plane);
  const int32_t n = portal->num_vertices < ZN_3D_PORTAL_MAX_VERTICES ? portal->num_vertices : ZN_3D_PORTAL_MAX_VERTICES;
  // The planes face the inside of the pyramid from the eye through the portal.
  for (int32_t i = 0; i < n; ++i) {
    const float* a = portal->vertices[i];
    // The last edge closes the outline: with four vertices, i = 3 joins vertex 3 to vertex 0.
    const float* b = portal->vertices[(i + 1) % n];
    if (s <= 0.0f)
      gen_math_plane_from_points(a, b, eye, f.planes[f.num_planes++]);
    else
      gen_math_plane_from_points(b, a, eye, f.planes[f.num_planes++]);
  }
}

// Rejects a portal only when all of it lies behind one single plane. One that is outside near a
// corner, but behind no plane as a whole, still counts as visible, so the test may show too much
// but does not lose a portal in view.
int32_t zn_3d_portal_visible(const ZN_3D_PORTAL* portal, int32_t depth) {
  // Fewer than three vertices make no polygon to look through.
  if (portal == nullptr || portal->num_vertices < 3) return 0;
  for (int32_t d = 0; d < stored_depths(depth); ++d)
    for (int32_t p = 0; p < portal_frusta[d].num_planes; ++p)
      if (all_behind(portal, portal_frusta[d].planes[p])) return 0;
  // The vertices are in world coordinates, so gen_frustum must hold the camera's view without a
  // node's transform.
  for (int32_t p = 0; p < 6; ++p)
    if (all_behind(portal, gen_frustum[p])) return 0;
  return 1;
}

// Tests the portal planes only, not the camera's own frustum; a point exactly on a plane is
// inside.
int32_t zn_3d_point_in_portal_frusta(const float* point, int32_t depth) {
  if (point == nullptr) return 0;
  for (int32_t d = 0; d < stored_depths(depth); ++d)
    for (int32_t p = 0; p < portal_frusta[d].num_planes; ++p)
      if (gen_math_distance_point_plane(point, portal_frusta[d].planes[p]) < 0.0f) return 0;
  return 1;
}

// Marks the zone, then goes through each visible portal into the zone behind it. A zone can be
// entered again along another path, because a different portal may open a view of further zones.
void zn_3d_world_visit_zone(ZN_3D_WORLD* world, const float* eye, int32_t zone, int32_t depth) {
  if (world == nullptr || depth < 0 || depth >= ZN_3D_PORTAL_MAX_DEPTH || zone < 0 || zone >= world->num_zones) return;
  mark(zone, 1);
  visit_list[depth] = zone;
  const ZN_3D_ZONE& z = world->zones[zone];
  int32_t index = z.first_portal;
  for (int32_t n = 0; n < z.num_portals && index >= 0 && index < world->num_portals; ++n) {
    const ZN_3D_PORTAL& portal = world->portals[index];
    // Moved on here because the skips below go straight to the next turn of the loop.
    index = portal.next;
    // Tests the frusta of the shallower depths only, so it has to come before this portal's own
    // frustum is stored at `depth`. The recursive call then tests that one as well.
    if (!zn_3d_portal_visible(&portal, depth)) continue;
    zn_3d_compute_portal_frustum(&portal, depth, eye);
    int32_t other;
    if (portal.zone1 == zone) {
      other = portal.zone2;
    } else if (portal.zone2 == zone) {
      other = portal.zone1;
    } else {
      gen_error("portal doesnt communicate with the current zone");
      return;
    }
    bool on_path = false;
    // On the path 0, 2, 5 a portal from 5 back to 2 is skipped while one to 7 is followed. Without
    // this, two zones with a portal between them would send the walk back and forth down to the
    // depth limit.
    for (int32_t d = 0; d < depth; ++d) on_path = on_path || visit_list[d] == other;
    if (on_path) continue;
    // The frusta end at the last depth: a deeper zone would be seen through no stored frustum.
    if (depth + 1 >= ZN_3D_PORTAL_MAX_DEPTH) {
      gen_error("zn_3d_compute_portal_frustum : too much depth");
      continue;
    }
    zn_3d_world_visit_zone(world, eye, other, depth + 1);
  }
}

// Set the world's camera and update the frustum before this call: the point picks the starting
// zone, while the portal planes are built from the camera's position.
void zn_3d_world_create_visibility_list(ZN_3D_WORLD* world, const float* point) {
  if (world == nullptr || point == nullptr) return;
  // The marks of the last visit stay in place when the world has too many zones.
  if (world->num_zones >= ZN_3D_MAX_VISIBLE_ZONES) {
    gen_error("zn_3d_world_create_visibility_list: too many zones for visibility list");
    return;
  }
  const int32_t zone = zn_3d_world_find_zone(world, point);
  if (zone < 0) {
    // From outside the zones there is no portal to start from, so every zone is marked visible.
    for (int32_t i = 0; i < world->num_zones; ++i) mark(i, 1);
    return;
  }
  // The visit only sets marks, so those of the last one must be cleared first.
  std::memset(zone_marks, 0, sizeof zone_marks);
  zn_3d_world_visit_zone(world, world->camera.position, zone, 0);
}

// Draws in plain colour whatever the current state is, and restores the four switches it touches.
// The current colour is not restored but left white. Must not be called between glBegin and glEnd.
void zn_3d_draw_line(const float* from, const float* to, float red, float green, float blue) {
  if (from == nullptr || to == nullptr) return;
  const GLenum states[4] = {GL_TEXTURE_2D, GL_LIGHTING, GL_BLEND, GL_COLOR_MATERIAL};
  GLboolean was[4];
  for (int i = 0; i < 4; ++i) was[i] = glIsEnabled(states[i]);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(red, green, blue);
  glBegin(GL_LINES);
  glVertex3f(from[0], from[1], from[2]);
  glVertex3f(to[0], to[1], to[2]);
  glEnd();
  for (int i = 0; i < 4; ++i) (was[i] ? glEnable : glDisable)(states[i]);
  glColor3f(1.0f, 1.0f, 1.0f);
}

void zn_3d_subzone_draw(const ZN_3D_SUBZONE* subzone, const float* color) {
  if (subzone == nullptr || color == nullptr) return;
  for (int32_t t = 0; t < subzone->num_triangles && t < ZN_3D_SUBZONE_MAX_TRIANGLES; ++t)
    for (int k = 0; k < 3; ++k)
      zn_3d_draw_line(subzone->triangles[t][k], subzone->triangles[t][(k + 1) % 3], color[0], color[1], color[2]);
}

void zn_3d_portal_draw(const ZN_3D_PORTAL* portal, const float* color) {
  if (portal == nullptr || color == nullptr) return;
  const int32_t n = portal->num_vertices < ZN_3D_PORTAL_MAX_VERTICES ? portal->num_vertices : ZN_3D_PORTAL_MAX_VERTICES;
  for (int32_t i = 0; i < n; ++i)
    zn_3d_draw_line(portal->vertices[i], portal->vertices[(i + 1) % n], color[0], color[1], color[2]);
}

// Draws marked zones in white, the others in red and portals in green. A portal added to both of
// its zones is drawn twice, once from each chain.
void zn_3d_world_draw_zones(ZN_3D_WORLD* world) {
  if (world == nullptr) return;
  const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0}, green[3] = {0, 1, 0};
  for (int32_t zone = 0; zone < world->num_zones; ++zone) {
    const float* color = marked(zone) ? white : red;
    each_subzone(world, zone, [&](const ZN_3D_SUBZONE& s) {
      zn_3d_subzone_draw(&s, color);
      // Returning false keeps the walk going through all the subzones.
      return false;
    });
    const ZN_3D_ZONE& z = world->zones[zone];
    int32_t index = z.first_portal;
    // Bounded by the zone's count as well as the links, so a chain that loops still ends.
    for (int32_t n = 0; n < z.num_portals && index >= 0 && index < world->num_portals; ++n) {
      zn_3d_portal_draw(&world->portals[index], green);
      index = world->portals[index].next;
    }
  }
}
