// Stands in until the ZO2 model reader and its drawing are built.
#include "gen_zn.h"
#include "gen_zo2.h"

void gen_zo2_free_all() {}
void gen_mgr2_free_draw_lists() {}
void gen_zo2_set_pass(int32_t) {}
void gen_zo2_draw(GEN_ZO2_MODEL*, ZN_3D_OBJECT_STATE*, GEN_ZAF*) {}
void gen_zo2_properties_set(GEN_ZO2_MODEL*, uint32_t) {}
float* zn_3d_object_get_reference_matrix_pointer(GEN_ZO2_MODEL*, int32_t) { return nullptr; }
int32_t zn_3d_object_reference_get_material_list(GEN_ZO2_MODEL*, int32_t, int32_t** list) {
  if (list) *list = nullptr;
  return 0;
}
void zn_3d_object_get_material(GEN_ZO2_MODEL*, int32_t, GEN_ZO2_MATERIAL*) {}
void zn_3d_object_set_material(GEN_ZO2_MODEL*, int32_t, const GEN_ZO2_MATERIAL*) {}
void zn_3d_light_compute_spheres(ZN_3D_WORLD*) {}
