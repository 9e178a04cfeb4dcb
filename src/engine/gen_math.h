// The engine's vector, plane, polygon, angle and scalar helpers. Vectors are three floats, planes
// four (a, b, c, d with a·x + b·y + c·z + d = 0). Angles are radians unless the name says degrees.
#pragma once

#include <cstdint>

constexpr float GEN_DEG_TO_RAD = 0.01745278f;

struct GEN_LINE {
  float origin[3];
  float direction[3];
  float lenght;
};

struct GEN_POLYGON {
  uint32_t num_vertices;  // the low 16 bits count
  float (*vertices)[3];
};

float gen_math_dot_product(const float* a, const float* b);
void gen_math_cross_product(const float* a, const float* b, float* result);
void gen_math_normalize(float* vector);
void gen_math_copy_vector(float* destination, const float* source);
void gen_math_triangle_normal(const float* p0, const float* p1, const float* p2, float* normal);
void gen_math_plane_from_points(const float* p0, const float* p1, const float* p2, float* plane);
void gen_math_plane_from_point_normal(const float* point, const float* normal, float* plane);
float gen_math_distance_point_plane(const float* point, const float* plane);
void gen_math_line_from_points(const float* p1, const float* p2, GEN_LINE* v);
void gen_math_closest_point_on_segment(const float* point, const float* a, const float* b, float* result,
                                       int32_t* inside);
float gen_math_distance_point_segment_squared(const float* point, const float* a, const float* b, float* result,
                                              int32_t* inside);
float gen_math_distance_point_segment(const float* point, const float* a, const float* b, float* result,
                                      int32_t* inside);
int32_t gen_math_dominant_axis(const float* normal);
int32_t gen_math_plane_dominant_axis(const float* plane);
bool gen_point_in_3d_polygon(const float* point, const GEN_POLYGON* polygon, int32_t code);
int32_t gen_math_intersect_triangle(const double* origin, const double* direction, const double* vertex0,
                                    const double* vertex1, const double* vertex2, double* t, double* u, double* v);

void gen_math_move_point_by_angles(float distance, float heading, float pitch, float* x, float* y, float* z);
bool gen_math_is_power_of_2(uint32_t n);
int32_t gen_math_make_power_of_2(int32_t n);
float gen_math_approach_value(float* value, float target, float step);
float gen_math_approach_angle_rad(float* angle, float target, float step);
float gen_math_approach_angle_deg(float* angle, float target, float step);
float gen_math_angle_difference_rad(float a, float b);
float gen_math_angle_difference_deg(float a, float b);
float gen_math_angle_between_points(float x1, float y1, float x2, float y2);
int32_t gen_math_fit_int_min_max(int32_t value, int32_t min, int32_t max);
float gen_math_fit_float_min_max(float value, float min, float max);
float gen_math_fraction(float x);

// Matrices are 16 floats in OpenGL column order; out receives x, y and z and must not be the input.
// The vector's fourth coordinate is the translation's weight: 1 for a point, 0 for a direction, or
// what a skin vector carries in its fourth float.
inline void gen_math_transform(const float* m, const float* v, float w, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2] + m[12 + k] * w;
}
inline void gen_math_transform_point(const float* m, const float* p, float* out) {
  gen_math_transform(m, p, 1.0f, out);
}
// The rotation and scale alone: no translation term at all, so an infinite one cannot reach it.
inline void gen_math_transform_direction(const float* m, const float* d, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = m[k] * d[0] + m[4 + k] * d[1] + m[8 + k] * d[2];
}
