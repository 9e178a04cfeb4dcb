// Spline trails: reading a trail file into a tree of curves, riding and freeing it, and the angle
// helpers that cameras and scripted objects turn with.
#include "kq_spline.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gen_info.h"
#include "gen_zn_zone.h"
#include "kq_mem.h"
#include "zn_io.h"
#include "zn_io_ini.h"

namespace {

// Alternates the green of the debug drawing from segment to segment, across calls too.
uint8_t draw_toggle = 0;

// Counts from the file become allocation sizes; keys are numbered in four digits.
constexpr int32_t MAX_COUNT = 9999;

// Depth-first search for the curve whose end point, p[2], carries the id. If two curves end at the
// same point, the first one met in child order wins. visited marks the nodes on the current path,
// so a child link leading back up cannot recurse forever.
KQ_SPLINE_NODE* find_walk(KQ_SPLINE_NODE* node, int32_t id) {
  if (node->curve && node->curve->p[2].id == id) return node;
  node->visited = 1;
  KQ_SPLINE_NODE* found = nullptr;
  for (int32_t i = 0; i < node->child_count && !found; ++i) {
    KQ_SPLINE_NODE* child = node->children[i];
    if (child && !child->visited) found = find_walk(child, id);
  }
  // Taken off on the way back whether or not the id was found. A mark left set would make later
  // searches, drawing and freeing pass over this subtree.
  node->visited = 0;
  return found;
}

// Copies the three points, so the curve does not depend on the caller's array; the loader frees
// its points once the curves are made.
KQ_SPLINE_CURVE* curve_make(const KQ_SPLINE_POINT* p0, const KQ_SPLINE_POINT* p1, const KQ_SPLINE_POINT* p2,
                            bool ids) {
  auto* curve = static_cast<KQ_SPLINE_CURVE*>(KQ_CALLOC(1, sizeof(KQ_SPLINE_CURVE)));
  if (!curve) return nullptr;
  const KQ_SPLINE_POINT* points[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) {
    curve->p[i].x = points[i]->x;
    curve->p[i].y = points[i]->y;
    curve->p[i].z = points[i]->z;
    curve->p[i].id = ids ? points[i]->id : 0;
  }
  curve->valid = 1;
  return curve;
}

// A count outside 0..MAX_COUNT becomes 0 instead of being clamped: 12000 loads nothing, not the
// first 9999.
int32_t count_read(const char* section, const char* key, const char* file) {
  int32_t n = 0;
  zn_io_ini_get_int(section, key, &n, file);
  return n < 0 || n > MAX_COUNT ? 0 : n;
}

}  // namespace

// Writes just the components chosen by the mask, each to its fixed slot; the other slots of out
// keep their old values.
void kq_spline_curve_eval(float* out, const KQ_SPLINE_CURVE* curve, float t, uint32_t mask) {
  if (!out || !curve) return;
  if (mask == 0) mask = KQ_SPLINE_X | KQ_SPLINE_Y | KQ_SPLINE_Z;
  const float t2 = t * t;
  const KQ_SPLINE_POINT& a = curve->p[0];
  const KQ_SPLINE_POINT& b = curve->p[1];
  const KQ_SPLINE_POINT& c = curve->p[2];
  auto eval = [&](float p0, float p1, float p2) {
    // This quadratic meets p0 at t = 0, p1 at t = 0.5 and p2 at t = 1. For the values 0, 3 and 4,
    // t = 0.5 gives 0 + 8 * 0.5 - 4 * 0.25 = 3.
    return p0 + (4.0f * p1 - p2 - 3.0f * p0) * t + (2.0f * p2 + 2.0f * p0 - 4.0f * p1) * t2;
  };
  if (mask & KQ_SPLINE_X) out[0] = eval(a.x, b.x, c.x);
  if (mask & KQ_SPLINE_Y) out[1] = eval(a.y, b.y, c.y);
  if (mask & KQ_SPLINE_Z) out[2] = eval(a.z, b.z, c.z);
}

KQ_SPLINE_NODE* kq_spline_node_find(KQ_SPLINE_NODE* node, int32_t id) { return node ? find_walk(node, id) : nullptr; }

KQ_SPLINE_CURVE* kq_spline_curve_new(const KQ_SPLINE_POINT* p0, const KQ_SPLINE_POINT* p1,
                                     const KQ_SPLINE_POINT* p2) {
  return curve_make(p0, p1, p2, false);
}

KQ_SPLINE_CURVE* kq_spline_curve_new_ids(const KQ_SPLINE_POINT* p0, const KQ_SPLINE_POINT* p1,
                                         const KQ_SPLINE_POINT* p2) {
  return curve_make(p0, p1, p2, true);
}

// The node takes the curve over, and kq_spline_tree_free releases both. When null comes back, the
// curve still belongs to the caller.
KQ_SPLINE_NODE* kq_spline_node_new(KQ_SPLINE_CURVE* curve) {
  auto* node = static_cast<KQ_SPLINE_NODE*>(KQ_CALLOC(1, sizeof(KQ_SPLINE_NODE)));
  if (node) node->curve = curve;
  return node;
}

// Links one way only: child->parent is left to the caller, as kq_spline_child_add and
// kq_spline_node_insert do.
void kq_spline_child_append(KQ_SPLINE_NODE* node, KQ_SPLINE_NODE* child) {
  if (!node || !child) return;
  void* grown = KQ_REALLOC(node->children, sizeof(KQ_SPLINE_NODE*) * static_cast<size_t>(node->child_count + 1));
  if (!grown) return;
  node->children = static_cast<KQ_SPLINE_NODE**>(grown);
  node->children[node->child_count++] = child;
}

// Unlinks the first matching entry and keeps the order of the rest. The child itself is neither
// freed nor changed, so it can be hung elsewhere.
void kq_spline_child_remove(KQ_SPLINE_NODE* node, KQ_SPLINE_NODE* child) {
  if (!node || !child) return;
  int32_t at = -1;
  for (int32_t i = 0; i < node->child_count && at < 0; ++i)
    if (node->children[i] == child) at = i;
  if (at < 0) return;
  for (int32_t i = at; i + 1 < node->child_count; ++i) node->children[i] = node->children[i + 1];
  --node->child_count;
  // An empty list goes back to a null pointer, which also keeps a size of zero away from the
  // realloc below.
  if (node->child_count == 0) {
    KQ_FREE(node->children);
    node->children = nullptr;
    return;
  }
  // Failure to shrink does no harm: the larger block stays in use and child_count is already
  // lowered.
  void* shrunk = KQ_REALLOC(node->children, sizeof(KQ_SPLINE_NODE*) * static_cast<size_t>(node->child_count));
  if (shrunk) node->children = static_cast<KQ_SPLINE_NODE**>(shrunk);
}

KQ_SPLINE_NODE* kq_spline_child_add(KQ_SPLINE_NODE* parent, KQ_SPLINE_CURVE* curve) {
  KQ_SPLINE_NODE* node = kq_spline_node_new(curve);
  if (!node) return nullptr;
  node->parent = parent;
  kq_spline_child_append(parent, node);
  return node;
}

// Puts a new node between parent and child. With children A and B, inserting above A leaves the
// parent with B and the new node, and A below the new node. A null child makes this a plain add.
KQ_SPLINE_NODE* kq_spline_node_insert(KQ_SPLINE_NODE* parent, KQ_SPLINE_NODE* child, KQ_SPLINE_CURVE* curve) {
  KQ_SPLINE_NODE* node = kq_spline_child_add(parent, curve);
  if (!node) return nullptr;
  if (child) {
    kq_spline_child_remove(parent, child);
    kq_spline_child_append(node, child);
    child->parent = node;
  }
  return node;
}

// Frees the children first, then the child array, the curve and the node, and nulls the slot
// passed in. A parent's child_count is not lowered, which is why the tree walks test each child
// for null.
void kq_spline_tree_free(KQ_SPLINE_NODE** slot) {
  if (!slot || !*slot) return;
  KQ_SPLINE_NODE* node = *slot;
  gen_history("enter in free .. %d obj\n", node->child_count);
  node->visited = 1;
  for (int32_t i = 0; i < node->child_count; ++i)
    if (node->children[i] && !node->children[i]->visited) kq_spline_tree_free(&node->children[i]);
  if (node->children) KQ_FREE(node->children);
  if (node->curve) KQ_FREE(node->curve);
  KQ_FREE(node);
  *slot = nullptr;
}

// Reads points, then curves, then joins them. Curve 0 becomes the root, and each later curve is
// hung under a curve already in the tree, so a curve must stand after its father in the file.
KQ_SPLINE_NODE* kq_spline_trail_load(const char* file) {
  if (!file) return nullptr;
  gen_history("Loading spline trail .. \n");
  const uint32_t exists = zn_io_file_exists(file, 1);
  if (!exists) gen_error("-- Loading of the spline file (%s) impossible --", file);
  gen_history("Exist result : %d \n", static_cast<int32_t>(exists));

  const int32_t point_count = count_read("PointSet", "PointCount", file);
  KQ_SPLINE_POINT* points = nullptr;
  if (point_count > 0) points = static_cast<KQ_SPLINE_POINT*>(KQ_CALLOC(static_cast<size_t>(point_count), sizeof *points));
  if (point_count > 0 && !points) return nullptr;
  gen_history("-- %d points founds .. \n", point_count);
  char key[16];
  char text[101];
  for (int32_t i = 0; i < point_count; ++i) {
    gen_history("-- ");
    std::snprintf(key, sizeof key, "Point%04d", i);
    // Emptied on each pass, so an entry that yields no text cannot be parsed with the previous
    // point's line.
    text[0] = 0;
    zn_io_ini_get_string("PointSet", key, text, sizeof text - 1, file);
    float a = 0, b = 0, c = 0;
    std::sscanf(text, "%f,%f,%f", &a, &b, &c);
    // Swaps the axes and negates one: "1,2,3" for point 0 is stored as x = 1, y = 3, z = -2 with
    // id 1. Values missing from the line stay 0.
    points[i] = {a, c, -b, i + 1};
    gen_history("Point %d : %s -> %f %f %f \n", i, text, points[i].x, points[i].y, points[i].z);
  }

  const int32_t curve_count = count_read("CurveSet", "CurveCount", file);
  KQ_SPLINE_CURVE** curves = nullptr;
  if (curve_count > 0) {
    curves = static_cast<KQ_SPLINE_CURVE**>(KQ_CALLOC(static_cast<size_t>(curve_count), sizeof *curves));
    if (curves) KQ_NAME(curves, "splines array");
  }
  gen_history("-- %d curves founds .. \n", curve_count);
  for (int32_t j = 0; curves && j < curve_count; ++j) {
    gen_history("-- ");
    std::snprintf(key, sizeof key, "Curve%04d", j);
    text[0] = 0;
    zn_io_ini_get_string("CurveSet", key, text, sizeof text - 1, file);
    // Indices that the line does not supply stay -1 and fail the range check below. The rejected
    // curve's slot stays null from the calloc, and the later loop skips it.
    int32_t i0 = -1, i1 = -1, i2 = -1;
    std::sscanf(text, "%d,%d,%d", &i0, &i1, &i2);
    gen_history("Curve %d : %s -> %d %d %d \n", j, text, i0, i1, i2);
    const bool fits = i0 >= 0 && i0 < point_count && i1 >= 0 && i1 < point_count && i2 >= 0 && i2 < point_count;
    if (!fits) {
      gen_history("-- Warning on loading %s : The Curve%d names a point that does not exist\n", file, j);
      continue;
    }
    curves[j] = kq_spline_curve_new_ids(&points[i0], &points[i1], &points[i2]);
  }

  gen_history("-- Creation of the graph .. \n");
  KQ_SPLINE_NODE* root = nullptr;
  if (curves && curves[0]) {
    root = kq_spline_node_new(curves[0]);
    if (!root) KQ_FREE(curves[0]);
  }
  for (int32_t j = 1; curves && j < curve_count; ++j) {
    if (!curves[j]) continue;
    gen_history("-- Handling of Curve %d (%d)", j, curves[j]->p[0].id);
    // Curves join by point index, not by position: two points with equal coordinates but different
    // indices do not connect. Without a root, each remaining curve ends up freed below.
    KQ_SPLINE_NODE* father = root ? kq_spline_node_find(root, curves[j]->p[0].id) : nullptr;
    if (father) {
      gen_history("-- Father found ");
      if (kq_spline_child_add(father, curves[j])) {
        gen_history("-- Node added found \n");
        continue;
      }
    } else {
      gen_history("-- Warning on loading %s : The Curve%d is not connected to the trail\n", file, j);
    }
    // Reached only by a curve that no node took over; an adopted one has left through the continue
    // above.
    KQ_FREE(curves[j]);
  }
  if (points) KQ_FREE(points);
  if (curves) KQ_FREE(curves);
  return root;
}

// Draws the children before the node's own curve, as 0.05 steps of t joined by lines. With recurse
// 0 just this node's curve is drawn.
void kq_spline_trail_draw(KQ_SPLINE_NODE* node, int32_t recurse) {
  if (!node) return;
  node->visited = 1;
  if (recurse)
    for (int32_t i = 0; i < node->child_count; ++i)
      if (node->children[i] && !node->children[i]->visited) kq_spline_trail_draw(node->children[i], recurse);
  if (node->curve) {
    float from[3], to[3];
    kq_spline_curve_eval(from, node->curve, 0.0f, 0);
    for (float t = 0.05f; t <= 1.0f; t += 0.05f) {
      kq_spline_curve_eval(to, node->curve, t, 0);
      zn_3d_draw_line(from, to, 0, draw_toggle, 255);
      draw_toggle = draw_toggle ? 0 : 1;
      std::memcpy(from, to, sizeof from);
    }
  }
  node->visited = 0;
}

// Takes x first, unlike std::atan2. Results run from about -pi/2 to 3pi/2: x = -1, y = -1 gives
// 0.785 + 3.142 = 3.927, not -2.356.
float kq_spline_atan2(float x, float y) {
  if (x == 0.0f) return y < 0.0f ? -1.57075f : 1.57075f;
  float a = std::atan(y / x);
  if (x < 0.0f) a += 3.1415927f;
  return a;
}

namespace {

// Corrects by a single turn, so the input must lie within -360..720. Both 0 and 360 are left as
// they are.
void into_circle(float* angle) {
  if (*angle < 0.0f) *angle += 360.0f;
  if (*angle > 360.0f) *angle -= 360.0f;
}

}  // namespace

void kq_spline_angle_turn(float* angle, float target, float step) {
  if (!angle) return;
  into_circle(angle);
  into_circle(&target);
  // A gap above 180 means the short way leads across 0. From 350 toward 10 with step 15 the gap is
  // 340, so the angle grows to 365 and the last line folds it to 5; the next call stops at 10.
  if (target < *angle) {
    if (*angle - target <= 180.0f) {
      *angle -= step;
      if (*angle < target) *angle = target;
    } else {
      *angle += step;
    }
  } else {
    // An angle already on its target comes here too: the step is added and the clamp takes it
    // back.
    if (target - *angle <= 180.0f) {
      *angle += step;
      if (*angle > target) *angle = target;
    } else {
      *angle -= step;
    }
  }
  into_circle(angle);
}
