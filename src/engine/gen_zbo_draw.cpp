// Drawing of ZBO models: skinning of the bone-weighted vertices, node culling and the per-face-group
// vertex lists drawn through the vertex-array entry points.
#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gen_cull.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_tex.h"
#include "gen_zbo.h"
#include "gen_zbo_rvertex.h"

namespace {

// References placing references deeper than this are not drawn.
constexpr int32_t kMaxDrawDepth = 16;
// Size of the table of 1/n used for averaging normals; entry 0 is 0, and counts from 50 up are
// divided directly.
constexpr int32_t kReciprocals = 50;

// Shared by all models and overwritten by each call of skin(), so its contents are only good until
// the next skinned model is drawn.
float* aux_matrix = nullptr;  // 12 floats per bone, the pose between two frames
// Counted in floats, not bones: 12 for each bone.
int32_t aux_matrix_count = 0;
int32_t* aux_normals_count = nullptr;
int32_t aux_normals_count_size = 0;
float reciprocal[kReciprocals];
bool reciprocal_made = false;
// gen_mgr_draw() takes the skeleton from here, because its arguments carry only the face group and
// its material group.
GEN_ZBO_MODEL* current_model = nullptr;
int32_t culled_nodes = 0;  // -1: the log is off
// Number of gen_zbo_draw() calls now nested inside each other; 0 between top-level draws.
int32_t draw_depth = 0;

float* list_alloc(uint32_t floats, const char* label) {
  return static_cast<float*>(GEN_MALLOC_ZEROED(4ull * floats, label));
}

// Poses the skeleton for the given time and rebuilds all skinned vertices from it. The result goes
// into the skeletal's own skinned_vertices, which the normals, the vertex lists and the selection
// marker read afterwards, so this has to run before them. If the matrix array can't grow, the
// vertices keep their previous pose.
void skin(GEN_ZBO_SKELETAL* s, float time) {
  if (aux_matrix_count < 12 * s->num_bones) {
    void* grown = GEN_REALLOC(aux_matrix, &aux_matrix_count, 12 * s->num_bones, sizeof(float), "gen_zbo_aux_matrix");
    if (grown == nullptr) return;
    aux_matrix = static_cast<float*>(grown);
  }
  const int32_t whole = static_cast<int32_t>(time);
  const int32_t frame = gen_math_fit_int_min_max(whole, 0, s->num_frames - 1);
  // The last frame blends towards frame 0, which closes the loop. With 10 frames, time 2.25 mixes
  // a quarter of frame 3 into frame 2, and time 9.5 lies halfway between frames 9 and 0. A time
  // past the end, such as 12.5, is clamped to frame 9 but keeps its fraction of 0.5.
  const int32_t next = frame == s->num_frames - 1 ? 0 : frame + 1;
  const float t = time - static_cast<float>(whole);
  const float* a = s->matrices + 12 * s->num_bones * frame;
  const float* b = s->matrices + 12 * s->num_bones * next;
  // The matrices are blended element by element, so a bone halfway between two rotations is not an
  // exact rotation itself.
  for (int32_t i = 0; i < 12 * s->num_bones; ++i) aux_matrix[i] = a[i] + (b[i] - a[i]) * t;
  // The loop below only adds, so the sums must start at zero; 16 bytes are the 4 floats of one
  // vertex.
  std::memset(s->skinned_vertices, 0, 16u * s->num_skinned_vertices);
  for (int32_t i = 0; i < s->num_weights; ++i) {
    const GEN_ZBO_WEIGHT& w = s->weights[i];
    const float* m = aux_matrix + 12 * w.bone;
    float* v = s->skinned_vertices + 4 * w.vertex;
    // A bone matrix is four columns of three floats, the last one (9 to 11) being the translation.
    // Because x, y, z and w already contain the weight, adding up the records of a vertex gives
    // its weighted blend: with weights 0.75 and 0.25, w brings in three quarters of one bone's
    // translation and a quarter of the other's.
    v[0] += m[0] * w.x + m[3] * w.y + m[6] * w.z + m[9] * w.w;
    v[1] += m[1] * w.x + m[4] * w.y + m[7] * w.z + m[10] * w.w;
    v[2] += m[2] * w.x + m[5] * w.y + m[8] * w.z + m[11] * w.w;
  }
}

// Follows the two steps from a face index to a position: the index counts from the group's first
// texture vertex, and that entry names the skinned vertex. With first_texture_vertex 100, index 5
// reads entry 105. Several texture vertices may name the same skinned vertex with different
// coordinates.
uint32_t skinned_vertex_of(const GEN_ZBO_SKELETAL* s, const GEN_ZBO_MATERIAL_GROUP* g, uint16_t index) {
  return s->texture_vertices[index + g->first_texture_vertex].vertex;
}

}  // namespace

void gen_zbo_draw_reset() {
  current_model = nullptr;
  culled_nodes = 0;
  draw_depth = 0;
}

// The sizes go back to zero together with the pointers; a size left behind would make the next
// draw skip the allocation and write through null.
void gen_zbo_draw_deinit() {
  if (aux_matrix != nullptr) GEN_FREE(aux_matrix);
  aux_matrix = nullptr;
  aux_matrix_count = 0;
  if (aux_normals_count != nullptr) GEN_FREE(aux_normals_count);
  aux_normals_count = nullptr;
  aux_normals_count_size = 0;
  current_model = nullptr;
}

int32_t gen_zbo_culled_node_count() { return culled_nodes; }
GEN_ZBO_MODEL* gen_zbo_current_model() { return current_model; }

int32_t gen_zbo_root_space_groups(const GEN_ZBO_FRAME* frame, int32_t* out, int32_t capacity) {
  if (frame == nullptr || frame->num_nodes == 0) return 0;
  // Children come before their parents, so a walk from the root towards lower numbers ends.
  int32_t stack[64];
  int32_t depth = 0, count = 0;
  // The last node is the root.
  stack[depth++] = frame->num_nodes - 1;
  while (depth > 0) {
    const GEN_ZBO_NODE& node = frame->nodes[stack[--depth]];
    if (node.flags & 1) {
      // Children are pushed in reverse so that they are popped in their stored order: for indices
      // 3 and 5, 5 is pushed first and 3 is visited first.
      for (int32_t k = node.num_indices - 1; k >= 0 && depth < 64; --k) stack[depth++] = node.indices[k];
    } else {
      for (int32_t k = 0; k < node.num_indices && count < capacity; ++k) out[count++] = node.indices[k];
    }
  }
  return count;
}

// Gives each skinned vertex the average of the normals of the triangles that use it. This happens
// once per model, in the pose skin() has just produced; a non-null normals array marks it as done,
// and later poses reuse the same normals.
void gen_zbo_aux_compute_normals(GEN_ZBO_MODEL* model) {
  GEN_ZBO_SKELETAL* s = model->skeletal;
  if (s == nullptr || s->num_bones == 0 || s->normals != nullptr || s->num_skinned_vertices == 0) return;
  if (!reciprocal_made) {
    reciprocal[0] = 0;
    for (int32_t i = 1; i < kReciprocals; ++i) reciprocal[i] = 1.0f / static_cast<float>(i);
    reciprocal_made = true;
  }
  s->normals = list_alloc(4u * s->num_skinned_vertices, "gen_aux_normals");
  if (s->normals == nullptr) return;
  if (aux_normals_count_size < s->num_skinned_vertices) {
    void* grown = GEN_REALLOC(aux_normals_count, &aux_normals_count_size, s->num_skinned_vertices, sizeof(int32_t),
                              "gen_aux_normals_count");
    if (grown == nullptr) return;
    aux_normals_count = static_cast<int32_t*>(grown);
  }
  std::memset(aux_normals_count, 0, sizeof(int32_t) * s->num_skinned_vertices);
  int32_t groups[256];
  // Only triangles the root of frame 0 leads to contribute, from at most 256 space groups.
  const int32_t num_groups = gen_zbo_root_space_groups(&model->frames[0], groups, 256);
  for (int32_t sgi = 0; sgi < num_groups; ++sgi) {
    const GEN_ZBO_SPACE_GROUP& sg = model->frames[0].space_groups[groups[sgi]];
    for (int32_t g = 0; g < sg.num_material_groups; ++g) {
      const GEN_ZBO_MATERIAL_GROUP& mg = sg.material_groups[g];
      if (!(mg.properties & GEN_ZBO_SKINNED)) continue;
      for (int32_t f = 0; f < mg.num_face_groups; ++f) {
        const GEN_ZBO_FACE_GROUP& fg = mg.face_groups[f];
        if (fg.indices == nullptr) continue;
        for (int32_t k = 0; k + 2 < fg.num_indices; k += 3) {
          uint32_t v[3];
          // A skinned group's indices always name texture vertices (the drawing and the load checks
          // read them so too), with or without texture coordinates.
          for (int32_t c = 0; c < 3; ++c) v[c] = skinned_vertex_of(s, &mg, fg.indices[k + c]);
          float normal[3];
          gen_math_triangle_normal(s->skinned_vertices + 4 * v[0], s->skinned_vertices + 4 * v[1],
                                   s->skinned_vertices + 4 * v[2], normal);
          for (int32_t c = 0; c < 3; ++c) {
            float* n = s->normals + 4 * v[c];
            n[0] += normal[0];
            n[1] += normal[1];
            n[2] += normal[2];
            ++aux_normals_count[v[c]];
          }
        }
      }
    }
  }
  for (int32_t i = 0; i < s->num_skinned_vertices; ++i) {
    const int32_t count = aux_normals_count[i];
    // A vertex no triangle uses has count 0 and is multiplied by reciprocal[0], so its normal
    // stays zero instead of dividing by zero. A sum of 4 normals is scaled by 0.25. The average is
    // not brought back to unit length.
    const float r = count < kReciprocals ? reciprocal[count] : 1.0f / static_cast<float>(count);
    for (int32_t c = 0; c < 3; ++c) s->normals[4 * i + c] *= r;
  }
}

void gen_zbo_draw_cross(float x, float y, float z) { gen_gl_draw_axis_lines(x, y, z, 9999.0f); }

// Draws one face group from lists that hold a full copy of the data for each index, so no index
// array is handed to GL. The lists are made at the first draw and kept: unskinned groups are
// filled once, while skinned ones get positions and normals copied again each time because the
// pose changes. For a skinned group current_model must be the model that owns it. The stride is in
// floats.
void gen_mgr_draw(GEN_ZBO_FACE_GROUP* f, GEN_ZBO_MATERIAL_GROUP* g, int32_t stride) {
  if (f == nullptr || g == nullptr) return;
  const int32_t n = f->num_indices;
  if (!(f->properties & GEN_ZBO_INDEXED) || f->indices == nullptr) {
    if (f->vertex_list == nullptr) {
      for (int32_t i = 0; i < n; ++i) gen_error("gen_mgr_draw: only indexed vertices supported");
      // Reported once: the group is never drawn.
      f->vertex_list = list_alloc(1, "vertex list");
    }
    return;
  }
  if (n == 0) return;
  const bool skinned = (g->properties & GEN_ZBO_SKINNED) != 0;
  const GEN_ZBO_SKELETAL* s = current_model != nullptr ? current_model->skeletal : nullptr;
  if (skinned && (s == nullptr || s->num_bones == 0 || s->skinned_vertices == nullptr)) return;
  bool made = false;
  if (f->vertex_list == nullptr) {
    // Sized by the file's index count rather than the current one, so the lists still fit if
    // num_indices changes within that count.
    f->vertex_list = list_alloc(3u * f->file_num_indices, "vertex list");
    f->normal_list = list_alloc(3u * f->file_num_indices, "normal list");
    f->texcoord_list = list_alloc(2u * f->file_num_indices, "texcoord list");
    f->color_list = list_alloc(3u * f->file_num_indices, "color list");
    if (f->vertex_list == nullptr || f->normal_list == nullptr || f->texcoord_list == nullptr ||
        f->color_list == nullptr)
      return;
    made = true;
    if (!skinned) {
      for (int32_t i = 0; i < n; ++i) {
        const float* v = g->encoded_vertices + static_cast<int32_t>(f->indices[i]) * stride;
        // The optional parts follow the position in a fixed order, and p steps over those present.
        // With normals, texture coordinates and colours, they start at floats 3, 6 and 8; without
        // normals, the texture coordinates start at 3.
        const float* p = v + 3;
        std::memcpy(f->vertex_list + 3 * i, v, 12);
        if (g->properties & GEN_ZBO_NORMALS) {
          std::memcpy(f->normal_list + 3 * i, p, 12);
          p += 3;
        }
        if (g->properties & GEN_ZBO_TEXTURE_COORDINATES) {
          f->texcoord_list[2 * i] = p[0];
          // The v coordinate is negated here and in the skinned path below; both have to agree or
          // the textures of one kind would be flipped.
          f->texcoord_list[2 * i + 1] = -p[1];
          p += 2;
        }
        if (g->properties & GEN_ZBO_COLOURS) std::memcpy(f->color_list + 3 * i, p, 12);
      }
    }
  }
  if (skinned) {
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t vertex = skinned_vertex_of(s, g, f->indices[i]);
      std::memcpy(f->vertex_list + 3 * i, s->skinned_vertices + 4 * vertex, 12);
      if (s->normals != nullptr) std::memcpy(f->normal_list + 3 * i, s->normals + 4 * vertex, 12);
    }
    // Texture coordinates don't depend on the pose, so they are copied only for new lists or when
    // a refill is requested.
    if ((g->properties & GEN_ZBO_TEXTURE_COORDINATES) && (made || (g->properties & GEN_ZBO_REFILL_TEXTURE_COORDINATES))) {
      for (int32_t i = 0; i < n; ++i) {
        const GEN_ZBO_TEXTURE_VERTEX& tv = s->texture_vertices[f->indices[i] + g->first_texture_vertex];
        f->texcoord_list[2 * i] = tv.u;
        f->texcoord_list[2 * i + 1] = -tv.v;
      }
      g->properties ^= GEN_ZBO_REFILL_TEXTURE_COORDINATES;
    }
  }
  if (gen_gl_vertex_pointer == nullptr || gen_gl_draw_arrays == nullptr) return;
  glEnableClientState(GL_VERTEX_ARRAY);
  // Stride 0 means tightly packed, and the count before the pointer is the number of vertices in
  // the list.
  gen_gl_vertex_pointer(3, GL_FLOAT, 0, n, f->vertex_list);
  if ((g->properties & GEN_ZBO_NORMALS) || skinned) {
    glEnableClientState(GL_NORMAL_ARRAY);
    gen_gl_normal_pointer(GL_FLOAT, 0, n, f->normal_list);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (g->properties & GEN_ZBO_TEXTURE_COORDINATES) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gen_gl_tex_coord_pointer(2, GL_FLOAT, 0, n, f->texcoord_list);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // Skinned groups never get colours: their lists are filled from the skeletal, which has none.
  if ((g->properties & GEN_ZBO_COLOURS) && !skinned) {
    glEnableClientState(GL_COLOR_ARRAY);
    gen_gl_color_pointer(3, GL_FLOAT, 0, n, f->color_list);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  gen_gl_draw_arrays((f->properties & GEN_ZBO_STRIP) ? GL_TRIANGLE_STRIP : GL_TRIANGLES, 0, n);
  // Client state is global in GL; an array left enabled would be read by later drawing that didn't
  // set it.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

void gen_mgr_draw_material_group(GEN_ZBO_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* material) {
  if (group == nullptr) return;
  if (material != nullptr && material->texture >= 0) {
    glEnable(GL_TEXTURE_2D);
    gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, material->texture);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  // Bytes to floats, as gen_mgr_draw() steps through a float array.
  const int32_t stride = gen_mgr_vertex_size(group) / 4;
  // Every face group sees the refill request the group had when its drawing began.
  const uint8_t refill = group->properties & GEN_ZBO_REFILL_TEXTURE_COORDINATES;
  uint8_t after = refill;
  for (int32_t i = 0; i < group->num_face_groups; ++i) {
    // gen_mgr_draw() flips the refill bit after copying, so it is put back before each call.
    // Otherwise, with two face groups and the bit set, the first would clear it and the second
    // would keep its old coordinates.
    group->properties = static_cast<uint8_t>((group->properties & ~GEN_ZBO_REFILL_TEXTURE_COORDINATES) | refill);
    gen_mgr_draw(&group->face_groups[i], group, stride);
    // If no face group flips the bit, for example because they all returned early, the request
    // stays for the next draw.
    if ((group->properties & GEN_ZBO_REFILL_TEXTURE_COORDINATES) != refill) after = group->properties & 0x80;
  }
  group->properties = static_cast<uint8_t>((group->properties & ~GEN_ZBO_REFILL_TEXTURE_COORDINATES) | after);
}

// Draws a node and everything below it. A node outside the view ends the walk there, so its box
// must also enclose its children, or visible ones would vanish with it.
void gen_zbo_draw_node(GEN_ZBO_MODEL* model, GEN_ZBO_FRAME* frame, GEN_ZBO_NODE* node, int32_t node_number) {
  if (model == nullptr || frame == nullptr || node == nullptr) return;
  if (!(model->properties & GEN_ZBO_NO_NODE_CULLING)) {
    float centre[3];
    for (int32_t k = 0; k < 3; ++k) centre[k] = (node->box_min[k] + node->box_max[k]) * 0.5f;
    const float d[3] = {node->box_max[0] - centre[0], node->box_max[1] - centre[1], node->box_max[2] - centre[2]};
    // The sphere around the box reaches its corners: a box from (0,0,0) to (2,4,4) has centre
    // (1,2,2) and radius 3. It is larger than the box, so a node just out of view may still be
    // drawn.
    const float radius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!gen_sphere_in_frustum(centre, radius)) {
      if (culled_nodes >= 0) {
        ++culled_nodes;
        gen_history("node %i skiped... total %i\n", node_number, culled_nodes);
      }
      return;
    }
  }
  if (node->flags & 1) {
    for (int32_t k = 0; k < node->num_indices; ++k) {
      const int32_t child = node->indices[k];
      gen_zbo_draw_node(model, frame, &frame->nodes[child], child);
    }
    return;
  }
  for (int32_t k = 0; k < node->num_indices; ++k) {
    GEN_ZBO_SPACE_GROUP& sg = frame->space_groups[node->indices[k]];
    for (int32_t g = 0; g < sg.num_material_groups; ++g) {
      GEN_ZBO_MATERIAL_GROUP& mg = sg.material_groups[g];
      // Material numbers start at 1, so 3 means materials[2]; 0 draws without a texture.
      GEN_ZO2_MATERIAL* material = mg.material != 0 ? &model->materials[mg.material - 1] : nullptr;
      gen_mgr_draw_material_group(&mg, material);
    }
  }
}

// Draws a model and, recursively, the models it references, each under its own matrix. The time is
// passed on unchanged, so referenced models animate in step with the outer one.
void gen_zbo_draw(GEN_ZBO_MODEL* model, float time) {
  if (model == nullptr) {
    gen_error("gen_zbo_draw: NULL model");
    return;
  }
  if (model->in_use != 1) {
    gen_error("gen_zbo_draw: model not in use");
    return;
  }
  // A model that references itself, directly or through others, would otherwise recurse without
  // end.
  if (draw_depth >= kMaxDrawDepth) return;
  GEN_ZBO_MODEL* previous = current_model;
  current_model = model;
  ++draw_depth;
  GEN_ZBO_SKELETAL* s = model->skeletal;
  if (s != nullptr && s->num_bones != 0) {
    // The normals are computed from the skinned positions, so the order of these two calls
    // matters.
    skin(s, time);
    gen_zbo_aux_compute_normals(model);
  }
  GEN_ZBO_FRAME* frame = &model->frames[0];
  if ((model->properties & GEN_ZBO_DRAW_NODE_TREE) && frame->num_nodes != 0)
    gen_zbo_draw_node(model, frame, &frame->nodes[frame->num_nodes - 1], 0);
  const int32_t selected = gen_zbo_rvertex_selected();
  // Marks the selected vertex with a blue cross at its posed position, then sets the colour back
  // to white so that what follows isn't tinted.
  if (selected != -1 && s != nullptr && selected >= 0 && selected < s->num_skinned_vertices) {
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0, 0, 1);
    const float* v = s->skinned_vertices + 4 * selected;
    gen_zbo_draw_cross(v[0], v[1], v[2]);
    glColor3f(1, 1, 1);
  }
  for (int32_t i = 0; i < frame->num_references; ++i) {
    const uint16_t number = model->references[frame->references[i].reference];
    if (number >= gen_zbos_count) continue;  // a reference without a name
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Multiplied onto the current matrix, so nested references add up their placements; the push
    // and pop keep one reference's matrix from affecting the next.
    glMultMatrixf(frame->references[i].matrix);
    gen_zbo_draw(&gen_zbos[number], time);
    glPopMatrix();
    current_model = model;
  }
  if (frame->num_nodes != 0) gen_zbo_draw_node(model, frame, &frame->nodes[0], 0);
  --draw_depth;
  // A nested draw hands the outer model back its place; the model of a top-level draw stays current.
  current_model = draw_depth > 0 ? previous : model;
  // Turns the log off until gen_zbo_draw_reset(), so culled nodes are not reported on every draw.
  // A referenced model ends it as well when its own draw completes.
  culled_nodes = -1;
}
