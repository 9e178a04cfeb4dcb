// Trails of the course game: quadratic curves through three points joined into a tree, where a curve
// hangs under the curve whose end point it starts from; plus the angle helpers of their riders.
#pragma once

#include <cstdint>

struct KQ_SPLINE_POINT {
  float x, y, z;
  int32_t id;  // index in the trail file + 1; 0 for points made without ids
};

struct KQ_SPLINE_CURVE {
  KQ_SPLINE_POINT p[3];
  uint8_t valid;
};

struct KQ_SPLINE_NODE {
  KQ_SPLINE_NODE** children;  // null while there is no child
  KQ_SPLINE_NODE* parent;
  KQ_SPLINE_CURVE* curve;
  int32_t child_count;
  int32_t visited;
};

// Component mask of kq_spline_curve_eval; 0 selects all three.
enum : uint32_t {
  KQ_SPLINE_X = 1,
  KQ_SPLINE_Y = 2,
  KQ_SPLINE_Z = 4,
};

// Null when the file gives no usable first curve.
KQ_SPLINE_NODE* kq_spline_trail_load(const char* file_name);
void kq_spline_tree_free(KQ_SPLINE_NODE** node);
void kq_spline_curve_eval(float* out, const KQ_SPLINE_CURVE* curve, float t, uint32_t mask);
KQ_SPLINE_NODE* kq_spline_node_find(KQ_SPLINE_NODE* node, int32_t id);
KQ_SPLINE_CURVE* kq_spline_curve_new(const KQ_SPLINE_POINT* p0, const KQ_SPLINE_POINT* p1, const KQ_SPLINE_POINT* p2);
KQ_SPLINE_CURVE* kq_spline_curve_new_ids(const KQ_SPLINE_POINT* p0, const KQ_SPLINE_POINT* p1,
                                         const KQ_SPLINE_POINT* p2);
KQ_SPLINE_NODE* kq_spline_node_new(KQ_SPLINE_CURVE* curve);
KQ_SPLINE_NODE* kq_spline_child_add(KQ_SPLINE_NODE* parent, KQ_SPLINE_CURVE* curve);
KQ_SPLINE_NODE* kq_spline_node_insert(KQ_SPLINE_NODE* parent, KQ_SPLINE_NODE* child, KQ_SPLINE_CURVE* curve);
void kq_spline_child_append(KQ_SPLINE_NODE* node, KQ_SPLINE_NODE* child);
void kq_spline_child_remove(KQ_SPLINE_NODE* node, KQ_SPLINE_NODE* child);
void kq_spline_trail_draw(KQ_SPLINE_NODE* node, int32_t recurse);

// atan(y / x), turned by pi when x < 0; x = 0 gives -1.57075 for y < 0 and 1.57075 otherwise.
float kq_spline_atan2(float x, float y);
// Turns the angle (degrees) toward the target by at most step, the short way round; result in 0..360.
void kq_spline_angle_turn(float* angle, float target, float step);
