// Matrix helpers and the rotation of a model's reference matrices.
#include <cmath>
#include <cstring>

#include "gen_info.h"
#include "gen_math.h"
#include "gen_zn_matrix.h"
#include "gen_zo2.h"

namespace {

// The low three bits choose the axis order, 0 to 5, and bit 3 chooses the matrix's own axes over
// the world axes. A value of 9 means order 1, "xzy", about its own axes.
uint32_t rotation_order = 0;

// R with rows (r00 r01 r02; r10 r11 r12; r20 r21 r22), applied after the matrix: M = M x R.
void multiply_rotation(float* m, float degrees, int axis) {
  const float radians = degrees * GEN_DEG_TO_RAD;
  const float c = std::cos(radians), s = std::sin(radians);
  float r[16];
  zn_3d_matrix_identity(r);
  // Lets the rotation be written by row and column although storage is column by column: row 1,
  // column 2 is element 9.
  auto at = [&](int row, int col) -> float& { return r[4 * col + row]; };
  switch (axis) {
    case 0:
      at(1, 1) = c, at(1, 2) = -s, at(2, 1) = s, at(2, 2) = c;
      break;
    case 1:
      at(0, 0) = c, at(0, 2) = s, at(2, 0) = -s, at(2, 2) = c;
      break;
    case 2:
      at(0, 0) = c, at(0, 1) = -s, at(1, 0) = s, at(1, 1) = c;
      break;
    default:
      return;
  }
  // Multiplying on the right turns about the matrix's own axes and leaves its translation column
  // unchanged.
  zn_3d_matrix_multiply(m, m, r);
}

}  // namespace

uint32_t zn_3d_set_rotation_order(uint32_t order) { return rotation_order = order; }
uint32_t zn_3d_get_rotation_order() { return rotation_order; }

void zn_3d_matrix_identity(float* m) {
  // The multiples of 5, namely 0, 5, 10 and 15, form the diagonal.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void zn_3d_matrix_copy(float* destination, const float* source) {
  std::memmove(destination, source, 16 * sizeof(float));
}

void zn_3d_matrix_multiply(float* result, const float* a, const float* b) {
  // The product is built aside so that result may be the same array as a or b, which
  // multiply_rotation and the world rotation depend on.
  float out[16];
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
      out[4 * col + row] = sum;
    }
  }
  std::memcpy(result, out, sizeof out);
}

// Scales the three axis columns and leaves the translation column alone, so the matrix grows about
// its own origin.
float* zn_3d_matrix_scale(float* m, float sx, float sy, float sz) {
  for (int row = 0; row < 4; ++row) {
    m[row] *= sx;
    m[4 + row] *= sy;
    m[8 + row] *= sz;
  }
  return m;
}

// The offset is measured along the matrix's own axes, including their scale: with an x axis of
// length 2, x = 3 moves it by 6.
void zn_3d_matrix_translate(float* m, float x, float y, float z) {
  for (int row = 0; row < 4; ++row) m[12 + row] += x * m[row] + y * m[4 + row] + z * m[8 + row];
}

void zn_3d_matrix_rotate_x(float* m, float degrees) { multiply_rotation(m, degrees, 0); }
void zn_3d_matrix_rotate_y(float* m, float degrees) { multiply_rotation(m, degrees, 1); }
void zn_3d_matrix_rotate_z(float* m, float degrees) { multiply_rotation(m, degrees, 2); }

// Builds translation x rotation x the rest of the old matrix. Taking the translation out of the
// copy makes the object turn in place; left in, it would circle the world origin.
void zn_3d_matrix_rotate_world_axis(float* m, float degrees, int32_t axis) {
  float copy[16];
  zn_3d_matrix_copy(copy, m);
  zn_3d_matrix_identity(m);
  m[12] = copy[12];
  m[13] = copy[13];
  m[14] = copy[14];
  copy[12] = copy[13] = copy[14] = 0.0f;
  multiply_rotation(m, degrees, axis);
  zn_3d_matrix_multiply(m, m, copy);
}

void zn_3d_matrix_rotate_world_x(float* m, float degrees) { zn_3d_matrix_rotate_world_axis(m, degrees, 0); }
void zn_3d_matrix_rotate_world_y(float* m, float degrees) { zn_3d_matrix_rotate_world_axis(m, degrees, 1); }
void zn_3d_matrix_rotate_world_z(float* m, float degrees) { zn_3d_matrix_rotate_world_axis(m, degrees, 2); }

void zn_3d_matrix_print(const float* m) {
  gen_history("Matrix:\n");
  // Each printed line is one stored column, so the translation appears in the last line.
  for (int k = 0; k < 4; ++k) gen_history("%f %f %f %f\n", m[4 * k], m[4 * k + 1], m[4 * k + 2], m[4 * k + 3]);
}

// If either pointer is null, matrix is not written, so callers should fill it beforehand if they
// use it regardless.
void zn_3d_object_reference_get_matrix(GEN_ZO2_MODEL* model, int32_t reference, float* matrix) {
  const float* source = zn_3d_object_get_reference_matrix_pointer(model, reference);
  if (source != nullptr && matrix != nullptr) zn_3d_matrix_copy(matrix, source);
}

void zn_3d_object_reference_set_matrix(GEN_ZO2_MODEL* model, int32_t reference, const float* matrix) {
  float* target = zn_3d_object_get_reference_matrix_pointer(model, reference);
  if (target != nullptr && matrix != nullptr) zn_3d_matrix_copy(target, matrix);
}

void zn_3d_matrix_rotate_ordered(float* matrix, float ax, float ay, float az) {
  static const char* const kOrders[6] = {"xyz", "xzy", "yxz", "yzx", "zxy", "zyx"};
  const uint32_t index = rotation_order & 7;
  // Three bits can also give 6 and 7, which name no order. The matrix is then left unchanged after
  // the report.
  if (index > 5) {
    gen_error("zn_3d_object_reference_matrix_rotate: somethings wrong with rotation order -> %i\n",
              static_cast<int>(index));
    return;
  }
  const char* letters = kOrders[index];
  const bool own_axes = (rotation_order & 8) != 0;
  for (int i = 0; i < 3; ++i) {
    // Own-axis turns multiply on the right and world turns on the left, so the world case walks
    // the letters backwards. For "xyz" the own case gives M x X x Y x Z, and the world case
    // applies Z, Y, X to reach X x Y x Z x M, apart from the translation.
    const char letter = letters[own_axes ? i : 2 - i];
    const int axis = letter - 'x';
    const float angle = axis == 0 ? ax : axis == 1 ? ay : az;
    if (angle == 0.0f) continue;
    if (own_axes) {
      multiply_rotation(matrix, angle, axis);
    } else {
      zn_3d_matrix_rotate_world_axis(matrix, angle, axis);
    }
  }
}

void zn_3d_object_reference_matrix_rotate(GEN_ZO2_MODEL* model, int32_t reference, float ax, float ay, float az) {
  float* target = zn_3d_object_get_reference_matrix_pointer(model, reference);
  if (target == nullptr) return;
  // The rotation is worked out on a local copy, and the reference matrix is written once at the
  // end.
  float matrix[16];
  zn_3d_matrix_copy(matrix, target);
  zn_3d_matrix_rotate_ordered(matrix, ax, ay, az);
  zn_3d_matrix_copy(target, matrix);
}
