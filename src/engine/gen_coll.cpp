// Collision queries: spheres, rays, thick rays and boxes against the triangles of a collision map.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "gen_coll.h"
#include "gen_info.h"
#include "gen_math.h"
#include "gen_zbo.h"
#include "gen_zo2.h"

namespace {

enum Kind { SPHERE = 1, RAY = 2, THICK_RAY = 3, BOX = 4 };

// One query runs at a time: the public functions fill this shared record and the tests read it.
// Each kind writes just the fields it needs, so the others keep older values; d (a unit vector),
// minus_d and length come from set_up_ray, model and map from gen_coll_with_zo2.
struct Query {
  Kind kind = SPHERE;
  float a[3] = {};  // sphere centre, ray start, box minimum
  float b[3] = {};  // ray end, box maximum
  float radius = 0;
  float d[3] = {};
  float minus_d[3] = {};
  float length = 0;
  GEN_ZO2_MODEL* model = nullptr;
  GEN_COLL_MAP* map = nullptr;
};

// flags and type_mask hold until they are set again. The variables below them are overwritten by
// each query, so two queries must not overlap in time.
uint32_t flags = 0;
uint8_t type_mask = 0xFF;
Query query;
uint8_t current_type = 0;
// Null makes the sphere and box tests work out the plane themselves; the ray test does so in
// either case.
const float* current_plane = nullptr;
// Starting a query clears hit alone, so the other fields mean something only while hit is 1.
GEN_COLL_INFO info{};
GEN_COLL_LIST_ENTRY list[GEN_COLL_MAX_LIST];
int32_t list_count = 0;

void copy3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

// x values 2, 5 and 3 with grow 1 give 1 to 6. Growing by a thick ray's radius lets its centre
// line be tested as a plain segment.
void triangle_box(const float* v, float* min, float* max, float grow) {
  for (int k = 0; k < 3; ++k) {
    min[k] = std::fmin(v[k], std::fmin(v[3 + k], v[6 + k])) - grow;
    max[k] = std::fmax(v[k], std::fmax(v[3 + k], v[6 + k])) + grow;
  }
}

// Touching counts as overlap: 0 to 1 and 1 to 2 meet on that axis.
bool boxes_overlap(const float* min_a, const float* max_a, const float* min_b, const float* max_b) {
  for (int k = 0; k < 3; ++k)
    if (min_a[k] > max_b[k] || max_a[k] < min_b[k]) return false;
  return true;
}

bool inside_triangle(const float* point, const float* vertices, const float* normal) {
  GEN_POLYGON polygon;
  polygon.num_vertices = 3;
  polygon.vertices = reinterpret_cast<float(*)[3]>(const_cast<float*>(vertices));
  return gen_point_in_3d_polygon(point, &polygon, gen_math_dominant_axis(normal));
}

// Writes the hit into the record when it is the first or the nearest, lists it when asked;
// true when the search is to stop.
bool record_hit(float distance, const float* normal, const float* point, const float* plane, const float* vertices,
                const char* list_message, bool always) {
  // The box test sets always because its distances are all 0 and none would be less than the
  // recorded one; it keeps the last triangle found.
  if (always || !info.hit || distance < info.distance) {
    info.hit = 1;
    info.distance = distance;
    copy3(info.normal, normal);
    if (point) copy3(info.point, point);
    info.triangle_type = current_type;
  }
  // Listing overrides the early stop. The search goes on even when the list is full, so info can
  // still take a nearer hit.
  if (flags & GEN_COLL_LIST) {
    if (list_count < GEN_COLL_MAX_LIST) {
      GEN_COLL_LIST_ENTRY& e = list[list_count++];
      std::memset(&e, 0, sizeof e);
      std::memcpy(e.vertices, vertices, sizeof e.vertices);
      std::memcpy(e.plane, plane, sizeof e.plane);
      e.distance = distance;
    } else {
      gen_error("%s", list_message);
    }
    return false;
  }
  // Without GEN_COLL_NEAREST the first hit stops the search; with it the comparison above keeps
  // the smallest distance.
  return !(flags & GEN_COLL_NEAREST);
}

// A hit already recorded at this distance or nearer makes a later one of the thick ray pointless.
bool nearer_recorded(float distance) { return info.hit && info.distance <= distance; }

// Rejects by box, then by plane. If the centre's projection falls inside the triangle, the plane
// distance is the hit distance; otherwise the sphere may still reach an edge or corner, which the
// segment loop finds.
bool gen_coll_sphere_face(const float* z, float r, const float* v) {
  float min[3], max[3];
  triangle_box(v, min, max, 0);
  const float smin[3] = {z[0] - r, z[1] - r, z[2] - r};
  const float smax[3] = {z[0] + r, z[1] + r, z[2] + r};
  if (!boxes_overlap(smin, smax, min, max)) return false;
  float computed[4];
  const float* p = current_plane;
  if (p == nullptr) {
    gen_math_plane_from_points(v, v + 3, v + 6, computed);
    p = computed;
  }
  const float d = gen_math_distance_point_plane(z, p);
  // With r = 2 a plane distance of 1.5 passes, 0 and -1 pass only with GEN_COLL_BACK_FACES, and 2
  // itself fails.
  const float lower = (flags & GEN_COLL_BACK_FACES) ? -r : 0.0f;
  if (!(lower < d && d < r)) return false;
  const char* message = "gen_coll_sphere_face: collision list is way too big";
  const float q[3] = {z[0] - p[0] * d, z[1] - p[1] * d, z[2] - p[2] * d};
  if (inside_triangle(q, v, p)) return record_hit(d, p, q, p, v, message, false);
  const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& e : edges) {
    float k[3];
    int32_t inside = 0;
    const float s = gen_math_distance_point_segment_squared(z, v + 3 * e[0], v + 3 * e[1], k, &inside);
    if (s < r * r) {
      // For s = 9 the recorded distance is 3, or 9 itself when GEN_COLL_NO_SQUARED_DIST is set.
      const float distance = (flags & GEN_COLL_NO_SQUARED_DIST) ? s : std::sqrt(s);
      if (record_hit(distance, p, k, p, v, message, false)) return true;
    }
  }
  return false;
}

// A thin ray is settled by whether its plane crossing lies inside the triangle. A thick ray is a
// sphere swept along the segment, so after a miss it goes on to the closest edge, treated as a
// corner or as a line. The distance is the centre's travel, except when the sphere starts within
// its radius of the plane.
bool gen_coll_ray_face(const float* v) {
  const bool thick = query.kind == THICK_RAY;
  const float r = thick ? query.radius : 0.0f;
  float min[3], max[3];
  triangle_box(v, min, max, r);
  if (!gen_coll_segment_aabb(query.a, query.b, min, max)) return false;
  float p[4];
  gen_math_plane_from_points(v, v + 3, v + 6, p);
  const char* message = "gen_coll_ray_face: collision list is way too big";
  float q[3];
  float t = 0;
  const float da = gen_math_distance_point_plane(query.a, p);
  float start[3], end[3];
  copy3(start, query.a);
  copy3(end, query.b);
  // The sphere already cuts the plane at its start, so there is no travel to work out: the start's
  // projection is the contact and its signed plane distance is the hit distance.
  if (thick && -r < da && da < r) {
    for (int k = 0; k < 3; ++k) q[k] = query.a[k] - p[k] * da;
    t = da;
  } else {
    if (thick)
      for (int k = 0; k < 3; ++k) {
        // Follow the point of the sphere that faces the plane, not its centre. With r = 1, a start
        // 5 above and an end 5 below become 4 above and 6 below: the crossing is at 0.4 of a
        // length of 10, and after 4 units the centre is 1 above the plane.
        start[k] -= p[k] * r;
        end[k] -= p[k] * r;
      }
    float f = 0;
    if (!gen_coll_segment_plane(start, end, p, &f)) return false;
    if (f < 0 || f > 1) gen_error("gen_coll_ray_face: dist %f???", f);
    t = f * query.length;
    for (int k = 0; k < 3; ++k) q[k] = start[k] + query.d[k] * t;
  }
  if (inside_triangle(q, v, p)) return record_hit(t, p, q, p, v, message, false);
  if (!thick) return false;

  // The plane contact missed the triangle, so the edge closest to that contact becomes the
  // candidate.
  const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  int best = 0;
  float best_s = 0, best_k[3] = {};
  int32_t best_inside = 0;
  for (int i = 0; i < 3; ++i) {
    float k[3];
    int32_t inside = 0;
    const float s = gen_math_distance_point_segment_squared(q, v + 3 * edges[i][0], v + 3 * edges[i][1], k, &inside);
    if (i == 0 || s < best_s) {
      best = i;
      best_s = s;
      copy3(best_k, k);
      best_inside = inside;
    }
  }
  const float* a = v + 3 * edges[best][0];
  const float* b = v + 3 * edges[best][1];
  if (!best_inside) {
    float u = 0;
    // Instead of moving the sphere to the corner, send a ray from the corner back to the sphere at
    // its start. With the corner 10 ahead and r = 1, u is 9. A contact at or past the full length
    // is no hit.
    if (!gen_coll_ray_sphere(best_k, query.minus_d, query.a, r, &u) || u >= query.length) return false;
    if (nearer_recorded(u)) return false;
    return record_hit(u, p, best_k, p, v, message, false);
  }
  const float edge[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float c[3];
  // c is the normal of the plane that holds the edge and runs along the ray, so the start's offset
  // e from it stays the same during the sweep. Beyond r the sphere passes the edge's line by.
  gen_math_cross_product(query.d, edge, c);
  gen_math_normalize(c);
  float e_plane[4];
  gen_math_plane_from_point_normal(b, c, e_plane);
  const float e = gen_math_distance_point_plane(query.a, e_plane);
  if (std::fabs(e) > r) return false;
  const float q2[3] = {query.a[0] - c[0] * e, query.a[1] - c[1] * e, query.a[2] - c[2] * e};
  float k2[3];
  int32_t inside = 0;
  gen_math_closest_point_on_segment(q2, a, b, k2, &inside);
  if (!inside) return false;
  float w[3] = {q2[0] - k2[0], q2[1] - k2[1], q2[2] - k2[2]};
  gen_math_normalize(w);
  float s = 0;
  // x is the point of the sphere's surface, seen from k2 towards q2, that can touch the edge.
  if (!gen_coll_ray_sphere(k2, w, query.a, r, &s)) return false;
  const float x[3] = {k2[0] + w[0] * s, k2[1] + w[1] * s, k2[2] + w[2] * s};
  float n2[3] = {query.a[0] - x[0], query.a[1] - x[1], query.a[2] - x[2]};
  gen_math_normalize(n2);
  // The plane through k2 with the sphere's normal at x contains the edge, so the travel of x until
  // it crosses this plane is the distance to the contact.
  float f_plane[4];
  gen_math_plane_from_point_normal(k2, n2, f_plane);
  const float x_end[3] = {x[0] + query.d[0] * query.length, x[1] + query.d[1] * query.length,
                          x[2] + query.d[2] * query.length};
  float f = 0;
  if (!gen_coll_segment_plane(x, x_end, f_plane, &f)) return false;
  const float distance = f * query.length;
  const float point[3] = {x[0] + query.d[0] * distance, x[1] + query.d[1] * distance, x[2] + query.d[2] * distance};
  if (nearer_recorded(distance)) return false;
  return record_hit(distance, p, point, f_plane, v, message, false);
}

// Compares boxes only: a slanted triangle counts as soon as its bounding box meets the query's. No
// contact point is worked out, so info.point keeps its old value.
bool gen_coll_aabb_face(const float* v) {
  float min[3], max[3];
  triangle_box(v, min, max, 0);
  if (!boxes_overlap(query.a, query.b, min, max)) return false;
  float computed[4];
  const float* p = current_plane;
  if (p == nullptr) {
    gen_math_plane_from_points(v, v + 3, v + 6, computed);
    p = computed;
  }
  return record_hit(0.0f, p, nullptr, p, v, "gen_coll_aabb_face: collision list is way too big", true);
}

// The thick ray widens the node's box just as gen_coll_ray_face widens the triangle's, so a node
// is not dropped while one of its triangles is within the radius.
bool node_box_passes(const GEN_COLL_MAP_NODE& node) {
  switch (query.kind) {
    case SPHERE:
      for (int k = 0; k < 3; ++k)
        if (query.a[k] - query.radius > node.max[k] || query.a[k] + query.radius < node.min[k]) return false;
      return true;
    case RAY:
      return gen_coll_segment_aabb(query.a, query.b, node.min, node.max);
    case THICK_RAY: {
      const float r = query.radius;
      const float min[3] = {node.min[0] - r, node.min[1] - r, node.min[2] - r};
      const float max[3] = {node.max[0] + r, node.max[1] + r, node.max[2] + r};
      return gen_coll_segment_aabb(query.a, query.b, min, max);
    }
    case BOX:
      return boxes_overlap(query.a, query.b, node.min, node.max);
  }
  return false;
}

bool face_test(const float* v) {
  switch (query.kind) {
    case SPHERE:
      return gen_coll_sphere_face(query.a, query.radius, v);
    case RAY:
    case THICK_RAY:
      return gen_coll_ray_face(v);
    case BOX:
      return gen_coll_aabb_face(v);
  }
  return false;
}

// Caches the triangle's vertices in query order and its plane on first use.
bool triangle_prepare(GEN_COLL_TRIANGLE& t) {
  // The cached copy stays in the map between queries and shows the model as it stood at first use.
  if (t.cached) {
    current_plane = t.plane;
    return true;
  }
  GEN_ZO2_MODEL* model = query.model;
  if (t.reference >= model->header.num_references ||
      model->references[t.reference].matrix >= model->header.num_reference_matrices) {
    gen_assert_failed("matrix_index>=0 && matrix_index<gen_coll_zo2_model->num_reference_matrices", __FILE__,
                      __LINE__);
    return false;
  }
  float file_order[9];
  gen_zo2_coll_triangle_vertices(model, &t, file_order);
  // Bit 0 of the reference's properties keeps the file order; without it the second and third
  // vertices change places, which turns the normal to the other side.
  const bool keep = model->references[t.reference].properties & 1;
  copy3(t.vertices, file_order);
  copy3(t.vertices + 3, file_order + (keep ? 3 : 6));
  copy3(t.vertices + 6, file_order + (keep ? 6 : 3));
  gen_math_plane_from_points(t.vertices, t.vertices + 3, t.vertices + 6, t.plane);
  t.face_count = 3;
  // This points into the triangle itself, so a cached triangle must not be moved in memory without
  // setting it again.
  t.face_vertices = t.vertices;
  t.cached = 1;
  // Drops the previous triangle's plane; the sphere and box tests then derive this one's from the
  // same vertices.
  current_plane = nullptr;
  return true;
}

// Walks depth first. The children's results are not used: a stop ends the loop of one leaf, other
// leaves are still visited, and for spheres and rays a later hit replaces the record only if it is
// nearer.
bool gen_coll_with_zo2_node(int32_t number) {
  const GEN_COLL_MAP* map = query.map;
  if (number < 0 || number >= map->num_nodes) return false;
  GEN_COLL_MAP_NODE& node = map->nodes[number];
  if (!node_box_passes(node)) return false;
  // A node with a child counts as an inner node, and triangles of its own are not tested.
  if (node.child[0] || node.child[1]) {
    // Children come after their parent, so the walk always ends.
    if (node.child[0] > number) gen_coll_with_zo2_node(node.child[0]);
    if (node.child[1] > number) gen_coll_with_zo2_node(node.child[1]);
    return false;
  }
  for (uint32_t i = 0; i < node.num_triangles; ++i) {
    GEN_COLL_TRIANGLE& t = node.triangles[i];
    // A triangle of type 0 shares no bit with any mask and is passed over.
    if (!(t.type & type_mask)) continue;
    current_type = t.type;
    if (!triangle_prepare(t)) continue;
    if (face_test(t.vertices)) return true;
  }
  return false;
}

// Runs the prepared query from the root, node 0. The return value is the hit flag alone; the
// details stay in info, and the listed triangles in list, for the caller to fetch before the next
// query.
uint8_t gen_coll_with_zo2(GEN_ZO2_MODEL* model, GEN_COLL_MAP* map) {
  list_count = 0;
  if (model == nullptr) return gen_assert_failed("gen_coll_zo2_model!=NULL", __FILE__, __LINE__), 0;
  if (!model->in_use) return gen_assert_failed("gen_coll_zo2_model->in_use", __FILE__, __LINE__), 0;
  info.hit = 0;
  // A map that was never made has nothing to hit.
  if (map == nullptr || !map->inited || map->nodes == nullptr || map->num_nodes < 1) return 0;
  query.model = model;
  query.map = map;
  gen_coll_with_zo2_node(0);
  return info.hit;
}

// Coinciding ends are refused because the division by length would give no direction. A radius of
// exactly 0 selects the thin ray. From (0, 0, 0) to (3, 0, 4) length is 5 and d is (0.6, 0, 0.8).
bool set_up_ray(const float* start, const float* end, float radius) {
  if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
    gen_error("gen_coll_ray_zbo: start and end points are the same");
    return false;
  }
  query.kind = radius == 0 ? RAY : THICK_RAY;
  query.radius = radius;
  copy3(query.a, start);
  copy3(query.b, end);
  float delta[3];
  for (int k = 0; k < 3; ++k) delta[k] = end[k] - start[k];
  query.length = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
  for (int k = 0; k < 3; ++k) {
    query.d[k] = delta[k] / query.length;
    query.minus_d[k] = -query.d[k];
  }
  return true;
}

// One indexed face group over its material group's encoded vertices; true stops the query.
bool gen_coll_with_face_group(const GEN_ZBO_FACE_GROUP& face, const GEN_ZBO_MATERIAL_GROUP& group, int32_t stride) {
  if (face.properties & GEN_ZBO_STRIP) {
    gen_error("gen_coll_with_face_group: triangle strips not supported yet");
    return false;
  }
  if (!(face.properties & GEN_ZBO_INDEXED)) {
    gen_error("gen_coll_with_face_group: only indexed vertices supported");
    return false;
  }
  // Three indices a triangle, taken first, third, second: the side a collision map's triangle faces
  // by default.
  for (uint32_t t = 0; t + 2 < face.num_indices; t += 3) {
    // Indices after the last full triple are ignored: 7 indices make two triangles.
    const uint16_t order[3] = {face.indices[t], face.indices[t + 2], face.indices[t + 1]};
    float v[9];
    bool inside = true;
    for (int j = 0; j < 3; ++j) {
      // An index past the group's vertices (a damaged file) drops its triangle, not the query.
      if (order[j] >= group.num_encoded_vertices) {
        inside = false;
        break;
      }
      copy3(v + 3 * j, group.encoded_vertices + static_cast<size_t>(order[j]) * stride);
    }
    if (inside && face_test(v)) return true;
  }
  return false;
}

// True stops the query. Skinned groups have no encoded vertices and are passed over.
bool gen_coll_with_zbo_material_group(const GEN_ZBO_MATERIAL_GROUP& group) {
  if (group.encoded_vertices == nullptr || group.num_encoded_vertices == 0) return false;
  // Bytes to floats: a 32-byte vertex gives a stride of 8.
  const int32_t stride = gen_mgr_vertex_size(&group) / 4;
  for (uint32_t f = 0; f < group.num_face_groups; ++f)
    if (gen_coll_with_face_group(group.face_groups[f], group, stride)) return true;
  return false;
}

// Frame 0's leaves in array order; a stop from any triangle ends the whole query.
uint8_t gen_coll_with_zbo(GEN_ZBO_MODEL* model) {
  list_count = 0;
  info.hit = 0;
  if (model == nullptr || !model->in_use || model->frames == nullptr || model->num_frames == 0) return 0;
  const GEN_ZBO_FRAME& frame = model->frames[0];
  // A plane left from a ZO2 query would otherwise be used for the wrong triangle.
  current_plane = nullptr;
  current_type = 0;  // ZBO triangles carry no type
  for (uint32_t i = 0; i < frame.num_nodes; ++i) {
    const GEN_ZBO_NODE& node = frame.nodes[i];
    if (node.flags != 0) continue;
    // A stand-alone node carries the box to node_box_passes, which reads min and max alone.
    GEN_COLL_MAP_NODE box{};
    std::memcpy(box.min, node.box_min, sizeof box.min);
    std::memcpy(box.max, node.box_max, sizeof box.max);
    if (!node_box_passes(box)) continue;
    for (uint32_t k = 0; k < node.num_indices; ++k) {
      if (node.indices[k] >= frame.num_space_groups) continue;
      const GEN_ZBO_SPACE_GROUP& space = frame.space_groups[node.indices[k]];
      for (uint32_t g = 0; g < space.num_material_groups; ++g)
        if (gen_coll_with_zbo_material_group(space.material_groups[g])) return info.hit;
    }
  }
  return info.hit;
}

}  // namespace

uint8_t gen_coll_sphere_zbo(float x, float y, float z, float radius, GEN_ZBO_MODEL* model) {
  query.kind = SPHERE;
  query.a[0] = x;
  query.a[1] = y;
  query.a[2] = z;
  query.radius = radius;
  return gen_coll_with_zbo(model);
}

uint8_t gen_coll_ray_zbo(const float* start, const float* end, float radius, GEN_ZBO_MODEL* model) {
  if (!set_up_ray(start, end, radius)) return 0;
  return gen_coll_with_zbo(model);
}

void gen_coll_set_flags(uint32_t value) { flags = value; }
uint32_t gen_coll_get_flags() { return flags; }
void gen_coll_set_type_mask(uint8_t mask) { type_mask = mask; }
uint8_t gen_coll_get_type_mask() { return type_mask; }

void gen_coll_get_last_info(GEN_COLL_INFO* out) {
  if (out == nullptr) {
    gen_error("gen_coll_get_last_info: NULL pointer");
    return;
  }
  *out = info;
}

// Entries are in the order the search met them, not by distance, and are collected only while
// GEN_COLL_LIST is set.
int32_t gen_coll_get_list(GEN_COLL_LIST_ENTRY* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  const int32_t count = list_count < capacity ? list_count : capacity;
  std::memcpy(out, list, sizeof(GEN_COLL_LIST_ENTRY) * count);
  return count;
}

uint8_t gen_coll_sphere_zo2(float x, float y, float z, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map) {
  query.kind = SPHERE;
  query.a[0] = x;
  query.a[1] = y;
  query.a[2] = z;
  query.radius = radius;
  return gen_coll_with_zo2(model, map);
}

uint8_t gen_coll_ray_zo2(const float* start, const float* end, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map) {
  if (!set_up_ray(start, end, radius)) return 0;
  if (flags & GEN_COLL_NO_SQUARED_DIST) gen_error("gen_coll_ray_zo2: GEN_COLL_NO_SQUARED_DIST not implemented yet");
  return gen_coll_with_zo2(model, map);
}

uint8_t gen_coll_aabb_zo2(const float* min, const float* max, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map) {
  query.kind = BOX;
  copy3(query.a, min);
  copy3(query.b, max);
  if (flags & GEN_COLL_NO_SQUARED_DIST) gen_error("gen_coll_aabb_zo2: GEN_COLL_NO_SQUARED_DIST not implemented yet");
  return gen_coll_with_zo2(model, map);
}

// d must have length 1. b is the centre's distance along the ray, m its squared distance from the
// line, q half the chord. Origin 0, direction z, centre (0, 3, 10) and r = 5 give b = 10, c = 109,
// m = 9, q = 4, so the ray enters at 6. An origin inside the sphere yields the exit instead.
bool gen_coll_ray_sphere(const float* o, const float* d, const float* s, float r, float* distance) {
  const float v[3] = {s[0] - o[0], s[1] - o[1], s[2] - o[2]};
  const float b = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
  const float c = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const float r2 = r * r;
  if (b < 0 && c > r2) return false;
  const float m = c - b * b;
  if (m > r2) return false;
  const float q = std::sqrt(r2 - m);
  *distance = c <= r2 ? b + q : b - q;
  return true;
}

// The fraction runs from 0 at p0 to 1 at p1: distances 3 and -1 give 0.75. An end on the plane
// counts as a crossing if the other end is off it. A start behind the plane is accepted only under
// the shared GEN_COLL_BACK_FACES flag, even in a direct call.
bool gen_coll_segment_plane(const float* p0, const float* p1, const float* plane, float* fraction) {
  const float d0 = gen_math_distance_point_plane(p0, plane);
  const float d1 = gen_math_distance_point_plane(p1, plane);
  if (d0 < 0 && !(flags & GEN_COLL_BACK_FACES)) return false;
  if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0)) return false;
  // A segment lying in the plane crosses it nowhere in particular.
  if (d0 == d1) return false;
  *fraction = d0 / (d0 - d1);
  return true;
}

// Goes from cheap to costly: both ends beyond one face, an end inside the box, then the crossing
// with each face.
bool gen_coll_segment_aabb(const float* p0, const float* p1, const float* min, const float* max) {
  for (int k = 0; k < 3; ++k) {
    if (p0[k] < min[k] && p1[k] < min[k]) return false;
    if (p0[k] > max[k] && p1[k] > max[k]) return false;
  }
  auto inside = [&](const float* p) {
    for (int k = 0; k < 3; ++k)
      if (p[k] < min[k] || p[k] > max[k]) return false;
    return true;
  };
  if (inside(p0) || inside(p1)) return true;
  for (int k = 0; k < 3; ++k) {
    // A segment parallel to these two faces cannot cross them, and the division would be by zero.
    if (p0[k] == p1[k]) continue;
    const float inverse = 1.0f / (p1[k] - p0[k]);
    for (float face : {min[k], max[k]}) {
      if (!((p0[k] < face && face < p1[k]) || (p1[k] < face && face < p0[k]))) continue;
      // For a box from 0 to 1 and x going from -1 to 3, face 0 is met at t = 0.25; the other two
      // coordinates there must lie within the box.
      const float t = (face - p0[k]) * inverse;
      bool within = true;
      for (int j = 0; j < 3; ++j) {
        if (j == k) continue;
        const float c = p0[j] + (p1[j] - p0[j]) * t;
        if (c < min[j] || c > max[j]) within = false;
      }
      if (within) return true;
    }
  }
  return false;
}
