/*
 * Computes with vectors, planes, segments, polygons, angles and scalars held in plain numbers, and
 * keeps no state between calls. Larger helpers rest on smaller ones: two edges pass through the
 * cross product and the normalization to make a triangle normal, and a plane adds its offset to
 * that. The segment distances rest on the closest-point search. The code gen_math_dominant_axis
 * returns is the projection code gen_point_in_3d_polygon takes. The angle helpers first bring a
 * difference within half a turn, then step or measure.
 */
#include "gen_math.h"

#include <climits>
#include <cmath>

#include "gen_info.h"

// Leaves a void function when a pointer is null, after handing gen_assert_failed the argument's
// own text: #p turns vector into "vector!=NULL". The do and while (0) make the macro a single
// statement.
#define GEN_MATH_NEED(p)         \
  do {                           \
    if ((p) == nullptr) {        \
      gen_assert_failed(#p "!=NULL", __FILE__, __LINE__); \
      return;                    \
    }                            \
  } while (0)
#define GEN_MATH_NEED_VALUE(p, value) \
  do {                                \
    if ((p) == nullptr) {             \
      gen_assert_failed(#p "!=NULL", __FILE__, __LINE__); \
      return value;                   \
    }                                 \
  } while (0)

namespace {

// Angles beyond this are first brought near the range, so that the wrap loops end for any finite
// value; ordinary angles take the loops exactly as before.
float pre_wrap(float value, float period) {
  // An infinite value stays infinite however often a period is taken off it, so the callers' loops
  // would not end.
  if (!std::isfinite(value)) return 0.0f;
  if (std::fabs(value) > 64.0f * period) value = std::fmod(value, period);
  return value;
}

}  // namespace

float gen_math_dot_product(const float* a, const float* b) {
  GEN_MATH_NEED_VALUE(a, 0.0f);
  GEN_MATH_NEED_VALUE(b, 0.0f);
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void gen_math_cross_product(const float* a, const float* b, float* result) {
  GEN_MATH_NEED(a);
  GEN_MATH_NEED(b);
  GEN_MATH_NEED(result);
  // All three components are worked out before the first is stored, so result may be the same
  // array as a or b.
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  result[0] = x;
  result[1] = y;
  result[2] = z;
}

void gen_math_normalize(float* vector) {
  GEN_MATH_NEED(vector);
  const float length = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  // A zero vector has no direction; it stays as it is and the division by zero is avoided.
  if (length == 0.0f) return;
  vector[0] /= length;
  vector[1] /= length;
  vector[2] /= length;
}

void gen_math_copy_vector(float* destination, const float* source) {
  GEN_MATH_NEED(destination);
  GEN_MATH_NEED(source);
  destination[0] = source[0];
  destination[1] = source[1];
  destination[2] = source[2];
}

// The winding decides the side the normal points to: (0,0,0), (1,0,0), (0,1,0) give (0,0,-1), and
// swapping v1 with v2 gives (0,0,1). Points on one line give a zero normal.
void gen_math_triangle_normal(const float* v0, const float* v1, const float* v2, float* normal) {
  GEN_MATH_NEED(v0);
  GEN_MATH_NEED(v1);
  GEN_MATH_NEED(v2);
  GEN_MATH_NEED(normal);
  const float a[3] = {v0[0] - v1[0], v0[1] - v1[1], v0[2] - v1[2]};
  const float b[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
  gen_math_cross_product(a, b, normal);
  gen_math_normalize(normal);
}

void gen_math_plane_from_points(const float* v0, const float* v1, const float* v2, float* plane) {
  GEN_MATH_NEED(plane);
  GEN_MATH_NEED(v0);
  gen_math_triangle_normal(v0, v1, v2, plane);
  // Makes v0 satisfy the plane equation: a normal of (0,0,-1) at z = 5 gives d = 5.
  plane[3] = -(plane[0] * v0[0] + plane[1] * v0[1] + plane[2] * v0[2]);
}

void gen_math_plane_from_point_normal(const float* point, const float* normal, float* plane) {
  GEN_MATH_NEED(point);
  GEN_MATH_NEED(normal);
  GEN_MATH_NEED(plane);
  plane[0] = normal[0];
  plane[1] = normal[1];
  plane[2] = normal[2];
  plane[3] = -(normal[0] * point[0] + normal[1] * point[1] + normal[2] * point[2]);
}

// The result is signed, positive on the side the normal points to, and a true distance only for a
// normal of length 1. Plane (0,1,0,-2) and point (0,5,0) give 3.
float gen_math_distance_point_plane(const float* point, const float* plane) {
  GEN_MATH_NEED_VALUE(point, 0.0f);
  GEN_MATH_NEED_VALUE(plane, 0.0f);
  return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

void gen_math_line_from_points(const float* p1, const float* p2, GEN_LINE* v) {
  GEN_MATH_NEED(p1);
  GEN_MATH_NEED(p2);
  GEN_MATH_NEED(v);
  const float d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  gen_math_copy_vector(v->origin, p1);
  v->lenght = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (v->lenght == 0.0f) {
    GEN_ASSERT_AS(v->lenght != 0, "v->lenght!=0");
    v->direction[0] = v->direction[1] = v->direction[2] = 0.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) v->direction[i] = d[i] / v->lenght;
}

// Projects the point onto the line as a fraction t of the segment and clamps it to the ends. With
// a = (0,0,0), b = (10,0,0) and point (3,4,0), t is 30 / 100 = 0.3 and the result is (3,0,0). The
// flag is 1 when t lies strictly between 0 and 1; inside may be null.
void gen_math_closest_point_on_segment(const float* point, const float* a, const float* b, float* result,
                                       int32_t* inside) {
  GEN_MATH_NEED(point);
  GEN_MATH_NEED(a);
  GEN_MATH_NEED(b);
  GEN_MATH_NEED(result);
  int32_t flag = 0;
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // A segment shorter than about 0.003 counts as the single point a, which keeps a near-zero
  // divisor out of t.
  if (std::fabs(len2) < 1e-5f) {
    gen_math_copy_vector(result, a);
  } else {
    const float t = ((point[0] - a[0]) * d[0] + (point[1] - a[1]) * d[1] + (point[2] - a[2]) * d[2]) / len2;
    if (t <= 0.0f) {
      gen_math_copy_vector(result, a);
    } else if (t >= 1.0f) {
      gen_math_copy_vector(result, b);
    } else {
      for (int i = 0; i < 3; ++i) result[i] = a[i] + t * d[i];
      flag = 1;
    }
  }
  if (inside) *inside = flag;
}

float gen_math_distance_point_segment_squared(const float* point, const float* a, const float* b, float* result,
                                              int32_t* inside) {
  GEN_MATH_NEED_VALUE(point, 0.0f);
  GEN_MATH_NEED_VALUE(result, 0.0f);
  gen_math_closest_point_on_segment(point, a, b, result, inside);
  const float d[3] = {point[0] - result[0], point[1] - result[1], point[2] - result[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

float gen_math_distance_point_segment(const float* point, const float* a, const float* b, float* result,
                                      int32_t* inside) {
  return std::sqrt(gen_math_distance_point_segment_squared(point, a, b, result, inside));
}

// Returns a projection code, not an axis index: 0 when y is largest, 2 for x, 1 for z. Dropping
// the largest coordinate keeps the projected polygon from collapsing to a line. The order of the
// tests settles ties: (1,1,0) gives 2 and (0,1,1) gives 1.
int32_t gen_math_dominant_axis(const float* normal) {
  GEN_MATH_NEED_VALUE(normal, 1);
  const float x = std::fabs(normal[0]), y = std::fabs(normal[1]), z = std::fabs(normal[2]);
  if (y > x && y > z) return 0;
  if (x >= y && x > z) return 2;
  return 1;
}

int32_t gen_math_plane_dominant_axis(const float* plane) { return gen_math_dominant_axis(plane); }

// Projects onto two axes and counts the edges met going from the point towards larger w; an odd
// count means inside. The point's distance from the polygon's plane is not looked at. With code 1,
// point (1,2) and the square from (0,0) to (4,4), the bottom edge at y = 0 does not count and the
// top edge at y = 4 does, so the point is inside.
bool gen_point_in_3d_polygon(const float* point, const GEN_POLYGON* polygon, int32_t code) {
  GEN_MATH_NEED_VALUE(point, false);
  if (polygon == nullptr || polygon->vertices == nullptr) {
    GEN_ASSERT(polygon != NULL);
    return false;
  }
  const int32_t n = static_cast<int32_t>(polygon->num_vertices & 0xFFFF);
  if (n < 3) {
    gen_error("gen_point_in_3d_polygon: a polygon cant have less than 3 vertices");
    return false;
  }
  int u = 0, w = 2;
  if (code == 1) {
    w = 1;
  } else if (code != 0) {
    u = 1;
    w = 2;
  }
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const float* vi = polygon->vertices[i];
    const float* vj = polygon->vertices[(i + 1) % n];
    // The strict tests leave out edges whose ends share the same u, so the division below has a
    // non-zero divisor.
    const bool crosses = (vi[u] < point[u] && point[u] < vj[u]) || (vj[u] < point[u] && point[u] < vi[u]);
    if (!crosses) continue;
    if (code > 2) {
      gen_error("gen_point_in_3d_polygon: wrong order");
      continue;
    }
    const float at = vi[w] + (point[u] - vi[u]) * (vj[w] - vi[w]) / (vj[u] - vi[u]);
    if (at > point[w] || std::fabs(at - point[w]) < 0.001f) ++count;
  }
  return (count & 1) != 0;
}

// Tests a ray against a one-sided triangle. u and v stay scaled by det until a hit is certain, so
// a miss may leave scaled values in them. On a hit, t counts lengths of dir and may be negative.
// From (0.25,0.25,1) along (0,0,-1), the triangle (0,0,0), (1,0,0), (0,1,0) gives det 1, t 1 and u
// = v = 0.25.
int32_t gen_math_intersect_triangle(const double* orig, const double* dir, const double* vert0,
                                    const double* vert1, const double* vert2, double* t, double* u, double* v) {
  const double edge1[3] = {vert1[0] - vert0[0], vert1[1] - vert0[1], vert1[2] - vert0[2]};
  const double edge2[3] = {vert2[0] - vert0[0], vert2[1] - vert0[1], vert2[2] - vert0[2]};
  const double pvec[3] = {dir[1] * edge2[2] - dir[2] * edge2[1], dir[2] * edge2[0] - dir[0] * edge2[2],
                          dir[0] * edge2[1] - dir[1] * edge2[0]};
  const double det = edge1[0] * pvec[0] + edge1[1] * pvec[1] + edge1[2] * pvec[2];
  // A negative determinant means the triangle is seen from behind, a tiny one that the ray runs
  // almost parallel to it; both are misses.
  if (det < 1e-5) return 0;
  const double tvec[3] = {orig[0] - vert0[0], orig[1] - vert0[1], orig[2] - vert0[2]};
  *u = tvec[0] * pvec[0] + tvec[1] * pvec[1] + tvec[2] * pvec[2];
  if (*u < 0.0 || *u > det) return 0;
  const double qvec[3] = {tvec[1] * edge1[2] - tvec[2] * edge1[1], tvec[2] * edge1[0] - tvec[0] * edge1[2],
                          tvec[0] * edge1[1] - tvec[1] * edge1[0]};
  *v = dir[0] * qvec[0] + dir[1] * qvec[1] + dir[2] * qvec[2];
  if (*v < 0.0 || *u + *v > det) return 0;
  *t = edge2[0] * qvec[0] + edge2[1] * qvec[1] + edge2[2] * qvec[2];
  const double inv = 1.0 / det;
  *t *= inv;
  *u *= inv;
  *v *= inv;
  return 1;
}

// Adds to the coordinates already there. With heading and pitch 0 the point moves along -z, so a
// distance of 2 lowers z by 2.
void gen_math_move_point_by_angles(float distance, float heading, float pitch, float* x, float* y, float* z) {
  GEN_MATH_NEED(x);
  GEN_MATH_NEED(y);
  GEN_MATH_NEED(z);
  *x += std::sin(heading) * std::cos(pitch) * distance;
  *z -= std::cos(heading) * std::cos(pitch) * distance;
  *y -= std::sin(pitch) * distance;
}

bool gen_math_is_power_of_2(uint32_t n) { return n >= 2 && n <= 32768 && (n & (n - 1)) == 0; }

// Rounds down, so 300 gives 256. The 0 for numbers that are too big is not a power of two, and
// callers must expect it.
int32_t gen_math_make_power_of_2(int32_t n) {
  if (n <= 0) return 1;
  if (n >= 524288) {
    gen_error("gen_math_make_power_of_2: number is too big....");
    return 0;
  }
  int32_t p = 1;
  while (p * 2 <= n) p *= 2;
  return p;
}

// The sign of step is ignored and the target is not overshot: from 1 towards 2 with step 3 the
// value reaches 4 and is cut to 2.
float gen_math_approach_value(float* value, float target, float step) {
  GEN_MATH_NEED_VALUE(value, 0.0f);
  step = std::fabs(step);
  if (*value < target) {
    *value += step;
    if (*value > target) *value = target;
  } else {
    *value -= step;
    if (*value < target) *value = target;
  }
  return *value;
}

// Shifts the angle by whole turns until it is within half a turn of the target, so that the step
// takes the short way round. In degrees, 350 towards 10 with step 5 becomes -10 and then -5; the
// stored angle is not brought back into 0 to 360.
static float approach_angle(float* angle, float target, float step, float half, float full) {
  GEN_MATH_NEED_VALUE(angle, 0.0f);
  float a = *angle;
  if (std::fabs(a - target) > 64.0f * full) a = target + pre_wrap(a - target, full);
  while (a - target > half) a -= full;
  while (a - target < -half) a += full;
  *angle = a;
  return gen_math_approach_value(angle, target, step);
}

float gen_math_approach_angle_rad(float* angle, float target, float step) {
  return approach_angle(angle, target, step, 3.14f, 6.28f);
}

float gen_math_approach_angle_deg(float* angle, float target, float step) {
  return approach_angle(angle, target, step, 180.0f, 360.0f);
}

float gen_math_angle_difference_rad(float a, float b) {
  float d = pre_wrap(std::fabs(a - b), 6.28f);
  while (d > 3.14f) d -= 6.28f;
  return std::fabs(d);
}

// The difference starts non-negative, so one loop is enough: 350 and 10 give 340, then -20,
// returned as 20.
float gen_math_angle_difference_deg(float a, float b) {
  float d = pre_wrap(std::fabs(a - b), 360.0f);
  while (d > 180.0f) d -= 360.0f;
  return std::fabs(d);
}

float gen_math_angle_between_points(float x1, float y1, float x2, float y2) {
  const float dx = x2 - x1, dy = y2 - y1;
  if (dx == 0.0f) return dy < 0.0f ? -1.57075f : 1.57075f;
  float angle = std::atan(dy / dx);
  // atan covers just the half turn with positive dx. Towards (-1,-1) it gives 0.785, and adding pi
  // makes 3.927.
  if (dx < 0.0f) angle += 3.1415927f;
  return angle;
}

// Wraps into min to max with both ends included. For 0 to 4 the period is 5, so 7 gives 2 and -1
// gives 4.
int32_t gen_math_fit_int_min_max(int32_t value, int32_t min, int32_t max) {
  if (min == max) return min;
  if (min > max) {
    gen_error("gen_math_fit_int_min_max: min (%i) < max (%i)", min, max);
    return value;  // no period to wrap into
  }
  const int64_t period = static_cast<int64_t>(max) - min + 1;
  if (value > max) return static_cast<int32_t>((static_cast<int64_t>(value) - min) % period + min);
  if (value < min) return static_cast<int32_t>(max - ((static_cast<int64_t>(min) - value - 1) % period));
  return value;
}

// Goes through the integer wrap in thousandths, so finer digits are lost even for a value in
// range. For 0 to 360 the period is 360001 thousandths, and 361 becomes 999 thousandths, or 0.999.
float gen_math_fit_float_min_max(float value, float min, float max) {
  if (min > max) gen_error("gen_math_fit_float_min_max: min (%f) < max (%f)", min, max);
  // Thousandths of values past about two million do not fit the integer wrap.
  auto thousandths = [](float f) -> int32_t {
    const double scaled = std::trunc(static_cast<double>(f) * 1000.0);
    // The negated comparison also catches NaN, which must not reach the integer cast.
    if (!(scaled > INT32_MIN)) return INT32_MIN;
    if (!(scaled < INT32_MAX)) return INT32_MAX;
    return static_cast<int32_t>(scaled);
  };
  const int32_t imin = thousandths(min), imax = thousandths(max);
  if (imin > imax) return value;
  return static_cast<float>(gen_math_fit_int_min_max(thousandths(value), imin, imax)) * 0.001f;
}

// Measures up from the next lower whole number: 1.25 gives 0.25, and -1.25 gives -0.25 + 1 = 0.75.
float gen_math_fraction(float x) {
  const float whole = std::trunc(x);
  if (x >= 0.0f) return x - whole;
  if (x == whole) return 0.0f;
  return x - whole + 1.0f;
}
