// Arbitrary bytes as the collision-map cache of a small fixed model: a map the reader accepts and
// that fits the model is queried, so whatever the reader lets through is safe to use.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fuzz_platform.h"
#include "gen_coll.h"
#include "gen_zo2.h"

namespace {

// Two triangles of one reference placed by the identity: vertex entries of 16 bytes from offset 0.
constexpr float kVertices[6][4] = {{-1, 0, -1, 0}, {-1, 0, 2, 0}, {2, 0, -1, 0},
                                   {0, -1, 0, 0},  {0, 1, 0, 0},  {0, 0, 1, 0}};
GEN_ZO2_REFERENCE reference{};
GEN_ZO2_REFERENCE_MATRIX matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1};
GEN_ZO2_MODEL model{};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up(false);
  fuzz_reports_quiet();
  reference.collision_type = 1;
  model.in_use = 1;
  model.header.num_references = model.header.num_reference_matrices = 1;
  model.header.data_block_size = sizeof kVertices;
  model.references = &reference;
  model.reference_matrices = &matrix;
  model.vertex_data = static_cast<uint8_t*>(std::aligned_alloc(16, sizeof kVertices));
  std::memcpy(model.vertex_data, kVertices, sizeof kVertices);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // a bound on the work of one input
  GEN_COLL_MAP map{};
  gen_zo2_coll_map_read(&map, "f.col", data, size);
  if (!map.inited) return 0;
  if (gen_zo2_coll_map_fits(&model, &map)) {
    const float a[3] = {-3, 5, 1}, b[3] = {2, -4, -1}, lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    for (uint32_t flags : {uint32_t{GEN_COLL_NEAREST | GEN_COLL_BACK_FACES}, uint32_t{GEN_COLL_LIST}}) {
      gen_coll_set_flags(flags);
      gen_coll_sphere_zo2(0, 0.5f, 0, 2, &model, &map);
      gen_coll_ray_zo2(a, b, 0, &model, &map);
      gen_coll_ray_zo2(a, b, 0.5f, &model, &map);
      gen_coll_aabb_zo2(lo, hi, &model, &map);
    }
  }
  gen_zo2_coll_map_free(&map);
  return 0;
}
