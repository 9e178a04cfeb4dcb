// Drawing of ZO2 models: per-reference culling and lighting, material groups in up to four texture
// passes, and the opaque pass's per-texture draw lists.
#include <cstring>

#include "gen_cull.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "gen_ligh.h"
#include "gen_math.h"
#include "gen_mem.h"
#include "gen_tex.h"
#include "gen_zaf.h"
#include "gen_zn_world.h"
#include "gen_zn_zone.h"
#include "gen_zo2.h"

// Draws a loaded model with fixed-function OpenGL. gen_zo2_draw walks the references, culls each
// against the frustum and its distance range, sets lighting and hands the object's material groups
// on. In the opaque pass of a model drawn by node, textured groups are queued by texture and drawn
// after the walk; other groups are drawn at once. Both routes meet in
// gen_mgr2_draw_material_group, which sets the state for up to four texture passes and sends
// vertex arrays. The pass number, pass mask, clamp and reflection flags and current model are
// shared variables, so they must be right before a group is drawn.
GEN_ZO2_MODEL* gen_mgr2_current_model = nullptr;

namespace {

// Roughly 1/255: a byte of 255 becomes 0.99998, a hair under full intensity.
constexpr float kByteToColour = 0.0039215f;

// 0 skips translucent references and 1 skips the opaque ones; another value filters neither kind.
int32_t pass = 0;
// Bits choose the texture passes of a material group: 1 base, 2 reflection, 4 detail, 8 second
// map. 15 allows all four.
uint16_t pass_mask = 15;
uint8_t clamp_flag = 0;
// Non-zero while the reflection pass runs, so that gen_mgr2_draw_face_group leaves vertex colours
// out of it.
uint8_t reflection_flag = 0;
// Stored with queued groups, because the list drawing happens after the walk and must find the
// reference's matrix again.
int32_t current_reference = 0;

float texture_matrix[16];
float reflection_matrix[16];
bool texture_matrix_made = false;
bool reflection_matrix_made = false;

// Indexed by texture number. Each list holds the first and last index of a chain in the groups
// pool, or -1 when empty; indices stay valid when the pool moves on growth.
GEN_MGR2_DRAW_LIST* lists = nullptr;
int32_t lists_count = 0;
GEN_MGR2_DRAW_GROUP* groups = nullptr;
int32_t groups_allocated = 0;
int32_t groups_used = 0;

void identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The six elements 11, 12, 21, 22, 31, 32 of a material's matrix in a 4x4 texture matrix.
void load_texture_matrix(const float* six) {
  // The identity is made once; later calls overwrite the same six elements, so the other ten keep
  // their identity values.
  gen_mgr2_init_texture_matrix();
  texture_matrix[0] = six[0];
  texture_matrix[1] = six[1];
  texture_matrix[4] = six[2];
  texture_matrix[5] = six[3];
  texture_matrix[12] = six[4];
  texture_matrix[13] = six[5];
  glMatrixMode(GL_TEXTURE);
  // Each push here needs one pop_texture_matrix after the drawing, or the small texture matrix
  // stack fills up.
  glPushMatrix();
  glLoadMatrixf(texture_matrix);
  glMatrixMode(GL_MODELVIEW);
}

void pop_texture_matrix() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

void face_groups_draw(GEN_ZO2_MATERIAL_GROUP* group) {
  for (uint32_t f = 0; f < group->num_face_groups; ++f) gen_mgr2_draw_face_group(&group->face_groups[f], group);
}

// A blended overlay pass (detail or second map) with its own texture, amount and matrix.
void overlay_pass(GEN_ZO2_MATERIAL_GROUP* group, const GEN_ZO2_MATERIAL* m, GEN_TEX_NUMBER texture, float amount,
                  const float* matrix) {
  // The overlay draws the same geometry again, with the amount as its alpha: 0.25 lets a quarter
  // of the overlay show over what is already there.
  glColor4f(m->red * kByteToColour, m->green * kByteToColour, m->blue * kByteToColour, amount);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, texture);
  load_texture_matrix(matrix);
  face_groups_draw(group);
  glDisable(GL_BLEND);
  pop_texture_matrix();
}

bool matrix_in_range(GEN_ZO2_MODEL* model, int32_t matrix_index) {
  return matrix_index >= 0 && matrix_index < model->header.num_reference_matrices;
}

}  // namespace

void gen_mgr2_init_texture_matrix() {
  if (texture_matrix_made) return;
  identity(texture_matrix);
  texture_matrix_made = true;
}

void gen_mgr2_init_reflection_matrix() {
  if (reflection_matrix_made) return;
  identity(reflection_matrix);
  reflection_matrix_made = true;
}

void gen_zo2_set_pass(int32_t value) { pass = value; }

void gen_zo2_draw(GEN_ZO2_MODEL* model, ZN_3D_OBJECT_STATE* state, GEN_ZAF* animation) {
  // Null or unused models are reported and nothing is drawn. Animation data must be given for a
  // skinned model and must be absent for any other; a mismatch also ends the call.
  if (model == nullptr) return gen_assert_failed("model!=NULL", __FILE__, __LINE__);
  if (!model->in_use) return gen_assert_failed("model->in_use", __FILE__, __LINE__);
  if (model->header.properties & GEN_ZO2_SKINNED) {
    if (!(GEN_ZO2_DRAW_MASK & 1)) return;
    if (animation == nullptr) {
      gen_error("gen_zo2_draw: you have to specify the animation data for the skeletal model");
      return;
    }
    if (state == nullptr) {
      gen_error("gen_zo2_draw: object state cant be NULL");
      return;
    }
    gen_zo2_compute_skeletal(model, state, animation);
  } else {
    if (!(GEN_ZO2_DRAW_MASK & 2)) return;
    if (animation != nullptr) {
      gen_error("gen_zo2_draw: sending animation data for a model that doesnt needs it");
      return;
    }
  }
  // The same condition is tested again in gen_zo2_draw_internal_reference, which does the
  // queueing. The two must agree, or groups would be queued and never drawn, or added to stale
  // lists.
  const bool lists_on = pass == 0 && (model->header.properties & GEN_ZO2_DRAWN_BY_NODE);
  if (lists_on) gen_mgr2_reset_draw_lists();
  // Remembers that lights are already off, so a run of unlit references sets that state once. Lit
  // ones call gen_zo2_lights_on each time.
  enum { UNKNOWN, ON, OFF } lighting = UNKNOWN;
  for (int32_t i = 0; i < model->header.num_references; ++i) {
    const GEN_ZO2_REFERENCE& r = model->references[i];
    if (r.flags & GEN_ZO2_REF_INVISIBLE) continue;
    // A reference without a zone is always drawn.
    if (zn_3d_render_context.zones_computed && r.zone != -1 && !zn_3d_zone_visible(r.zone)) continue;
    if (pass == 0 && (r.flags & GEN_ZO2_REF_TRANSLUCENT)) continue;
    if (pass == 1 && !(r.flags & GEN_ZO2_REF_TRANSLUCENT)) continue;
    current_reference = i;
    // A false result means the modelview matrix was pushed and multiplied; the glPopMatrix at the
    // end of the loop undoes it. A true result pushed nothing, so skipping is balanced.
    if (gen_zo2_cull_reference(model, i)) continue;
    if (r.flags & GEN_ZO2_REF_CLAMP) clamp_flag = 1;
    if ((r.flags & GEN_ZO2_REF_LIT) || zn_3d_render_context.node_lit) {
      gen_zo2_lights_on();
      lighting = ON;
    } else if (lighting != OFF) {
      gen_zo2_lights_off();
      lighting = OFF;
    }
    gen_zo2_draw_internal_reference(model, &model->internal_references[r.internal_reference]);
    clamp_flag = 0;
    glPopMatrix();
  }
  // The queued groups must be drawn before the next model resets the lists and replaces
  // gen_mgr2_current_model.
  if (lists_on) {
    gen_mgr2_draw_all_lists();
    clamp_flag = 0;
  }
  if (glIsEnabled(GL_ALPHA_TEST)) glDisable(GL_ALPHA_TEST);
}

// Returns true when the reference must not be drawn. On false the caller owns one pushed modelview
// matrix and has to pop it.
bool gen_zo2_cull_reference(GEN_ZO2_MODEL* model, int32_t reference) {
  const GEN_ZO2_REFERENCE& r = model->references[reference];
  const int32_t matrix_index = r.matrix;
  if (!matrix_in_range(model, matrix_index)) {
    gen_assert_failed("matrix_index>=0 && matrix_index<model->num_reference_matrices", __FILE__, __LINE__);
    return true;
  }
  const float* m = model->matrices[matrix_index];
  // Skinned models and models marked for no culling skip the distance range as well as the frustum
  // test.
  if (!(model->header.properties & (GEN_ZO2_SKINNED | GEN_ZO2_NO_CULLING))) {
    const GEN_ZO2_INTERNAL_REFERENCE& object = model->internal_references[r.internal_reference];
    const float* s = object.sphere;
    float centre[3];
    gen_math_transform_point(m, s, centre);
    // The largest scale keeps the sphere big enough under uneven scaling: radius 3 with max_scale
    // 2 is tested as 6.
    const float radius = model->reference_matrices[matrix_index].max_scale * s[3];
    if (!gen_sphere_in_frustum(centre, radius)) return true;
    const float d = gen_distance_point_frustum_plane(centre, GEN_FRUSTUM_NEAR);
    // The range is half open, so neighbouring levels of detail never both draw: at exactly 200 a 0
    // to 200 range fails and a 200 to 400 range passes.
    if (!(r.lod_min <= d && d < r.lod_max)) return true;
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMultMatrixf(m);
  return false;
}

void gen_zo2_lights_on() {
  glEnable(GL_LIGHTING);
  zn_3d_light_apply_ambient();
  // The light search runs once after lights_pending is set; later lit references reuse the active
  // lights.
  if (zn_3d_render_context.lights_pending) {
    glPushMatrix();
    // OpenGL transforms a light position by the modelview matrix current when it is set, so the
    // reference's own matrix must be replaced by the view matrix during this call.
    glLoadMatrixf(zn_3d_render_context.view_matrix);
    zn_3d_render_context.lights_pending = 0;
    if (zn_3d_render_context.world)
      zn_3d_light_search_and_activate(zn_3d_render_context.world, zn_3d_render_context.node_position, 3);
    glPopMatrix();
  }
}

void gen_zo2_lights_off() {
  const float white[4] = {1, 1, 1, 1};
  // With all eight lights off, white global ambient makes a surface show its ambient material
  // colour in full, as GL_LIGHTING itself is not switched here.
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
}

void gen_zo2_draw_internal_reference(GEN_ZO2_MODEL* model, GEN_ZO2_INTERNAL_REFERENCE* object) {
  // Face groups and draw lists take vertex data and matrices from this pointer, so it has to be
  // set before either is used.
  gen_mgr2_current_model = model;
  for (uint32_t g = 0; g < object->num_material_groups; ++g) {
    GEN_ZO2_MATERIAL_GROUP* group = &object->material_groups[g];
    // Material numbers start at 1 and 0 means none: number 3 selects materials[2].
    const uint32_t m = group->material;
    // A number past the material table (a damaged file) is drawn plain rather than read out of bounds.
    if (m == 0 || m > model->header.num_materials) {
      gen_mgr2_draw_material_group(group, nullptr, 1.0f);
      continue;
    }
    GEN_ZO2_MATERIAL* material = &model->materials[m - 1];
    // The texture number is the list index, so a material without a texture cannot be queued and
    // is drawn right away.
    if (pass == 0 && (model->header.properties & GEN_ZO2_DRAWN_BY_NODE) && material->texture != -1)
      gen_mgr2_add_to_draw_list(material->texture, group, material, 1.0f, static_cast<uint16_t>(current_reference),
                                clamp_flag, 0);
    else
      gen_mgr2_draw_material_group(group, material, 1.0f);
  }
}

// Draws a group once for each pass that pass_mask allows and the material has data for: base,
// detail, second map, then reflection. The overlays blend over the base, so this order matters.
// The alpha argument scales the reflection alone.
void gen_mgr2_draw_material_group(GEN_ZO2_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* m, float alpha) {
  if (pass_mask & 1) {
    bool texture_pushed = false;
    if (m == nullptr) {
      glDisable(GL_TEXTURE_2D);
      glColor4f(1, 1, 1, 1);
      glDisable(GL_BLEND);
    } else {
      if (m->opacity == 255 && !m->has_opacity_map) {
        glDisable(GL_BLEND);
        if (glIsEnabled(GL_ALPHA_TEST)) glDisable(GL_ALPHA_TEST);
      } else if (pass == 0) {
        // In the opaque pass a partly transparent material is cut out rather than blended: texels
        // with a resulting alpha above 0.5 are drawn whole, the rest are dropped.
        glDisable(GL_BLEND);
        if (!glIsEnabled(GL_ALPHA_TEST)) {
          glAlphaFunc(GL_GREATER, 0.5f);
          glEnable(GL_ALPHA_TEST);
        }
      } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
      }
      if (m->texture != -1) {
        if (m->properties & 0x80) {
          load_texture_matrix(m->texture_matrix);
          texture_pushed = true;
        }
        glEnable(GL_TEXTURE_2D);
        gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, m->texture);
        // Wrapping belongs to the texture object in OpenGL, so it is set again at each bind; the
        // same texture may serve clamped and repeating references.
        const GLint wrap = clamp_flag ? GL_CLAMP : GL_REPEAT;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
      } else {
        glDisable(GL_TEXTURE_2D);
      }
    }
    // Set both as current colour and as material colour, so it counts with lighting off as well as
    // on.
    const float colour[4] = {m ? m->red * kByteToColour : 1.0f, m ? m->green * kByteToColour : 1.0f,
                             m ? m->blue * kByteToColour : 1.0f, m ? m->opacity * kByteToColour : 1.0f};
    glColor4fv(colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, colour);
    face_groups_draw(group);
    if (glIsEnabled(GL_ALPHA_TEST)) glDisable(GL_ALPHA_TEST);
    if (texture_pushed) pop_texture_matrix();
  }
  if (m == nullptr) return;
  if ((pass_mask & 4) && m->detail_texture != -1 && m->detail_amount > 0)
    overlay_pass(group, m, m->detail_texture, m->detail_amount, m->detail_texture_matrix);
  if ((pass_mask & 8) && m->second_texture != -1 && m->second_amount > 0)
    overlay_pass(group, m, m->second_texture, m->second_amount, m->second_texture_matrix);
  if ((pass_mask & 2) && m->env_texture != -1 && m->env_amount > 0) {
    reflection_flag = 1;
    float a = 1.0f;
    // A full-strength reflection on an opaque material simply replaces the base. Otherwise it is
    // blended: opacity 255, env_amount 0.5 and alpha 1 give a = 0.5.
    if (!(m->opacity == 255 && !m->has_opacity_map && m->env_amount >= 1.0f)) {
      // The function too: left to what ran before, the reflection's alpha would count for nothing.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glEnable(GL_BLEND);
      a = m->opacity * m->env_amount * alpha * (1.0f / 255.0f);
    }
    glEnable(GL_TEXTURE_2D);
    gen_tex_bind(__FILE__, __LINE__, GL_TEXTURE_2D, m->env_texture);
    gen_mgr2_init_reflection_matrix();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadMatrixf(reflection_matrix);
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(m->red * kByteToColour, m->green * kByteToColour, m->blue * kByteToColour, a);
    // Sphere mapping makes the coordinates from normals and view direction, so those stored in the
    // face group are not used in this pass.
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_MODELVIEW);
    face_groups_draw(group);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_BLEND);
    pop_texture_matrix();
    reflection_flag = 0;
  }
}

void gen_mgr2_draw_face_group(GEN_ZO2_FACE_GROUP* face, GEN_ZO2_MATERIAL_GROUP* group) {
  if (gen_mgr2_current_model == nullptr) {
    gen_error("gen_mgr2_draw_face_group: you have to set gen_mgr2_current_model");
    return;
  }
  // Without these vertex array entry points nothing can be drawn, so the face group is skipped
  // quietly.
  if (gen_gl_vertex_pointer == nullptr || gen_gl_draw_arrays == nullptr) return;
  uint8_t* base = gen_mgr2_current_model->vertex_data;
  const GLsizei n = face->num_vertices;
  if (n == 0 || base == nullptr) return;
  glEnable(GL_VERTEX_ARRAY);
  // Elements lie 16 bytes apart in the block: a position uses 12 of them, a texture coordinate 8
  // and a colour all 16.
  gen_gl_vertex_pointer(3, GL_FLOAT, 16, n, base + face->vertices);
  if (group->properties & 1) {
    glEnable(GL_NORMAL_ARRAY);
    gen_gl_normal_pointer(GL_FLOAT, 16, n, base + face->normals);
  } else {
    glDisable(GL_NORMAL_ARRAY);
  }
  if (group->properties & 2) {
    glEnable(GL_TEXTURE_COORD_ARRAY);
    gen_gl_tex_coord_pointer(2, GL_FLOAT, 16, n, base + face->texture_coordinates);
  } else {
    glDisable(GL_TEXTURE_COORD_ARRAY);
  }
  if ((group->properties & 4) && pass == 0 && !reflection_flag) {
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_COLOR_ARRAY);
    // Bit 0x80 records that the colours were turned into floats in place. A second conversion
    // would read float bits as integers and ruin them.
    if (!(face->properties & 0x80)) {
      gen_mgr2_convert_colours(n, base + face->colours);
      face->properties |= 0x80;
    }
    gen_gl_color_pointer(4, GL_FLOAT, 16, n, base + face->colours);
  } else {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_COLOR_ARRAY);
  }
  if (face->properties & 1) {
    glDisable(GL_CULL_FACE);
    gen_gl_draw_arrays(GL_TRIANGLE_STRIP, 0, n);
  } else {
    gen_gl_draw_arrays(GL_TRIANGLES, 0, n);
  }
}

// Rewrites four 32-bit integers per vertex as floats in place, 255 becoming 1.0 and 51 becoming
// 0.2.
void gen_mgr2_convert_colours(int32_t count, void* colours) {
  uint8_t* p = static_cast<uint8_t*>(colours);
  for (int32_t i = 0; i < count * 4; ++i) {
    uint32_t value;
    std::memcpy(&value, p + 4 * i, 4);
    const float f = static_cast<float>(value) * (1.0f / 255.0f);
    std::memcpy(p + 4 * i, &f, 4);
  }
}

// Shifts four values per vertex in place and returns the address just past them, so a caller can
// go on to a following array.
uint32_t* gen_mgr2_shift_colours(int32_t count, uint32_t* values) {
  for (int32_t i = 0; i < count * 4; ++i) values[i] <<= 23;
  return values + count * 4;
}

// Appends a group to the list of texture t. Property 0 queues the normal passes and may queue a
// second entry for the reflection; property 1 is that second entry.
void gen_mgr2_add_to_draw_list(GEN_TEX_NUMBER t, GEN_ZO2_MATERIAL_GROUP* group, GEN_ZO2_MATERIAL* material,
                               float alpha, uint16_t reference, uint8_t clamp, uint8_t property) {
  if (t < 0) {
    gen_error("gen_mgr2_add_to_draw_list: out of range %i", t);
    return;
  }
  if (property > 1) {
    // Nothing is queued: a group under a pass mask nobody asked for would be drawn in passes its
    // material never meant to have.
    gen_error("gen_mgr2_add_to_draw_list: wrong property number");
    return;
  }
  // Links are 16-bit: a full array draws the group at once rather than wrap them.
  if (groups_used >= GEN_MGR2_MAX_GROUPS) {
    const uint16_t saved = pass_mask;
    // No separate reflection entry is queued on this path, so property 0 keeps all four passes.
    pass_mask = property == 0 ? 15 : 2;
    gen_mgr2_draw_material_group(group, material, alpha);
    pass_mask = saved;
    return;
  }
  if (t >= lists_count) {
    const int32_t old = lists_count;
    // Leaves spare room: texture 120 asks for 170 lists. The new ones must be marked empty, as
    // index 0 is a valid group.
    void* grown = GEN_REALLOC(lists, &lists_count, t + 50, sizeof(GEN_MGR2_DRAW_LIST), "gen_mgr2_draw_list");
    if (grown == nullptr) return;
    lists = static_cast<GEN_MGR2_DRAW_LIST*>(grown);
    for (int32_t i = old; i < lists_count; ++i) lists[i].first = lists[i].last = -1;
  }
  if (groups_used >= groups_allocated) {
    void* grown = GEN_REALLOC(groups, &groups_allocated, groups_allocated + 100, sizeof(GEN_MGR2_DRAW_GROUP),
                              "gen_mgr2_draw_list_group");
    if (grown == nullptr) return;
    groups = static_cast<GEN_MGR2_DRAW_GROUP*>(grown);
  }
  const int16_t number = static_cast<int16_t>(groups_used++);
  GEN_MGR2_DRAW_GROUP& g = groups[number];
  g.next = -1;
  g.material_group = group;
  g.material = material;
  g.alpha = alpha;
  g.reference = static_cast<int16_t>(reference);
  g.clamp = clamp;
  g.pass_mask = 15;
  GEN_MGR2_DRAW_LIST& list = lists[t];
  // Appending at the tail keeps groups of one texture in the order they were queued.
  if (list.first == -1)
    list.first = number;
  else
    groups[list.last].next = number;
  list.last = number;
  if (property == 0) {
    // A reflection with another texture goes to that texture's list. Mask 13 (1 + 4 + 8) leaves it
    // out here and mask 2 draws it there. The mask is written before the nested call, which may
    // move the pool and leave g dangling.
    if (material->env_texture != -1 && material->env_amount > 0 && material->env_texture != t) {
      g.pass_mask = 13;
      gen_mgr2_add_to_draw_list(material->env_texture, group, material, alpha, reference, clamp, 1);
    }
  } else {
    groups[number].pass_mask = 2;
  }
}

// Empties the lists but keeps both arrays for the next model.
void gen_mgr2_reset_draw_lists() {
  for (int32_t i = 0; i < lists_count; ++i) lists[i].first = lists[i].last = -1;
  groups_used = 0;
}

void gen_mgr2_draw_single_list(GEN_TEX_NUMBER t) {
  if (t < 0 || t >= lists_count || gen_mgr2_current_model == nullptr) return;
  const uint16_t saved = pass_mask;
  for (int16_t i = lists[t].first; i != -1; i = groups[i].next) {
    const GEN_MGR2_DRAW_GROUP& g = groups[i];
    GEN_ZO2_MODEL* model = gen_mgr2_current_model;
    // A stored reference outside the table yields -1, which the range check below turns into a
    // skipped group.
    const int32_t matrix_index =
        g.reference >= 0 && g.reference < model->header.num_references ? model->references[g.reference].matrix : -1;
    if (!matrix_in_range(model, matrix_index)) {
      gen_assert_failed("matrix_index>=0 && matrix_index<gen_mgr2_current_model->num_reference_matrices", __FILE__,
                        __LINE__);
      continue;
    }
    glMatrixMode(GL_MODELVIEW);
    // The walk has already popped this reference's matrix, so it is applied afresh for each queued
    // group.
    glPushMatrix();
    glMultMatrixf(model->matrices[matrix_index]);
    clamp_flag = g.clamp;
    pass_mask = g.pass_mask;
    gen_mgr2_draw_material_group(g.material_group, g.material, g.alpha);
    glPopMatrix();
  }
  // The entries changed the mask, and groups drawn directly afterwards rely on the earlier value.
  pass_mask = saved;
}

void gen_mgr2_draw_all_lists() {
  for (int32_t t = 0; t < lists_count; ++t)
    if (lists[t].first != -1) gen_mgr2_draw_single_list(t);
}

void gen_mgr2_free_draw_lists() {
  if (lists) GEN_FREE(lists);
  if (groups) GEN_FREE(groups);
  lists = nullptr;
  groups = nullptr;
  lists_count = groups_allocated = groups_used = 0;
}

// Frees the face groups alone; the group record sits in an array owned by its internal reference.
void gen_mgr2_free_material_group(GEN_ZO2_MATERIAL_GROUP* group) {
  if (group->face_groups) GEN_FREE(group->face_groups);
  group->face_groups = nullptr;
}

// The returned array still belongs to this code: adding a group may move it and
// gen_mgr2_free_draw_lists releases it.
const GEN_MGR2_DRAW_LIST* gen_mgr2_draw_lists(int32_t* count) {
  if (count) *count = lists_count;
  return lists;
}

const GEN_MGR2_DRAW_GROUP* gen_mgr2_draw_groups(int32_t* count) {
  if (count) *count = groups_used;
  return groups;
}
