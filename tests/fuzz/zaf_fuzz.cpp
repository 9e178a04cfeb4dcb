// Arbitrary ZAF files, each driving the skinning of a model whose skeletal block and face-group skin
// stream come from the same input: [u16 ZAF size][u16 skeletal size][ZAF][skeletal block][skin stream].
// Whatever the reader accepts must skin without reading or writing outside the model's blocks.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_platform.h"
#include "gen_info.h"
#include "gen_zaf.h"
#include "gen_zo2.h"

namespace {

constexpr uint32_t kVertices = 4;
constexpr uint32_t kOutputs = 3 * 16 * kVertices;  // positions, normals, texture coordinates

// A block of exactly the size the model is told, 16-byte aligned (sizes are kept multiples of 16), so
// that the sanitizer sees its end.
uint8_t* block(size_t size) {
  return static_cast<uint8_t*>(std::aligned_alloc(16, size == 0 ? 16 : size));
}

size_t round16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up(false);
  fuzz_reports_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 8192) return 0;  // a bound on the work of one input
  const size_t zaf_size = data[0] | data[1] << 8, skeletal_size = data[2] | data[3] << 8;
  if (4 + zaf_size + skeletal_size > size) return 0;
  const uint8_t* zaf_bytes = data + 4;
  const uint8_t* skeletal = zaf_bytes + zaf_size;
  const uint8_t* stream = skeletal + skeletal_size;
  const size_t stream_size = size - 4 - zaf_size - skeletal_size;

  GEN_ZAF zaf{};
  if (!gen_zaf_load_bytes(&zaf, "f.zaf", zaf_bytes, zaf_size)) return 0;
  gen_zaf_find_animation(&zaf, "walk");

  GEN_ZO2_FACE_GROUP face{};
  face.num_vertices = kVertices;
  face.vertices = 0;
  face.normals = 16 * kVertices;
  face.texture_coordinates = 32 * kVertices;
  face.skin = kOutputs;
  GEN_ZO2_MATERIAL_GROUP group{};
  group.properties = 3;
  group.num_face_groups = 1;
  group.face_groups = &face;
  GEN_ZO2_MODEL model{};
  model.in_use = 1;
  model.header.properties = GEN_ZO2_SKINNED;
  model.header.data_block_size = static_cast<uint32_t>(round16(kOutputs + stream_size));
  model.header.skeletal_block_size = static_cast<uint32_t>(skeletal_size);
  model.vertex_data = block(model.header.data_block_size);
  std::memset(model.vertex_data, 0, model.header.data_block_size);
  std::memcpy(model.vertex_data + kOutputs, stream, stream_size);
  model.skeletal_data = block(round16(skeletal_size));
  if (skeletal_size) std::memcpy(model.skeletal_data, skeletal, skeletal_size);

  const ZN_3D_OBJECT_STATE states[2] = {{1, 0, 1.25f}, {0, 0, 0.6f}};
  for (const ZN_3D_OBJECT_STATE& s : states) {
    ZN_3D_OBJECT_STATE state = s;
    gen_zo2_compute_skeletal(&model, &state, &zaf);
    if (stream_size == 0) continue;
    gen_mgr2_current_model = &model;
    gen_mgr2_skin_face_group(&face, &group);
    gen_mgr2_current_model = nullptr;
  }
  std::free(model.vertex_data);
  std::free(model.skeletal_data);
  gen_zaf_free(&zaf);
  fuzz_input_done();
  return 0;
}
