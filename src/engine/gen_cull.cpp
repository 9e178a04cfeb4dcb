/*
 * Keeps the six planes of the view in gen_frustum and tests spheres, points and boxes against
 * them; separately, it builds the volume hidden behind a polygon and tests spheres against that.
 * The frustum planes face inwards, so a positive distance means inside. They hold for the matrices
 * of the last update, which must therefore be repeated when the camera changes. Until the first
 * update the sphere and point tests report an error and answer true. Occluders carry their own
 * planes and do not depend on the frustum.
 */
#include "gen_cull.h"

#include <GL/gl.h>

#include <cmath>

#include "gen_info.h"
#include "gen_math.h"
#include "gen_zn_matrix.h"

// Order: right, left, bottom, top, far, near.
float gen_frustum[6][4];

namespace {

uint8_t frustum_updated = 0;

float plane_distance(const float* plane, const float* p) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

bool valid_plane(int32_t plane) { return plane >= 0 && plane < 6; }

}  // namespace

void gen_plane_normalize(float a, float b, float c, float d, float* plane) {
  const float length = std::sqrt(a * a + b * b + c * c);
  // A degenerate matrix (the match's all-zero camera) gives planes without a normal: keep them as
  // they are instead of filling the frustum with NaN.
  const float scale = length > 0.0f ? 1.0f / length : 1.0f;
  // d is scaled along with the normal, so that distances come out in true units: (0, 0, 2, 4)
  // becomes (0, 0, 1, 2).
  plane[0] = a * scale;
  plane[1] = b * scale;
  plane[2] = c * scale;
  plane[3] = d * scale;
}

void gen_frustum_update_from(const float* projection, const float* modelview) {
  float clip[16];
  zn_3d_matrix_multiply(clip, projection, modelview);
  // The matrix is column-major: row 3, column 2 is clip[11]. A point is in view while x, y and z
  // lie between -w and w, so each plane is row 3 plus or minus one other row.
  auto row = [&](int r, int k) { return clip[4 * k + r]; };
  static const int kRow[6] = {0, 0, 1, 1, 2, 2};
  static const float kSign[6] = {-1, 1, 1, -1, -1, 1};
  for (int p = 0; p < 6; ++p) {
    const int r = kRow[p];
    const float s = kSign[p];
    gen_plane_normalize(row(3, 0) + s * row(r, 0), row(3, 1) + s * row(r, 1), row(3, 2) + s * row(r, 2),
                        row(3, 3) + s * row(r, 3), gen_frustum[p]);
  }
  frustum_updated = 1;
}

// Reads GL's current matrices, so it needs a current context and the camera already loaded,
// without an object's own transform.
void gen_frustum_update() {
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  gen_frustum_update_from(projection, modelview);
}

int32_t gen_frustum_check(const char* caller) {
  if (frustum_updated) return 0;
  gen_error("%s: frustrum has never been updated", caller);
  return 1;
}

bool gen_sphere_in_frustum(const float* centre, float radius) {
  if (gen_frustum_check("gen_sphere_in_frustum")) return true;
  for (auto& plane : gen_frustum) {
    if (plane_distance(plane, centre) <= -radius) return false;
  }
  return true;
}

bool gen_sphere_completely_inside_frustum(const float* centre, float radius) {
  if (gen_frustum_check("gen_sphere_completely_inside_frustum")) return true;
  for (auto& plane : gen_frustum) {
    if (!(plane_distance(plane, centre) > radius)) return false;
  }
  return true;
}

// Also true for a sphere wholly behind the plane.
bool gen_sphere_touches_frustum_plane(const float* centre, float radius, int32_t plane) {
  if (gen_frustum_check("gen_sphere_touches_frustum_plane")) return true;
  if (!valid_plane(plane)) {
    gen_error("gen_sphere_touches_frustum_plane: plane index out of range %i", plane);
    return true;
  }
  return plane_distance(gen_frustum[plane], centre) <= radius;
}

float gen_distance_point_frustum_plane(const float* point, int32_t plane) {
  if (gen_frustum_check("gen_distance_point_frustum_plane")) return 1.0f;
  if (!valid_plane(plane)) {
    gen_error("gen_distance_point_frustum_plane: plane index out of range %i", plane);
    return 1.0f;
  }
  return plane_distance(gen_frustum[plane], point);
}

bool gen_point_in_frustum(const float* point) {
  if (gen_frustum_check("gen_point_in_frustum")) return true;
  for (auto& plane : gen_frustum) {
    if (plane_distance(plane, point) <= 0.0f) return false;
  }
  return true;
}

// The bits of corner choose between a and b for each axis: 5 takes x and z from b. The box is out
// only when all eight corners are behind the same plane.
int32_t gen_box_in_frustum(const float* a, const float* b) {
  for (auto& plane : gen_frustum) {
    int outside = 0;
    for (int corner = 0; corner < 8; ++corner) {
      const float p[3] = {(corner & 1) ? b[0] : a[0], (corner & 2) ? b[1] : a[1], (corner & 4) ? b[2] : a[2]};
      if (plane_distance(plane, p) <= 0.0f) ++outside;
    }
    if (outside == 8) return 0;
  }
  return 1;
}

void gen_occluder_create(GEN_OCCLUDER* occluder, int32_t n, const float* vertices, const float* eye) {
  if (n < 3) {
    gen_error("gen_occluder_create: at least 3 vertices needed to create an occluder");
    return;
  }
  auto vertex = [&](int32_t k) { return vertices + 3 * (k % n); };
  occluder->num_planes = 1;
  float* own = occluder->planes[0];
  gen_math_plane_from_points(vertex(2), vertex(1), vertex(0), own);
  bool flipped = false;
  // Turns the polygon's plane until the eye is on its negative side, which leaves the hidden side
  // positive.
  if (gen_math_distance_point_plane(eye, own) >= 0.0f) {
    for (int i = 0; i < 4; ++i) own[i] = -own[i];
    flipped = true;
  }
  for (int32_t k = 0; k < n; ++k) {
    if (occluder->num_planes >= 12) {
      gen_error("gen_occluder_create: too many vertices");
      return;
    }
    float* plane = occluder->planes[occluder->num_planes++];
    // Each side plane goes through the eye and one edge. The winding follows the flip, so the
    // hidden volume is on the positive side here too.
    if (flipped) {
      gen_math_plane_from_points(eye, vertex(k), vertex(k + 1), plane);
    } else {
      gen_math_plane_from_points(eye, vertex(k + 1), vertex(k), plane);
    }
  }
}

// Hidden means wholly on the positive side of every plane, so the occluder must have been filled
// by gen_occluder_create first.
bool gen_sphere_behind_occluder(const GEN_OCCLUDER* occluder, const float* centre, float radius) {
  const int32_t count = occluder->num_planes < 12 ? occluder->num_planes : 12;
  for (int32_t i = 0; i < count; ++i) {
    if (!(plane_distance(occluder->planes[i], centre) > radius)) return false;
  }
  return true;
}
