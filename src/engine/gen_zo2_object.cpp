// What the scene reads and changes in a loaded model: reference matrices and materials.
#include <cstring>

#include "gen_info.h"
#include "gen_zo2.h"

namespace {
// Upper bound on the entries in one answer. A reference with 101 groups that carry a material
// fills all 100 slots, reports the overflow and still returns 100.
constexpr int32_t kMaxMaterialList = 100;
// One buffer shared by all calls: the next query overwrites it, so a caller must use or copy the
// entries before asking again. Only the first entries, up to the returned count, belong to the
// current answer.
int32_t material_list[kMaxMaterialList];
}  // namespace

float* zn_3d_object_get_reference_matrix_pointer(GEN_ZO2_MODEL* object, int32_t reference_matrix_num) {
  if (object == nullptr || !object->in_use) return nullptr;
  GEN_ASSERT_AS(reference_matrix_num >= 0 && reference_matrix_num < object->header.num_references,
                "reference_matrix_num>=0 && reference_matrix_num<object->num_references");
  // The range is tested again after the assertion, so a bad number still gives null where the
  // assertion lets execution go on.
  if (reference_matrix_num < 0 || reference_matrix_num >= object->header.num_references) return nullptr;
  const int32_t matrix_index = object->references[reference_matrix_num].matrix;
  GEN_ASSERT_AS(matrix_index >= 0 && matrix_index < object->header.num_reference_matrices,
                "matrix_index>=0 && matrix_index<object->num_reference_matrices");
  if (matrix_index >= object->header.num_reference_matrices) return nullptr;
  // Points into the model's own matrices, so a write through it moves the reference itself.
  return object->matrices[matrix_index];
}

int32_t zn_3d_object_reference_get_material_list(GEN_ZO2_MODEL* model, int32_t reference, int32_t** list) {
  // Set before any check, so the caller gets a valid pointer even when the count is 0.
  if (list) *list = material_list;
  if (model == nullptr || !model->in_use) return 0;
  GEN_ASSERT(reference >= 0 && reference < model->header.num_references);
  if (reference < 0 || reference >= model->header.num_references) return 0;
  const GEN_ZO2_INTERNAL_REFERENCE& object = model->internal_references[model->references[reference].internal_reference];
  int32_t count = 0;
  for (uint32_t g = 0; g < object.num_material_groups; ++g) {
    const uint16_t material = object.material_groups[g].material;
    // Material 0 means the group has none. Duplicates stay: groups with materials 3, 0, 3 give the
    // list 3, 3 and the count 2.
    if (material == 0) continue;
    if (count == kMaxMaterialList) {
      gen_error("zn_3d_object_reference_get_material_list: too many materials for a single list");
      break;
    }
    material_list[count++] = material;
  }
  return count;
}

namespace {
// Material numbers start at 1, so 1 is materials[0] and num_materials is the last valid one. Zero
// gives null without tripping the assertion.
GEN_ZO2_MATERIAL* material_record(GEN_ZO2_MODEL* model, int32_t material) {
  if (model == nullptr || !model->in_use || material == 0) return nullptr;
  GEN_ASSERT(material > 0 && material <= model->header.num_materials);
  if (material < 0 || material > model->header.num_materials) return nullptr;
  return &model->materials[material - 1];
}
}  // namespace

void zn_3d_object_get_material(GEN_ZO2_MODEL* model, int32_t material, GEN_ZO2_MATERIAL* out) {
  GEN_ZO2_MATERIAL* record = material_record(model, material);
  // When the number names no record, out keeps its old contents.
  if (record && out) *out = *record;
}

void zn_3d_object_set_material(GEN_ZO2_MODEL* model, int32_t material, const GEN_ZO2_MATERIAL* in) {
  GEN_ZO2_MATERIAL* record = material_record(model, material);
  if (record && in) *record = *in;
}

void gen_zo2_properties_set(GEN_ZO2_MODEL* model, uint32_t bits) {
  if (model == nullptr) return;
  // Bits are only added here, never cleared, and those above bit 15 are lost in the cast.
  model->header.properties = static_cast<uint16_t>(model->header.properties | bits);
  // The raw header follows, so a checksum taken afterwards sees the model as it is in memory.
  model->header.raw[2] = static_cast<uint8_t>(model->header.properties);
  // Low byte first: properties 0x0180 puts 0x80 in raw[2] and 0x01 in raw[3].
  model->header.raw[3] = static_cast<uint8_t>(model->header.properties >> 8);
}
