// The course game's way to the model store and the collision queries. The model reader and the
// collision queries are not in the engine yet: until they are, no course model loads and nothing
// collides.
#include "kq_course.h"

namespace {

GEN_ZO2_MODEL* model_load(const char*) { return nullptr; }
void model_free(GEN_ZO2_MODEL*) {}
int32_t reference_find(GEN_ZO2_MODEL*, const char*) { return -1; }
GEN_COLL_MAP* coll_map_load(GEN_ZO2_MODEL*, const char*, int32_t, int32_t) { return nullptr; }
void coll_map_free(GEN_COLL_MAP*) {}
uint8_t sphere(const float*, float, GEN_ZO2_MODEL*, GEN_COLL_MAP*, uint32_t, KQ_COLL_HIT*) { return 0; }
uint8_t ray(const float*, const float*, float, GEN_ZO2_MODEL*, GEN_COLL_MAP*, uint32_t) { return 0; }
void material_scroll(GEN_ZO2_MODEL*, int32_t, float) {}

}  // namespace

void kq_course_models_defaults(KQ_COURSE_ENGINE* engine) {
  engine->model_load = model_load;
  engine->model_free = model_free;
  engine->reference_find = reference_find;
  engine->coll_map_load = coll_map_load;
  engine->coll_map_free = coll_map_free;
  engine->sphere = sphere;
  engine->ray = ray;
  engine->material_scroll = material_scroll;
}
