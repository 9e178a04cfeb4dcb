// Vertex reduction of skinned ZBO models and the block-vertex file.
#include "gen_zbo_rvertex.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

#include "gen_info.h"
#include "gen_mem.h"
#include "gen_zbo.h"
#include "zn_le.h"

namespace {

// Works as a stack: slots below applied hold the merges in force, and slots from applied up to
// redo_limit hold undone ones that redo can repeat. After three merges and one undo, applied is 2,
// redo_limit is 3 and redo reads slot 2.
GEN_ZBO_RVERTEX records[GEN_ZBO_RVERTEX_RECORDS];
int32_t applied = 0;
int32_t redo_limit = 0;
int32_t triangle_count = 0;
int32_t selected_vertex = -1;
float pick_x = 0, pick_y = 0;  // normalized window coordinates
bool hint_busy = false;
// One byte per skinned vertex of state_model, owned here and freed by reset_state. A non-zero mark
// keeps the hint from choosing that vertex for removal.
uint8_t* marks = nullptr;
int32_t marks_count = 0;
// The model the records and marks were made on.
const GEN_ZBO_MODEL* state_model = nullptr;

void off() { gen_error("vertex reduction is off!"); }

// The edge search measures every edge: the operation's report once per call is enough.
float distance_squared(const float* p, const float* q) {
  const float x = p[0] - q[0], y = p[1] - q[1], z = p[2] - q[2];
  return x * x + y * y + z * z;
}

// Zeroing the two counters is what retires the records: their contents stay in the array, but undo
// and redo can no longer reach them. selected_vertex is left as it is.
void reset_state() {
  if (marks != nullptr) GEN_FREE(marks);
  marks = nullptr;
  marks_count = 0;
  applied = redo_limit = triangle_count = 0;
  state_model = nullptr;
}

// Null stands for a model that cannot be reduced: none given, not in use, or without bones.
// Callers test the result before they touch the vertex arrays.
GEN_ZBO_SKELETAL* skeleton(GEN_ZBO_MODEL* model) {
  if (model == nullptr || model->in_use != 1 || model->skeletal == nullptr || model->skeletal->num_bones == 0)
    return nullptr;
  return model->skeletal;
}

// Records and marks follow one model; another model starts afresh, so foreign positions are never
// applied to it.
bool prepare(GEN_ZBO_MODEL* model) {
  GEN_ZBO_SKELETAL* s = skeleton(model);
  if (s == nullptr) return false;
  // The vertex count is compared as well as the address, because marks is indexed by skinned
  // vertex and an array made for another count would not fit.
  if (state_model == model && marks_count == s->num_skinned_vertices) return true;
  reset_state();
  state_model = model;
  // A model without skinned vertices still succeeds, with marks null and marks_count 0, so the
  // loops over the marks simply do not run.
  if (s->num_skinned_vertices != 0) {
    marks = static_cast<uint8_t*>(GEN_MALLOC(s->num_skinned_vertices, "zbo vertex marks"));
    if (marks == nullptr) {
      // state_model must not name a model whose marks could not be made.
      state_model = nullptr;
      return false;
    }
    std::memset(marks, 0, s->num_skinned_vertices);
    marks_count = s->num_skinned_vertices;
  }
  return true;
}

// Search and undo both take their space group from here, so a face-group id stored by one means
// the same group to the other.
GEN_ZBO_SPACE_GROUP* space_group(GEN_ZBO_MODEL* model) {
  int32_t number;
  if (gen_zbo_root_space_groups(&model->frames[0], &number, 1) != 1) return nullptr;
  return &model->frames[0].space_groups[number];
}

// Material group 2 and face group 5 give 0x0205. Both numbers must fit in a byte, which is why the
// search stops at 256 groups of each kind.
uint32_t face_group_id(int32_t material_group, int32_t face_group) {
  return static_cast<uint32_t>(material_group) << 8 | static_cast<uint32_t>(face_group);
}

// Reverses face_group_id and checks both halves against the current counts. When it returns null,
// *group is not written, so callers test the result first.
GEN_ZBO_FACE_GROUP* face_group_of(GEN_ZBO_SPACE_GROUP* sg, uint32_t id, GEN_ZBO_MATERIAL_GROUP** group) {
  const uint32_t mg = id >> 8 & 0xFF, fg = id & 0xFF;
  if (sg == nullptr || mg >= sg->num_material_groups) return nullptr;
  GEN_ZBO_MATERIAL_GROUP* g = &sg->material_groups[mg];
  if (fg >= g->num_face_groups) return nullptr;
  *group = g;
  return &g->face_groups[fg];
}

// Takes back one merge on the current layout of the indices.
void undo_record(GEN_ZBO_MODEL* model, const GEN_ZBO_RVERTEX& r) {
  GEN_ZBO_SPACE_GROUP* sg = space_group(model);
  // Each entry gets the same old value back. The positions are valid for the present layout
  // because the search adjusts them whenever it moves triangles.
  for (int32_t i = r.changed_count - 1; i >= 0; --i) {
    GEN_ZBO_MATERIAL_GROUP* g = nullptr;
    GEN_ZBO_FACE_GROUP* f = face_group_of(sg, r.changed[i] >> 16, &g);
    const uint32_t position = r.changed[i] & 0xFFFF;
    // The limit is the file's index count and not the current one, since a recorded position may
    // lie in a dropped triangle behind num_indices.
    if (f == nullptr || position >= f->file_num_indices) continue;
    // Indices are stored relative to the group's first texture vertex: removed texture vertex 120
    // in a group that starts at 100 is written as 20.
    f->indices[position] = static_cast<uint16_t>(static_cast<int64_t>(r.removed_texture_vertex) - g->first_texture_vertex);
    g->properties |= GEN_ZBO_REFILL_TEXTURE_COORDINATES;
  }
  if (r.dropped_triangles != -1) {
    GEN_ZBO_MATERIAL_GROUP* g = nullptr;
    GEN_ZBO_FACE_GROUP* f = face_group_of(sg, static_cast<uint32_t>(r.dropped_triangles) >> 16, &g);
    // Dropped triangles lie directly behind num_indices, so raising the count brings them back: 9
    // indices and 2 dropped triangles give 15. This relies on undoing the latest merge first, as
    // an older merge's triangles lie further back.
    const int32_t restored = f != nullptr ? f->num_indices + 3 * (r.dropped_triangles & 0xFFFF) : 0;
    if (f != nullptr && restored <= f->file_num_indices) f->num_indices = static_cast<uint16_t>(restored);
  }
}

int32_t count_triangles(GEN_ZBO_MODEL* model);

// The walk over the skinned groups. A merge that a record cannot hold sets *abandon.
int32_t search(GEN_ZBO_MODEL* model, int32_t mode, int32_t* a, int32_t* b, bool* abandon) {
  GEN_ZBO_SKELETAL* s = skeleton(model);
  GEN_ZBO_SPACE_GROUP* sg = s != nullptr ? space_group(model) : nullptr;
  if (sg == nullptr) return 0;
  // These modes step through whole triangles and compare their edges; the others look at single
  // indices.
  const bool triangles = mode == 1 || mode == 2 || mode == 4;
  // These modes compare skinned vertex numbers, so texture vertices that share one skinned vertex
  // count as equal. Modes 2 and 3 compare the texture vertices themselves.
  const bool by_skinned_vertex = mode == 0 || mode == 1 || mode == 4;
  // Mode 3 writes its changes into the slot at applied, which add_rvertex clears beforehand. The
  // clamp keeps the reference inside the array when all slots are taken.
  GEN_ZBO_RVERTEX& record = records[applied < GEN_ZBO_RVERTEX_RECORDS ? applied : GEN_ZBO_RVERTEX_RECORDS - 1];
  float best = 1000000000.0f;
  int32_t result = 0;
  for (int32_t mgi = 0; mgi < sg->num_material_groups && mgi < 256; ++mgi) {
    GEN_ZBO_MATERIAL_GROUP& g = sg->material_groups[mgi];
    if (!(g.properties & GEN_ZBO_SKINNED)) continue;
    const bool uv = (g.properties & GEN_ZBO_TEXTURE_COORDINATES) != 0;
    if ((mode == 3 || mode == 4) && !uv) continue;
    // Reset per material group, so mode 0 counts a material group once however many of its indices
    // use the vertex.
    bool counted = false;
    auto vertex_at = [&](const GEN_ZBO_FACE_GROUP& f, int32_t p) -> int64_t {
      const int64_t t = static_cast<int64_t>(f.indices[p]) + g.first_texture_vertex;
      // Without texture coordinates there is no table to go through, and the sum is used directly
      // as the vertex number.
      return by_skinned_vertex && uv ? static_cast<int64_t>(s->texture_vertices[t].vertex) : t;
    };
    for (int32_t fgi = 0; fgi < g.num_face_groups && fgi < 256; ++fgi) {
      GEN_ZBO_FACE_GROUP& f = g.face_groups[fgi];
      if (f.indices == nullptr) continue;
      if (mode == 5) {
        result += f.num_indices;
        continue;
      }
      const uint32_t id = face_group_id(mgi, fgi);
      for (int32_t p = 0; p < f.num_indices; p += triangles ? 3 : 1) {
        if (mode == 0) {
          if (!counted && vertex_at(f, p) == *a) {
            ++result;
            counted = true;
          }
          continue;
        }
        if (triangles) {
          // Leftover indices do not form a triangle: with 7 indices, the triangles at 0 and 3 are
          // read and the one at 6 is not.
          if (p + 2 >= f.num_indices) break;
          const int64_t v[3] = {vertex_at(f, p), vertex_at(f, p + 1), vertex_at(f, p + 2)};
          for (int32_t e = 0; e < 3; ++e) {
            // The modulo closes the triangle, giving the edges 0-1, 1-2 and 2-0. Edges are matched
            // in both directions, because neighbouring triangles may run through them in opposite
            // order.
            const int64_t first = v[e], second = v[(e + 1) % 3];
            if (mode != 4) {
              if ((first == *a && second == *b) || (first == *b && second == *a)) return 1;
              continue;
            }
            // Two corners on the same skinned vertex have distance 0 and would otherwise beat
            // every real edge.
            if (first == second) continue;
            // Skinned vertices are stored four floats apart, of which the first three enter the
            // distance.
            const float d = distance_squared(s->skinned_vertices + 4 * first, s->skinned_vertices + 4 * second);
            if (d >= best) continue;
            // The end that is removed must be unmarked, while the one that is kept may carry a
            // mark. With both ends marked the edge is passed over and best stays, so a longer edge
            // can still win.
            if (marks[first] == 0) {
              *a = static_cast<int32_t>(first), *b = static_cast<int32_t>(second);
              best = d;
            } else if (marks[second] == 0) {
              *a = static_cast<int32_t>(second), *b = static_cast<int32_t>(first);
              best = d;
            }
          }
          continue;
        }
        // Mode 3: the merge of texture vertex a into b.
        if (static_cast<int64_t>(f.indices[p]) + g.first_texture_vertex != *a) continue;
        // b has to be written as a 16-bit index relative to this group. With a first texture
        // vertex of 100, b = 130 becomes 30, while b = 90 gives -10 and cannot be expressed.
        const int64_t n64 = static_cast<int64_t>(*b) - g.first_texture_vertex;
        if (n64 < 0 || n64 > 0xFFFF) continue;  // b lies outside this group's texture vertices
        const uint16_t n = static_cast<uint16_t>(n64);
        g.properties |= GEN_ZBO_REFILL_TEXTURE_COORDINATES;
        ++result;
        // q is the first corner of the triangle holding p, and o1 and o2 become its other two
        // corners. For p = 7 that gives q = 6, o1 = 6 and o2 = 8.
        const int32_t q = p - p % 3;
        if (q + 2 >= f.num_indices) continue;  // an incomplete triangle at the end
        int32_t o1 = p + 1, o2 = p + 2;
        if (p % 3 == 1) o1 = p - 1, o2 = p + 1;
        if (p % 3 == 2) o1 = p - 2, o2 = p - 1;
        // If neither other corner is b already, the triangle survives and just this corner
        // changes. Otherwise it would have two equal corners and no area, so it is taken out
        // below.
        if (n != f.indices[o1] && n != f.indices[o2]) {
          if (record.changed_count >= GEN_ZBO_RVERTEX_CHANGES) {
            gen_error("too many changed tv -> %i , vertex %i", record.changed_count, *a);
            *abandon = true;
            return result;
          }
          f.indices[p] = n;
          record.changed[record.changed_count++] = id << 16 | static_cast<uint32_t>(p);
          continue;
        }
        // The triangle collapses: it moves behind the new count, where undo finds it.
        if (record.dropped_triangles == -1) {
          // A record has room for one face group's dropped triangles. A collapse in a second group
          // cannot be described, so the merge is given up.
          record.dropped_triangles = static_cast<int32_t>(id << 16);
        } else if (static_cast<uint32_t>(record.dropped_triangles) >> 16 != id) {
          gen_error("different hmgr %i a %i a2 %i", static_cast<uint32_t>(record.dropped_triangles) >> 16, mgi, fgi);
          *abandon = true;
          return result;
        }
        // The number dropped is kept in the low byte, so 255 is the most one record can hold.
        if ((record.dropped_triangles & 0xFF) == 0xFF) {
          *abandon = true;
          return result;
        }
        const int32_t count = f.num_indices;
        const int32_t following = count - (q + 3);
        // The coming move shifts index positions, so the records in force and the current one must
        // follow it. Undone records beyond applied need no care, because redo builds them anew.
        for (int32_t k = 0; k <= applied && k < GEN_ZBO_RVERTEX_RECORDS; ++k) {
          GEN_ZBO_RVERTEX& rec = records[k];
          for (int32_t c = 0; c < rec.changed_count; ++c) {
            if (rec.changed[c] >> 16 != id) continue;
            const int32_t position = static_cast<int32_t>(rec.changed[c] & 0xFFFF);
            int32_t moved = position;
            // With count 12 and q = 3, following is 6: the collapsed triangle goes from 3..5 to
            // 9..11, and positions 6..11 slide down to 3..8. A recorded 4 becomes 10 and a
            // recorded 8 becomes 5. Positions from 12 on stay put.
            if (position >= q && position < q + 3) moved = position + following;
            else if (position >= q + 3 && position < count) moved = position - 3;
            rec.changed[c] = id << 16 | static_cast<uint32_t>(moved);
          }
        }
        // Copied first, because the memmove overwrites these three places.
        uint16_t dropped[3] = {f.indices[q], f.indices[q + 1], f.indices[q + 2]};
        std::memmove(f.indices + q, f.indices + q + 3, sizeof(uint16_t) * following);
        f.num_indices = static_cast<uint16_t>(count - 3);
        std::memcpy(f.indices + f.num_indices, dropped, sizeof dropped);
        record.dropped_triangles = static_cast<int32_t>(id << 16 | ((record.dropped_triangles & 0xFF) + 1u));
        // The indices behind q have moved, so positions already passed are no longer reliable. The
        // loop step turns -1 into 0, and corners changed earlier are not counted twice because
        // they no longer equal a.
        p = -1;  // the walk of this face group starts again
      }
    }
  }
  return result;
}

// Mode 5 adds up the current index counts, so dropped triangles are left out. a and b are
// placeholders that this mode does not read.
int32_t count_triangles(GEN_ZBO_MODEL* model) {
  int32_t a = 0, b = 0;
  bool abandon = false;
  return search(model, 5, &a, &b, &abandon) / 3;
}

// The texture vertex of a skinned vertex: the last of its matches (reported when there are
// several), optionally only those forming an edge with another texture vertex.
int32_t find_texture_vertex(GEN_ZBO_MODEL* model, uint32_t vertex, int32_t which, int32_t edge_with) {
  // Relies on the caller having passed the model through prepare, as skeletal is not tested here.
  GEN_ZBO_SKELETAL* s = model->skeletal;
  int32_t found = -1;
  for (int32_t i = 0; i < s->num_texture_vertices; ++i) {
    if (s->texture_vertices[i].vertex != vertex) continue;
    if (edge_with >= 0) {
      int32_t a = edge_with, b = i;
      bool abandon = false;
      // Each candidate costs a walk over the groups until the edge is found, so the cheap vertex
      // comparison comes first.
      if (search(model, 2, &a, &b, &abandon) != 1) continue;
    }
    if (found != -1)
      gen_error("gen_zbo_aux_add_rvertex: more than 1 texture vertex for vertex %i -> %i (current %i previous %i)",
                which, static_cast<int>(vertex), i, found);
    found = i;
  }
  if (found == -1) gen_error("gen_zbo_aux_add_rvertex: no texture vertex for vertex %i -> %i", which, static_cast<int>(vertex));
  return found;
}

void add_rvertex(GEN_ZBO_MODEL* model, uint32_t removed, uint32_t kept) {
  if (!prepare(model)) return;
  if (applied >= GEN_ZBO_RVERTEX_RECORDS) return;
  GEN_ZBO_RVERTEX& r = records[applied];
  // Wipes what an undone merge left in this slot. Redo takes its arguments from the same slot,
  // which works because both numbers arrive by value.
  std::memset(&r, 0, sizeof r);
  r.removed_vertex = removed;
  r.kept_vertex = kept;
  r.removed_texture_vertex = r.kept_texture_vertex = -1;
  r.dropped_triangles = -1;
  // The -1 lifts the edge condition, since no partner is known yet. The kept vertex is then looked
  // up among the texture neighbours of the one found here.
  r.removed_texture_vertex = find_texture_vertex(model, removed, 1, -1);
  if (r.removed_texture_vertex == -1) return;
  r.kept_texture_vertex = find_texture_vertex(model, kept, 2, r.removed_texture_vertex);
  if (r.kept_texture_vertex == -1) return;  // nothing changed, nothing recorded
  int32_t a = r.removed_texture_vertex, b = r.kept_texture_vertex;
  bool abandon = false;
  search(model, 3, &a, &b, &abandon);
  if (abandon) {
    // What the record could not hold is not merged at all.
    undo_record(model, r);
    triangle_count = count_triangles(model);
    // applied has not moved, so the next merge reuses this slot.
    return;
  }
  triangle_count = count_triangles(model);
  ++applied;
  // The limit is raised but not lowered here, so repeating one of several undone merges leaves the
  // later ones available.
  if (redo_limit < applied) redo_limit = applied;
}

// Counts the texture vertices that refer to one skinned vertex, whether or not a triangle uses
// them. A model that cannot be reduced gives 0.
int32_t vertex_uses(GEN_ZBO_MODEL* model, uint32_t vertex) {
  GEN_ZBO_SKELETAL* s = skeleton(model);
  if (s == nullptr) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < s->num_texture_vertices; ++i)
    if (s->texture_vertices[i].vertex == vertex) ++count;
  return count;
}

}  // namespace

int32_t gen_zbo_rvertex_select(int32_t vertex) {
  off();
  selected_vertex = vertex;
  return vertex;
}

// Returns the skinned vertex whose projection lies nearest to the pick point, or -1, and changes
// nothing in the model. It reads the current OpenGL matrices, so a context must be current with
// the model's transformation loaded.
int32_t gen_zbo_rvertex_reduce(GEN_ZBO_MODEL* model) {
  off();
  GEN_ZBO_SKELETAL* s = skeleton(model);
  if (s == nullptr || s->num_skinned_vertices == 0) return -1;
  GLint viewport[4];
  GLdouble projection[16], modelview[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // The catch radius is a sixtieth of the viewport width: 1200 pixels give 20, and best starts at
  // 400 because distances are compared squared.
  const double radius = viewport[2] * (1.0 / 60.0);
  double best = radius * radius;
  // Maps -1..1 to pixels: with a width of 1200, a pick_x of 0 lands on 600.
  const double px = (pick_x + 1) * (viewport[2] / 2), py = (pick_y + 1) * (viewport[3] / 2);
  // Records speak of state_model's vertices, so for another model they must not hide anything.
  // prepare is not called, which leaves the other model's state intact.
  const bool ours = state_model == model;
  int32_t answer = -1;
  for (int32_t i = 0; i < s->num_skinned_vertices; ++i) {
    const float* v = s->skinned_vertices + 4 * i;
    GLdouble wx, wy, wz;
    if (gluProject(v[0], v[1], v[2], modelview, projection, viewport, &wx, &wy, &wz) != GL_TRUE) continue;
    const double d = (wx - px) * (wx - px) + (wy - py) * (wy - py);
    if (d >= best) continue;
    bool removed = false;
    // A vertex merged away is still in the vertex array, so the merges in force have to be
    // searched to skip it.
    for (int32_t k = 0; ours && k < applied && !removed; ++k) removed = records[k].removed_vertex == static_cast<uint32_t>(i);
    if (removed) continue;
    answer = i;
    best = d;
  }
  return answer;
}

void gen_zbo_rvertex_hint(GEN_ZBO_MODEL* model) {
  off();
  if (hint_busy) gen_error("gen_zbo_rvertex_hint: already executing!!!!");
  if (!prepare(model)) return;
  hint_busy = true;
  // -1 survives when the search finds no mergeable edge, and then nothing is merged. Otherwise a
  // is the vertex to remove and b its neighbour.
  int32_t a = -1, b = -1;
  bool abandon = false;
  search(model, 4, &a, &b, &abandon);
  if (a != -1 && b != -1) add_rvertex(model, static_cast<uint32_t>(a), static_cast<uint32_t>(b));
  hint_busy = false;
}

void gen_zbo_aux_add_rvertex(GEN_ZBO_MODEL* model, uint32_t removed, uint32_t kept) {
  off();
  add_rvertex(model, removed, kept);
}

void gen_zbo_rvertex_undo(GEN_ZBO_MODEL* model) {
  off();
  if (!prepare(model) || applied == 0) return;
  // applied goes down first, so it becomes the slot of the latest merge. The record itself stays,
  // and redo reads the vertex pair from it.
  --applied;
  undo_record(model, records[applied]);
  triangle_count = count_triangles(model);
}

void gen_zbo_rvertex_redo(GEN_ZBO_MODEL* model) {
  off();
  if (!prepare(model) || applied >= redo_limit) return;
  add_rvertex(model, records[applied].removed_vertex, records[applied].kept_vertex);
}

// Mode 4 answers through a and b and returns 0. Set both to -1 beforehand to recognise that no
// edge was found.
int32_t gen_zbo_aux_search_rvertex(GEN_ZBO_MODEL* model, int32_t mode, int32_t* a, int32_t* b) {
  off();
  if (a == nullptr || b == nullptr || mode < 0 || mode > 5 || !prepare(model)) return 0;
  bool abandon = false;
  return search(model, mode, a, b, &abandon);
}

float gen_zbo_aux_distance_squared(const float* p, const float* q) {
  off();
  return distance_squared(p, q);
}

int32_t gen_zbo_aux_count_vertex_uses(GEN_ZBO_MODEL* model, uint32_t vertex) {
  off();
  return vertex_uses(model, vertex);
}

// Assigns the whole byte, so blocked marks are cleared too. Loading a block file afterwards adds
// them to the shared marks.
void gen_zbo_aux_mark_shared_vertices(GEN_ZBO_MODEL* model) {
  off();
  if (!prepare(model)) return;
  for (int32_t i = 0; i < marks_count; ++i)
    marks[i] = vertex_uses(model, static_cast<uint32_t>(i)) > 1 ? GEN_ZBO_VERTEX_SHARED : 0;
}

void gen_zbo_aux_block_vertex_save(GEN_ZBO_MODEL* model, const char* file_name) {
  off();
  if (!prepare(model) || file_name == nullptr) return;
  gen_history("eeeeeeeee\n");
  uint32_t blocked = 0;
  for (int32_t i = 0; i < marks_count; ++i) {
    gen_history("a %i s %i\n", i, marks_count);
    if (marks[i] & GEN_ZBO_VERTEX_BLOCKED) ++blocked;
  }
  // With nothing blocked no file is opened, so an existing one keeps its contents.
  if (blocked == 0) return;
  gen_history("aaaaaaaaaaaaaaaaaa\n");
  FILE* file = std::fopen(file_name, "wb");
  if (file == nullptr) {
    gen_error("gen_zbo_aux_block_vertex_save: cant create the file %s", file_name);
    return;
  }
  uint8_t word[4];
  zn_le_u32_put(word, GEN_ZBO_BLOCK_VERTEX_MAGIC);
  std::fwrite(word, 1, 4, file);
  zn_le_u32_put(word, blocked);
  std::fwrite(word, 1, 4, file);
  // The vertex numbers follow the two header words in ascending order, four little-endian bytes
  // each. Blocking vertices 4 and 9 yields 16 bytes.
  for (int32_t i = 0; i < marks_count; ++i) {
    if (!(marks[i] & GEN_ZBO_VERTEX_BLOCKED)) continue;
    zn_le_u32_put(word, static_cast<uint32_t>(i));
    std::fwrite(word, 1, 4, file);
  }
  std::fclose(file);
}

void gen_zbo_aux_block_vertex_load(const char* file_name) {
  off();
  if (file_name == nullptr) return;
  FILE* file = std::fopen(file_name, "rb");
  if (file == nullptr) {
    gen_error("gen_zbo_aux_block_vertex_load: cant open the file %s", file_name);
    return;
  }
  uint8_t head[8];
  const bool whole_head = std::fread(head, 1, 8, file) == 8;
  if (!whole_head || zn_le_u32_get(head) != GEN_ZBO_BLOCK_VERTEX_MAGIC) {
    gen_error("gen_zbo_aux_block_vertex_load: wrong file type %s", file_name);
    std::fclose(file);
    return;
  }
  const uint32_t count = zn_le_u32_get(head + 4);
  // The marks of the model the reduction works on, else of the model drawn last.
  GEN_ZBO_MODEL* model = const_cast<GEN_ZBO_MODEL*>(state_model);
  // Either source may turn out null, which prepare refuses.
  if (model == nullptr) model = gen_zbo_current_model();
  if (!prepare(model)) {
    gen_error("gen_zbo_aux_block_vertex_load: no skinned model for %s", file_name);
    std::fclose(file);
    return;
  }
  // All numbers are checked before any mark is set, so a damaged file changes nothing.
  bool damaged = count > static_cast<uint32_t>(marks_count);
  static uint32_t numbers[65536];
  for (uint32_t i = 0; i < count && !damaged; ++i) {
    uint8_t word[4];
    if (std::fread(word, 1, 4, file) != 4) damaged = true;
    else numbers[i] = zn_le_u32_get(word);
    // With 50 vertices the highest valid number is 49, so 50 already counts as damage.
    if (!damaged && numbers[i] >= static_cast<uint32_t>(marks_count)) damaged = true;
  }
  std::fclose(file);
  if (damaged) {
    gen_error("gen_zbo_aux_block_vertex_load: damaged file %s", file_name);
    return;
  }
  // Or-ing keeps shared marks and makes a repeated number harmless. Vertices blocked earlier stay
  // blocked even if this file does not list them.
  for (uint32_t i = 0; i < count; ++i) marks[numbers[i]] |= GEN_ZBO_VERTEX_BLOCKED;
}

int32_t gen_zbo_rvertex_selected() { return selected_vertex; }
int32_t gen_zbo_rvertex_applied_count() { return applied; }
int32_t gen_zbo_rvertex_redo_limit() { return redo_limit; }
int32_t gen_zbo_rvertex_triangle_count() { return triangle_count; }

// The bound is the capacity and not applied, so undone or unused slots can be read as well.
// Compare with the applied count to tell them apart.
const GEN_ZBO_RVERTEX* gen_zbo_rvertex_record(int32_t number) {
  if (number < 0 || number >= GEN_ZBO_RVERTEX_RECORDS) return nullptr;
  return &records[number];
}

// The call may create the marks or drop another model's state. The pointer is good until the next
// reset, and is also null for a model without skinned vertices.
uint8_t* gen_zbo_rvertex_marks(GEN_ZBO_MODEL* model) { return prepare(model) ? marks : nullptr; }

// Must run when a model is freed: prepare recognises models by address and vertex count, so a new
// one at the same address could inherit old marks and records.
void gen_zbo_rvertex_forget(const GEN_ZBO_MODEL* model) {
  if (model == state_model) reset_state();
}

void gen_zbo_rvertex_deinit() {
  reset_state();
  selected_vertex = -1;
  hint_busy = false;
}
