// Collision maps over a rolling terrain of N x N quads: the build, and the queries the course game
// runs every step (a ball's sphere in nearest mode, the camera's thick ray, a plain ray).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <array>
#include <random>
#include <vector>

#include "gen_coll.h"
#include "gen_zo2.h"

namespace {

// One reference placing one object whose single face group is a triangle list over the grid.
struct Terrain {
  // The model holds raw pointers to this object's own members and vectors, so a copied or moved
  // Terrain would still refer to the old one. Keep it in place for as long as the model is used.
  explicit Terrain(int n) {
    std::memset(&model, 0, sizeof model);
    // Each quad gives two triangles of three vertices, and each vertex takes four floats: n = 128
    // makes 32768 triangles and 393216 floats, exactly as many as v steps over.
    const int triangles = 2 * n * n;
    vertices.resize(static_cast<size_t>(triangles) * 3 * 4);
    auto height = [](float x, float z) { return std::sin(x * 0.3f) * std::cos(z * 0.2f) * 2.0f; };
    float* v = vertices.data();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const float x0 = static_cast<float>(i), z0 = static_cast<float>(j);
        // The two triangles meet along the diagonal and wind the same way, with the cross product
        // of their edges pointing up. Height depends on x and z alone, so corners repeated by
        // neighbouring quads coincide and leave no gaps.
        const float quad[6][2] = {{x0, z0}, {x0, z0 + 1}, {x0 + 1, z0}, {x0 + 1, z0}, {x0, z0 + 1}, {x0 + 1, z0 + 1}};
        for (const auto& p : quad) {
          v[0] = p[0];
          v[1] = height(p[0], p[1]);
          v[2] = p[1];
          v[3] = 0;
          v += 4;
        }
      }
    // Face groups count vertices in 16 bits: one group per row of quads.
    faces.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      faces[i] = GEN_ZO2_FACE_GROUP{};
      faces[i].num_vertices = static_cast<uint16_t>(6 * n);
      // A byte offset into the vertex data, at 16 bytes a vertex: with n = 128 a row has 768
      // vertices, so row 1 starts at byte 12288.
      faces[i].vertices = static_cast<uint32_t>(i * 6 * n * 16);
    }
    group.num_face_groups = static_cast<uint16_t>(n);
    group.face_groups = faces.data();
    object.num_material_groups = 1;
    object.material_groups = &group;
    reference.collision_type = 1;
    reference.zone = -1;
    // Elements 0, 5, 10 and 15 are the diagonal, so this is the identity and the object stays
    // where its vertices put it.
    for (int k = 0; k < 16; ++k) matrix.matrix[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    matrix.max_scale = 1;
    model.header.version = GEN_ZO2_VERSION;
    model.header.num_references = 1;
    model.header.num_internal_references = 1;
    model.header.num_reference_matrices = 1;
    model.header.data_block_size = static_cast<uint32_t>(vertices.size() * 4);
    model.references = &reference;
    model.reference_matrices = &matrix;
    model.internal_references = &object;
    model.vertex_data = reinterpret_cast<uint8_t*>(vertices.data());
    model.in_use = 1;
  }
  std::vector<float> vertices;
  std::vector<GEN_ZO2_FACE_GROUP> faces;
  GEN_ZO2_MATERIAL_GROUP group{};
  GEN_ZO2_INTERNAL_REFERENCE object{};
  GEN_ZO2_REFERENCE reference{};
  GEN_ZO2_REFERENCE_MATRIX matrix{};
  GEN_ZO2_MODEL model{};
};

// The engine's logs go to the working folder: keep them out of the caller's.
void scratch_folder() {
  static bool done = false;
  if (done) return;
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char folder[] = "/tmp/coll-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  done = true;
}

void BM_CollMapBuild(benchmark::State& state) {
  scratch_folder();
  Terrain terrain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The map starts zeroed and is freed within each pass, so the time covers both the build and
    // the release; the terrain is made once, outside the loop.
    GEN_COLL_MAP map{};
    gen_zo2_coll_map_create(&terrain.model, &map, 50, 20);
    benchmark::DoNotOptimize(map.num_nodes);
    gen_zo2_coll_map_free(&map);
  }
  state.counters["triangles"] = 2.0 * static_cast<double>(state.range(0) * state.range(0));
}
BENCHMARK(BM_CollMapBuild)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

enum Query { SPHERE, RAY, THICK_RAY };

template <Query kind>
void BM_CollQuery(benchmark::State& state) {
  scratch_folder();
  const int n = static_cast<int>(state.range(0));
  Terrain terrain(n);
  GEN_COLL_MAP map{};
  gen_zo2_coll_map_create(&terrain.model, &map, 50, 20);
  // The fixed seed repeats the same points on each run, which keeps the timings comparable.
  std::mt19937 rng(1218);
  std::uniform_real_distribution<float> across(1.0f, static_cast<float>(n - 1));
  std::vector<std::array<float, 3>> points(1024);
  // The terrain never rises above 2, so each point starts over it. A sphere of radius 0.5 reaches
  // down to 1.7 and can touch only near the crests; elsewhere the query is timed as a miss.
  for (auto& p : points) p = {across(rng), 2.2f, across(rng)};
  const uint32_t flags = kind == SPHERE ? uint32_t{GEN_COLL_NEAREST} : kind == THICK_RAY ? uint32_t{GEN_COLL_BACK_FACES} : 0u;
  // The flags are set apart from the query calls and outlast them, hence the reset to 0 after the
  // loop.
  gen_coll_set_flags(flags);
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const auto& p = points[i++ % points.size()];
    if (kind == SPHERE) {
      hits += gen_coll_sphere_zo2(p[0], p[1], p[2], 0.5f, &terrain.model, &map);
    } else {
      // The far end lies below the terrain's lowest possible height of -2, so the ray descends
      // through the whole range of heights.
      const float end[3] = {p[0] + 3, -5, p[2] + 2};
      hits += gen_coll_ray_zo2(p.data(), end, kind == THICK_RAY ? 0.1f : 0.0f, &terrain.model, &map);
    }
  }
  benchmark::DoNotOptimize(hits);
  gen_coll_set_flags(0);
  gen_zo2_coll_map_free(&map);
}
BENCHMARK_TEMPLATE(BM_CollQuery, SPHERE)->Arg(128);
BENCHMARK_TEMPLATE(BM_CollQuery, RAY)->Arg(128);
BENCHMARK_TEMPLATE(BM_CollQuery, THICK_RAY)->Arg(128);

}  // namespace

BENCHMARK_MAIN();
