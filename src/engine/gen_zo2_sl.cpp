/*
 * Computes, for each vertex of a model, a light-map coordinate and a grey intensity from its
 * position and normal relative to one fixed centre, and writes both into the vertex data in place.
 * A world request passes the model of its first node on, the model is walked reference by
 * reference, and each reference leads to one internal reference and one matrix. All face groups of
 * that object are checked first, and only then is the first vertex written. No state is kept
 * between calls; results live in the model alone.
 */
#include "gen_zo2_sl.h"

#include <cmath>
#include <cstring>

#include "gen_info.h"
#include "gen_ligh.h"
#include "gen_math.h"
#include "gen_zn_world.h"
#include "gen_zo2.h"

namespace {

constexpr const char* kCaller = "gen_zo2_sl_process_internal_reference";
constexpr float kCentre[3] = {0.0f, -1272.7273f, -909.09094f};
// One light-map texture spans 11000 units centred on the fixed point.
constexpr float kTextureScale = 9.090909e-5f;
// Half the texture span of 11000 units, so light fades out at the same distance at which the
// coordinates reach 0 or 1.
constexpr float kReach = 5500.0f;
// One divided by kReach; change the two together, or the intensity no longer falls to zero at the
// limit.
constexpr float kFalloff = 0.00018181818f;

// Everything is checked before anything is written, so a refusal leaves the object as it was.
bool can_light(const GEN_ZO2_MODEL* model, const GEN_ZO2_INTERNAL_REFERENCE* object) {
  for (uint32_t g = 0; g < object->num_material_groups; ++g) {
    const GEN_ZO2_MATERIAL_GROUP& group = object->material_groups[g];
    if (!(group.properties & 1)) {
      gen_error("%s: requires normals", kCaller);
      return false;
    }
    if (!(group.properties & 4)) {
      gen_error("%s: requires colour vertices", kCaller);
      return false;
    }
    for (uint32_t f = 0; f < group.num_face_groups; ++f) {
      const GEN_ZO2_FACE_GROUP& face = group.face_groups[f];
      if (face.properties & 1) {
        gen_error("%s: strips not supported yet. HINT: export the models without strips", kCaller);
        return false;
      }
      // The four element sizes match what light_vertex copies: three floats for position and
      // normal, four for the colour, two for the texture coordinate. A group without vertices
      // passes even when the model has no vertex data.
      const uint32_t n = face.num_vertices;
      const uint32_t block = model->header.data_block_size;
      const bool fits = gen_zo2_array_fits(face.vertices, n, 12, block) &&
                        gen_zo2_array_fits(face.normals, n, 12, block) &&
                        gen_zo2_array_fits(face.colours, n, 16, block) &&
                        gen_zo2_array_fits(face.texture_coordinates, n, 8, block);
      if (n > 0 && (model->vertex_data == nullptr || !fits)) {
        gen_error("%s: face group arrays outside the vertex data", kCaller);
        return false;
      }
    }
  }
  return true;
}

void light_vertex(const float* m, const uint8_t* position, const uint8_t* normal, uint8_t* texture, uint8_t* colour) {
  float v[3], n[3];
  // Copied bytewise because the arrays are byte offsets into the data block, with no promise of
  // float alignment.
  std::memcpy(v, position, sizeof v);
  std::memcpy(n, normal, sizeof n);
  float p[3], w[3], d[3];
  gen_math_transform_point(m, v, p);
  gen_math_transform_direction(m, n, w);
  for (int k = 0; k < 3; ++k) d[k] = kCentre[k] - p[k];
  const float ax = std::fabs(w[0]), ay = std::fabs(w[1]), az = std::fabs(w[2]);
  float s, t, depth;
  // The map is projected along the axis the transformed normal follows most closely; the other two
  // axes give s and t. Ties go to y first, then x: a normal of (0.6, 0.6, 0) is projected along y.
  if (ay >= ax && ay >= az) {
    s = d[0], t = d[2], depth = d[1];
  } else if (ax >= az) {
    s = d[2], t = d[1], depth = d[0];
  } else {
    s = d[0], t = d[1], depth = d[2];
  }
  // A vertex level with the centre gets 0.5. An offset of 5500 gives 1.0 and one of -5500 gives
  // 0.0.
  const float uv[2] = {s * kTextureScale + 0.5f, t * kTextureScale + 0.5f};
  const float a = std::fabs(depth);
  // Quadratic falloff along the projection axis: depth 2750 gives 1 - 0.5 * 0.5 = 0.75. Past
  // kReach the formula would turn negative, so the intensity is set to 0.
  const float intensity = a <= kReach ? 1.0f - (a * kFalloff) * (a * kFalloff) : 0.0f;
  const float rgba[4] = {intensity, intensity, intensity, 1.0f};
  std::memcpy(texture, uv, sizeof uv);
  std::memcpy(colour, rgba, sizeof rgba);
}

}  // namespace

void gen_zo2_sl_process_internal_reference(GEN_ZO2_MODEL* model, int32_t reference) {
  if (model == nullptr || reference < 0 || reference >= model->header.num_references) {
    gen_error("%s: reference %i out of range", kCaller, reference);
    return;
  }
  const GEN_ZO2_REFERENCE& r = model->references[reference];
  if (r.internal_reference >= model->header.num_internal_references || r.matrix >= model->header.num_reference_matrices) {
    gen_error("%s: reference %i names a missing object or matrix", kCaller, reference);
    return;
  }
  GEN_ZO2_INTERNAL_REFERENCE* object = &model->internal_references[r.internal_reference];
  if (!can_light(model, object)) return;
  // The matrices the model is drawn with, so the light map sits where the faces are seen.
  const float* m = model->matrices ? model->matrices[r.matrix] : model->reference_matrices[r.matrix].matrix;
  uint8_t* base = model->vertex_data;
  for (uint32_t g = 0; g < object->num_material_groups; ++g) {
    GEN_ZO2_MATERIAL_GROUP& group = object->material_groups[g];
    for (uint32_t f = 0; f < group.num_face_groups; ++f) {
      GEN_ZO2_FACE_GROUP& face = group.face_groups[f];
      // The colours become floats here, so the drawing must not convert them again.
      face.properties |= 0x80;
      for (uint32_t i = 0; i < face.num_vertices; ++i) {
        // One byte step serves all four arrays, since their vertices are interleaved at the same
        // stride and differ only in their starting offset.
        const uint32_t at = GEN_ZO2_VERTEX_STRIDE * i;
        light_vertex(m, base + face.vertices + at, base + face.normals + at, base + face.texture_coordinates + at,
                     base + face.colours + at);
      }
    }
  }
}

void gen_zo2_sl_process_model(GEN_ZO2_MODEL* model) {
  if (model == nullptr) return;
  // References may share an internal reference. Its vertices are then written once for each of
  // them, and the last matrix applied decides the stored result.
  for (int32_t i = 0; i < model->header.num_references; ++i) gen_zo2_sl_process_internal_reference(model, i);
}

void zn_3d_light_compute_spheres(ZN_3D_WORLD* world) {
  if (!zn_3d_light_check_inited(world, "zn_3d_light_compute_spheres")) return;
  // Only the model of node 0 is lit; other nodes keep their vertex data.
  if (world->num_nodes < 1 || world->nodes == nullptr || world->nodes[0].model == nullptr) return;
  gen_zo2_sl_process_model(world->nodes[0].model);
}
