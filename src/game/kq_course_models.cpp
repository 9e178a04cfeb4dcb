// The course game's way to the model store and the collision queries of the engine.
#include "gen_coll.h"
#include "gen_zn_matrix.h"
#include "gen_zo2.h"
#include "kq_course.h"
#include "kq_mem.h"

namespace {

// Wraps the engine's model and collision calls in the signatures of the course game's function
// table, which kq_course_models_defaults fills. Models and collision maps are allocated here as
// zeroed records, so each must go back through the matching free function, which releases the
// contents before the record. A model that fails to load is released at once and reported as null.
// The queries set the collision flags first, then ask, then read the details of the hit.
GEN_ZO2_MODEL* model_load(const char* file_name) {
  auto* model = static_cast<GEN_ZO2_MODEL*>(KQ_CALLOC(1, sizeof(GEN_ZO2_MODEL)));
  if (!model) return nullptr;
  if (gen_zo2_load(model, file_name) != 0) {
    gen_zo2_free(model);
    KQ_FREE(model);
    return nullptr;
  }
  return model;
}

void model_free(GEN_ZO2_MODEL* model) {
  if (!model) return;
  gen_zo2_free(model);
  KQ_FREE(model);
}

int32_t reference_find(GEN_ZO2_MODEL* model, const char* name) { return gen_zo2_find_reference(model, name); }

GEN_COLL_MAP* coll_map_load(GEN_ZO2_MODEL* model, const char* file_name, int32_t per_node, int32_t depth) {
  auto* map = static_cast<GEN_COLL_MAP*>(KQ_CALLOC(1, sizeof(GEN_COLL_MAP)));
  if (!map) return nullptr;
  gen_zo2_coll_map_load_or_create(model, map, per_node, depth, file_name);
  return map;
}

void coll_map_free(GEN_COLL_MAP* map) {
  if (!map) return;
  gen_zo2_coll_map_free(map);
  KQ_FREE(map);
}

// The details come from the collision module's record of its last query, so this must run right
// after that query. On a miss the caller's record is left untouched.
uint8_t hit_read(uint8_t hit, KQ_COLL_HIT* out) {
  if (!hit || !out) return hit;
  GEN_COLL_INFO info{};
  gen_coll_get_last_info(&info);
  out->distance = info.distance;
  for (int k = 0; k < 3; ++k) {
    out->normal[k] = info.normal[k];
    out->point[k] = info.point[k];
  }
  return hit;
}

// Without a model or its map there is nothing to meet.
uint8_t sphere(const float* centre, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map, uint32_t flags,
               KQ_COLL_HIT* hit) {
  if (!model || !map) return 0;
  // The flags are set apart from the query, so each call sets its own and does not run with those
  // of the call before.
  gen_coll_set_flags(flags);
  return hit_read(gen_coll_sphere_zo2(centre[0], centre[1], centre[2], radius, model, map), hit);
}

uint8_t ray(const float* start, const float* end, float radius, GEN_ZO2_MODEL* model, GEN_COLL_MAP* map,
            uint32_t flags) {
  if (!model || !map) return 0;
  gen_coll_set_flags(flags);
  return gen_coll_ray_zo2(start, end, radius, model, map);
}

void material_scroll(GEN_ZO2_MODEL* model, int32_t reference, float amount) {
  int32_t* list = nullptr;
  const int32_t count = zn_3d_object_reference_get_material_list(model, reference, &list);
  // Works on a copy of each material and writes it back; a null list means no pass at all.
  for (int32_t i = 0; list && i < count; ++i) {
    GEN_ZO2_MATERIAL material{};
    zn_3d_object_get_material(model, list[i], &material);
    material.properties |= 0x80;
    material.texture_matrix[5] -= amount;
    zn_3d_object_set_material(model, list[i], &material);
  }
}

}  // namespace

// Leaves the sound and clock entries alone; the caller fills those.
void kq_course_models_defaults(KQ_COURSE_ENGINE* engine) {
  engine->model_load = model_load;
  engine->model_free = model_free;
  engine->reference_find = reference_find;
  engine->coll_map_load = coll_map_load;
  engine->coll_map_free = coll_map_free;
  engine->sphere = sphere;
  engine->ray = ray;
  engine->reference_rotate = zn_3d_object_reference_matrix_rotate;
  engine->material_scroll = material_scroll;
}
