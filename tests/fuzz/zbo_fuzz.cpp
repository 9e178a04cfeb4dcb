// The ZBO reader on arbitrary files. A model it accepts must be safe to walk: every number the drawing
// follows lies inside its array and children come before their parents. A skinned one is then walked
// by the vertex reduction, whose undo and redo must put the vertices in use back as they were; then
// everything is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "fuzz_platform.h"
#include "gen_info.h"
#include "gen_zbo.h"
#include "gen_zbo_rvertex.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check_numbers(const GEN_ZBO_MODEL* m) {
  require(m->num_frames > 0 && m->frames != nullptr);
  const GEN_ZBO_SKELETAL* s = m->skeletal;
  const uint32_t texture_vertices = s && s->num_bones ? s->num_texture_vertices : 0;
  for (int32_t fi = 0; fi < m->num_frames; ++fi) {
    const GEN_ZBO_FRAME& frame = m->frames[fi];
    for (int32_t n = 0; n < frame.num_nodes; ++n) {
      const GEN_ZBO_NODE& node = frame.nodes[n];
      for (int32_t k = 0; k < node.num_indices; ++k)
        require((node.flags & 1) ? node.indices[k] < n : node.indices[k] < frame.num_space_groups);
    }
    for (int32_t g = 0; g < frame.num_space_groups; ++g) {
      const GEN_ZBO_SPACE_GROUP& sg = frame.space_groups[g];
      for (int32_t mi = 0; mi < sg.num_material_groups; ++mi) {
        const GEN_ZBO_MATERIAL_GROUP& mg = sg.material_groups[mi];
        require(mg.material <= m->num_materials);
        for (int32_t f = 0; f < mg.num_face_groups; ++f) {
          const GEN_ZBO_FACE_GROUP& fg = mg.face_groups[f];
          if (fg.indices == nullptr) continue;
          require(fg.num_indices <= fg.file_num_indices);
          for (int32_t k = 0; k < fg.num_indices; ++k)
            require((mg.properties & GEN_ZBO_SKINNED) ? fg.indices[k] + uint64_t{mg.first_texture_vertex} < texture_vertices
                                                      : fg.indices[k] < mg.num_encoded_vertices);
        }
      }
    }
    for (int32_t k = 0; k < frame.num_references; ++k) require(frame.references[k].reference < m->num_references);
  }
  if (s == nullptr || s->num_bones == 0) return;
  for (int32_t i = 0; i < s->num_weights; ++i)
    require(s->weights[i].vertex < s->num_skinned_vertices && s->weights[i].bone < s->num_bones);
  for (uint32_t i = 0; i < texture_vertices; ++i) require(s->texture_vertices[i].vertex < s->num_skinned_vertices);
}

// The skinned vertices the index lists of frame 0 reach.
std::set<uint32_t> vertices_in_use(const GEN_ZBO_MODEL* m) {
  std::set<uint32_t> used;
  const GEN_ZBO_FRAME& frame = m->frames[0];
  for (int32_t g = 0; g < frame.num_space_groups; ++g)
    for (int32_t mi = 0; mi < frame.space_groups[g].num_material_groups; ++mi) {
      const GEN_ZBO_MATERIAL_GROUP& mg = frame.space_groups[g].material_groups[mi];
      if (!(mg.properties & GEN_ZBO_SKINNED)) continue;
      for (int32_t f = 0; f < mg.num_face_groups; ++f) {
        const GEN_ZBO_FACE_GROUP& fg = mg.face_groups[f];
        for (int32_t k = 0; fg.indices && k < fg.num_indices; ++k)
          used.insert(m->skeletal->texture_vertices[fg.indices[k] + mg.first_texture_vertex].vertex);
      }
    }
  return used;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_platform_up(false);  // the runtime allocator, so the sanitizer sees every block's exact end
  fuzz_reports_quiet();
  gen_zbo_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_file_write("f.zbo", data, size)) return 0;
  const int32_t n = gen_zbo_create();
  if (n < 0) return 0;
  gen_zbo_load(&gen_zbos[n], "f.zbo");
  GEN_ZBO_MODEL* model = &gen_zbos[n];
  if (model->in_use) check_numbers(model);
  if (model->in_use == 1 && model->skeletal != nullptr && model->skeletal->num_bones != 0) {
    gen_zbo_aux_mark_shared_vertices(model);
    for (int32_t mode = 0; mode <= 5; ++mode) {
      if (mode == 3) continue;  // a merge needs the pair the hint finds
      int32_t a = 0, b = 1;
      gen_zbo_aux_search_rvertex(model, mode, &a, &b);
    }
    const std::set<uint32_t> before = vertices_in_use(model);
    const int32_t applied = gen_zbo_rvertex_applied_count();
    gen_zbo_rvertex_hint(model);
    if (gen_zbo_rvertex_applied_count() != applied) {
      const std::set<uint32_t> merged = vertices_in_use(model);
      require(merged.size() <= before.size());
      gen_zbo_rvertex_undo(model);
      require(vertices_in_use(model) == before);
      gen_zbo_rvertex_redo(model);
      require(vertices_in_use(model) == merged);
    }
    check_numbers(model);
  }
  gen_zbo_free_all();
  gen_info_reset_error_file();
  fuzz_input_done();
  return 0;
}
