/*
 * Keeps a world's lights in a growable array and maps a few of them at a time onto the fixed
 * lights of OpenGL. A light is known by its index in the array, and the active table records which
 * light holds which GL slot. After zn_3d_light_init, lights are added, and
 * zn_3d_light_search_and_activate picks the nearest ones that reach a point and switches them on.
 * Functions that take a light number check the world and the number first and report a bad one
 * through gen_error. The ambient colour is held once for all worlds.
 */
#include "gen_ligh.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "gen_bit_list.h"
#include "gen_info.h"
#include "gen_mem.h"
#include "gen_zn_world.h"

namespace {

constexpr int32_t kLightStep = 20;
// Remembered here so that zn_3d_light_apply_ambient can send it again without the caller knowing
// the values.
float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

ZN_3D_LIGHTS* lights_of(ZN_3D_WORLD* world) { return world ? &world->lights : nullptr; }

bool usable(ZN_3D_WORLD* world, const char* caller) {
  if (world == nullptr) {
    gen_error("%s: lights system was not inited", caller);
    return false;
  }
  return zn_3d_light_check_inited(world, caller);
}

// The order matters: zn_3d_light_check_number reads the world without testing it for null, so
// usable has to pass first.
bool usable_number(ZN_3D_WORLD* world, int32_t light, const char* caller) {
  return usable(world, caller) && zn_3d_light_check_number(world, light, caller);
}

// Slot 0 is GL_LIGHT1, which leaves GL_LIGHT0 untouched by this code.
GLenum gl_light(int32_t slot) { return static_cast<GLenum>(GL_LIGHT1 + slot); }

float squared_distance(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

}  // namespace

void zn_3d_light_init(ZN_3D_WORLD* world) {
  ZN_3D_LIGHTS* l = lights_of(world);
  if (l == nullptr) return;
  // The flag is read before anything is written, so a new world must arrive with it already zero.
  if (l->inited) {
    gen_error("zn_3d_light_init: already inited\n");
    return;
  }
  l->lights = nullptr;
  l->count = l->capacity = 0;
  // A free slot is -1 because 0 is a valid light number.
  for (int32_t& slot : l->active) slot = -1;
  l->inited = 1;
}

void zn_3d_light_deinit(ZN_3D_WORLD* world) {
  ZN_3D_LIGHTS* l = lights_of(world);
  if (l == nullptr || !l->inited) {
    gen_error("zn_3d_light_deinit: it wasnt inited\n");
    return;
  }
  if (l->lights != nullptr) GEN_FREE(l->lights);
  l->lights = nullptr;
  l->count = l->capacity = 0;
  l->inited = 0;
}

bool zn_3d_light_check_inited(ZN_3D_WORLD* world, const char* caller) {
  if (world != nullptr && world->lights.inited) return true;
  gen_error("%s: lights system was not inited", caller);
  return false;
}

bool zn_3d_light_check_number(ZN_3D_WORLD* world, int32_t light, const char* caller) {
  ZN_3D_LIGHTS* l = &world->lights;
  if (light < 0 || light >= l->count) {
    gen_error("%s: light number %i is out of range", caller, light);
    return false;
  }
  // An index below the count can belong to a freed light, so the flag is tested as well as the
  // range.
  if (!(l->lights[light].flags & ZN_3D_LIGHT_USED)) {
    gen_error("%s: light number %i was not created", caller, light);
    return false;
  }
  return true;
}

int32_t zn_3d_light_add(ZN_3D_WORLD* world, const ZN_3D_LIGHT* light) {
  if (!usable(world, "zn_3d_light_add")) return -1;
  ZN_3D_LIGHTS* l = &world->lights;
  int32_t number = -1;
  // The first freed entry is reused before the array grows, so a number may come back for a
  // different light once it was freed.
  for (int32_t i = 0; i < l->count; ++i) {
    if (!(l->lights[i].flags & ZN_3D_LIGHT_USED)) {
      number = i;
      break;
    }
  }
  if (number < 0) {
    if (l->count >= l->capacity) {
      // Grows by 20 entries at a time: a full array of 20 becomes 40. The array may move, so
      // pointers into it do not survive an add, while light numbers do.
      void* grown = GEN_REALLOC(l->lights, &l->capacity, l->capacity + kLightStep, sizeof(ZN_3D_LIGHT), "zn_3d_lights");
      if (grown == nullptr) return -1;
      l->lights = static_cast<ZN_3D_LIGHT*>(grown);
    }
    number = l->count++;
  }
  l->lights[number] = *light;
  // Set here whatever the caller's record says, since without it the entry would count as free.
  l->lights[number].flags |= ZN_3D_LIGHT_USED;
  return number;
}

void zn_3d_light_free(ZN_3D_WORLD* world, int32_t light) {
  if (!usable_number(world, light, "zn_3d_light_free")) return;
  // The array does not shrink and other numbers stay valid. Deactivate a lit light before freeing
  // it, because zn_3d_light_deactivate refuses a number that is no longer in use.
  world->lights.lights[light].flags = 0;
}

void zn_3d_light_get(ZN_3D_WORLD* world, int32_t light, ZN_3D_LIGHT* out) {
  if (!usable_number(world, light, "zn_3d_light_get")) return;
  *out = world->lights.lights[light];
}

void zn_3d_light_set(ZN_3D_WORLD* world, int32_t light, const ZN_3D_LIGHT* record) {
  if (!usable_number(world, light, "zn_3d_light_set")) return;
  // The flags are replaced too, so the record must carry ZN_3D_LIGHT_USED, as one from
  // zn_3d_light_get does. A light that is already active keeps its old GL settings until it is
  // activated anew.
  world->lights.lights[light] = *record;
}

void zn_3d_light_activate(ZN_3D_WORLD* world, int32_t light) {
  if (!usable_number(world, light, "zn_3d_light_activate")) return;
  ZN_3D_LIGHTS* l = &world->lights;
  int32_t free_slot = -1;
  // Goes through all slots even after finding a free one, since the light may sit further on. With
  // slots -1 and 7, activating 7 notes slot 0 but then returns at slot 1.
  for (int32_t k = 0; k < ZN_3D_LIGHT_SLOTS; ++k) {
    if (l->active[k] == light) return;
    if (l->active[k] < 0 && free_slot < 0) free_slot = k;
  }
  if (free_slot < 0) {
    gen_error("zn_3d_light_activate: too many lights activated");
    return;
  }
  l->active[free_slot] = light;
  const ZN_3D_LIGHT& record = l->lights[light];
  const GLenum id = gl_light(free_slot);
  if (record.flags & ZN_3D_LIGHT_DIFFUSE) {
    const float diffuse[4] = {record.intensity * record.diffuse[0], record.intensity * record.diffuse[1],
                              record.intensity * record.diffuse[2], 1.0f};
    glLightfv(id, GL_DIFFUSE, diffuse);
  }
  if (record.flags & ZN_3D_LIGHT_SPECULAR) {
    const float specular[4] = {record.intensity * record.specular[0], record.intensity * record.specular[1],
                               record.intensity * record.specular[2], 1.0f};
    glLightfv(id, GL_SPECULAR, specular);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // This changes the current material, not the light, so it stays in force after the light is
    // switched off.
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 38.0f);
  }
  // The 1 in the fourth place makes it a point light. GL transforms the position by the modelview
  // matrix current at this call, so the view must already be loaded.
  const float position[4] = {record.position[0], record.position[1], record.position[2], 1.0f};
  glLightfv(id, GL_POSITION, position);
  glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
  // The radius must be above zero. With 10 the factor is 0.435, and with GL's default constant
  // term of 1 the light at distance 10 falls to 1 / (1 + 43.5), about 2 percent.
  glLightf(id, GL_QUADRATIC_ATTENUATION, 4.35f / record.radius);
  glEnable(id);
  // Rescales normals to unit length, which lighting needs when the modelview matrix contains a
  // scale.
  glEnable(GL_NORMALIZE);
}

// Leaves GL_NORMALIZE on, as other lights may still need it; zn_3d_light_deactivate_all turns it
// off.
void zn_3d_light_deactivate(ZN_3D_WORLD* world, int32_t light) {
  if (!usable_number(world, light, "zn_3d_light_deactivate")) return;
  for (int32_t k = 0; k < ZN_3D_LIGHT_SLOTS; ++k) {
    if (world->lights.active[k] == light) {
      glDisable(gl_light(k));
      world->lights.active[k] = -1;
    }
  }
}

void zn_3d_light_deactivate_all(ZN_3D_WORLD* world) {
  if (!usable(world, "zn_3d_light_deactivate_all")) return;
  for (int32_t k = 0; k < ZN_3D_LIGHT_SLOTS; ++k) {
    if (world->lights.active[k] >= 0) glDisable(gl_light(k));
    world->lights.active[k] = -1;
  }
  glDisable(GL_NORMALIZE);
}

void zn_3d_light_search_and_activate(ZN_3D_WORLD* world, const float* point, int32_t maximum) {
  if (!usable(world, "zn_3d_light_search_and_activate")) return;
  if (maximum > ZN_3D_LIGHT_SEARCH_MAX) {
    gen_error("zn_3d_light_search_and_activate: you cant activate more than %i lights at the same time",
              ZN_3D_LIGHT_SEARCH_MAX);
    maximum = ZN_3D_LIGHT_SEARCH_MAX;  // the chosen list holds no more
  }
  // The previous choice is dropped even when no light reaches the new point.
  zn_3d_light_deactivate_all(world);
  int32_t chosen[ZN_3D_LIGHT_SEARCH_MAX];
  float chosen_d2[ZN_3D_LIGHT_SEARCH_MAX];
  int32_t count = 0;
  const ZN_3D_LIGHTS* l = &world->lights;
  for (int32_t i = 0; i < l->count; ++i) {
    const ZN_3D_LIGHT& light = l->lights[i];
    if (!(light.flags & ZN_3D_LIGHT_USED)) continue;
    const float d2 = squared_distance(light.position, point);
    // A point exactly on the radius is out: at distance 5 with radius 5, 25 is not below 25. The
    // negated form also rejects a distance that is not a number.
    if (!(d2 < light.radius * light.radius)) continue;
    if (count < maximum) {
      chosen[count] = i;
      chosen_d2[count++] = d2;
      continue;
    }
    // Reached with a maximum of zero or less, when there is no chosen light to replace.
    if (count == 0) continue;
    // The list is full, so the new light replaces the farthest one if it is nearer. With room for
    // two holding 9 and 4, a squared distance of 1 takes the place of 9.
    int32_t farthest = 0;
    for (int32_t k = 1; k < count; ++k) {
      if (chosen_d2[k] > chosen_d2[farthest]) farthest = k;
    }
    if (d2 < chosen_d2[farthest]) {
      chosen[farthest] = i;
      chosen_d2[farthest] = d2;
    }
  }
  for (int32_t k = 0; k < count; ++k) zn_3d_light_activate(world, chosen[k]);
}

void zn_3d_light_set_ambient(float red, float green, float blue) {
  ambient[0] = red;
  ambient[1] = green;
  ambient[2] = blue;
  ambient[3] = 1.0f;
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void zn_3d_light_apply_ambient() { glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient); }

void zn_3d_light_show_coronas(ZN_3D_WORLD* world) {
  if (!usable(world, "zn_3d_light_show_coronas")) return;
  double modelview[16], projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // With this viewport gluProject returns x and y from -1 to 1 across the view instead of pixels,
  // and z as a depth from 0 to 1.
  const GLint viewport[4] = {-1, -1, 2, 2};
  const ZN_3D_LIGHTS* l = &world->lights;
  for (int32_t i = 0; i < l->count; ++i) {
    const ZN_3D_LIGHT& light = l->lights[i];
    if (!(light.flags & ZN_3D_LIGHT_USED)) continue;
    double x, y, z;
    if (!gluProject(light.position[0], light.position[1], light.position[2], modelview, projection, viewport, &x, &y,
                    &z))
      continue;
    // Drops lights outside the view. Under a usual perspective matrix a point behind the eye comes
    // out with z above 1 and is dropped here too. Walls in front of a light are not considered.
    if (x < -1.0 || x > 1.0 || y < -1.0 || y > 1.0 || z < 0.0 || z > 1.0) continue;
    // Each corona is 0.3 in size whatever the distance, with its corner half of that away from the
    // light: a light at 0.5, 0.2 gives 0.35, 0.35.
    const float destination[4] = {static_cast<float>(x) - 0.15f, static_cast<float>(y) + 0.15f, 0.3f, 0.3f};
    const float source[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    gen_bit_add_to_list(ZN_3D_CORONA_TEXTURE, destination, source, 0);
  }
}
