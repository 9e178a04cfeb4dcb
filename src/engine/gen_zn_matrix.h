// Matrices of the scene interface: 16 floats in OpenGL column order, angles in degrees, and the
// rotation of a model's reference matrix in a selectable axis order.
#pragma once

#include <cstdint>

struct GEN_ZO2_MODEL;

uint32_t zn_3d_set_rotation_order(uint32_t order);
uint32_t zn_3d_get_rotation_order();
void zn_3d_object_reference_get_matrix(GEN_ZO2_MODEL* model, int32_t reference, float* matrix);
void zn_3d_object_reference_set_matrix(GEN_ZO2_MODEL* model, int32_t reference, const float* matrix);
void zn_3d_object_reference_matrix_rotate(GEN_ZO2_MODEL* model, int32_t reference, float ax, float ay, float az);
// Rotates a matrix in the current rotation order (the step the reference rotation applies).
void zn_3d_matrix_rotate_ordered(float* matrix, float ax, float ay, float az);

void zn_3d_matrix_identity(float* matrix);
void zn_3d_matrix_copy(float* destination, const float* source);
void zn_3d_matrix_multiply(float* result, const float* a, const float* b);
float* zn_3d_matrix_scale(float* matrix, float sx, float sy, float sz);
void zn_3d_matrix_translate(float* matrix, float x, float y, float z);
void zn_3d_matrix_rotate_x(float* matrix, float degrees);
void zn_3d_matrix_rotate_y(float* matrix, float degrees);
void zn_3d_matrix_rotate_z(float* matrix, float degrees);
void zn_3d_matrix_rotate_world_axis(float* matrix, float degrees, int32_t axis);
void zn_3d_matrix_rotate_world_x(float* matrix, float degrees);
void zn_3d_matrix_rotate_world_y(float* matrix, float degrees);
void zn_3d_matrix_rotate_world_z(float* matrix, float degrees);
void zn_3d_matrix_print(const float* matrix);
