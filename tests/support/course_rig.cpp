/*
 * Runs the course game against a table of fake engine functions that record their calls and answer
 * from values a test sets. The functions are plain pointers without a context, so they all share
 * one global FakeEngine, which each new CourseRig resets before installing the table. The
 * constructor then brings the game to a known start, and the destructor takes it down while the
 * table is still installed.
 */
#include "course_rig.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "gen_info.h"
#include "gen_zn_world.h"
#include "kq_camera.h"
#include "kq_game.h"
#include "kq_script.h"
#include "zn_input.h"

namespace {

FakeEngine fake;
// Fake models and effects are addresses inside these blocks; nothing reads through them.
char model_bytes[256];
char effect_bytes[KQ_COURSE_SOUNDS];

// The name is recorded before the refusal check, so refused loads appear in the list too.
GEN_ZO2_MODEL* model_load(const char* name) {
  fake.loaded.emplace_back(name);
  if (std::find(fake.refused.begin(), fake.refused.end(), name) != fake.refused.end()) return nullptr;
  return fake.model(name);
}
void model_free(GEN_ZO2_MODEL* model) { fake.freed.push_back(model); }
int32_t reference_find(GEN_ZO2_MODEL*, const char* name) {
  auto it = fake.references.find(name);
  return it == fake.references.end() ? -1 : it->second;
}
GEN_COLL_MAP* coll_map_load(GEN_ZO2_MODEL*, const char* name, int32_t, int32_t) {
  fake.coll_maps.emplace_back(name);
  // Every map gets the last byte of the block, an address model() never hands out.
  return reinterpret_cast<GEN_COLL_MAP*>(&model_bytes[255]);
}
void coll_map_free(GEN_COLL_MAP*) { ++fake.coll_maps_freed; }
// The answer depends on the flags alone, not on centre or radius; on a miss the hit is left
// untouched.
uint8_t sphere(const float* centre, float radius, GEN_ZO2_MODEL*, GEN_COLL_MAP*, uint32_t flags, KQ_COLL_HIT* hit) {
  fake.sphere_queries.push_back({flags, {centre[0], centre[1], centre[2]}, radius});
  auto it = fake.sphere_hits.find(flags);
  if (it == fake.sphere_hits.end()) return 0;
  *hit = it->second;
  return 1;
}
uint8_t ray(const float*, const float*, float, GEN_ZO2_MODEL*, GEN_COLL_MAP*, uint32_t) {
  ++fake.rays;
  return fake.ray_hits ? 1 : 0;
}
void material_scroll(GEN_ZO2_MODEL*, int32_t reference, float amount) { fake.scrolls.emplace_back(reference, amount); }
void reference_rotate(GEN_ZO2_MODEL*, int32_t reference, float ax, float ay, float az) {
  // The reference becomes a float to share one array with the angles.
  fake.rotations.push_back({static_cast<float>(reference), ax, ay, az});
}
// Only the test fills the playing list: effect_play and effect_stop record their calls without
// changing it.
int32_t effect_playing(ZN_SOUND_EFFECT* effect) {
  return std::find(fake.playing.begin(), fake.playing.end(), effect) != fake.playing.end() ? 1 : 0;
}
void effect_play(ZN_SOUND_EFFECT* effect, int32_t loop) { fake.plays.emplace_back(effect, loop); }
void effect_stop(ZN_SOUND_EFFECT* effect) { fake.stops.push_back(effect); }
// The clock stands still until a test changes it.
uint32_t tick() { return fake.now; }

}  // namespace

GEN_ZO2_MODEL* FakeEngine::model(const std::string& name) {
  auto it = ids_.find(name);
  // Names are numbered in the order first seen, from 0. The modulo keeps addresses inside the
  // block, so the 251st distinct name shares the first one's pointer.
  if (it == ids_.end()) it = ids_.emplace(name, static_cast<int>(ids_.size())).first;
  return reinterpret_cast<GEN_ZO2_MODEL*>(&model_bytes[it->second % 250]);
}

ZN_SOUND_EFFECT* FakeEngine::effect(int32_t slot) { return reinterpret_cast<ZN_SOUND_EFFECT*>(&effect_bytes[slot]); }

int32_t FakeEngine::slot_of(ZN_SOUND_EFFECT* effect) {
  const char* p = reinterpret_cast<const char*>(effect);
  // The address offset is the slot number; a pointer outside the block, null included, gives -1.
  return p >= effect_bytes && p < effect_bytes + KQ_COURSE_SOUNDS ? static_cast<int32_t>(p - effect_bytes) : -1;
}

CourseRig::CourseRig(uint32_t report, bool own_library) {
  // The folder comes first so that the library writes its files there. The members are destroyed
  // in reverse, so the library closes while boxes are still captured and the folder still exists.
  if (own_library) {
    folder_.emplace();
    boxes_.emplace();
    library_.emplace(report);
  }
  // The records are global, so those of an earlier rig are dropped here.
  fake = FakeEngine{};
  KQ_COURSE_ENGINE table{};
  table.model_load = model_load;
  table.model_free = model_free;
  table.reference_find = reference_find;
  table.coll_map_load = coll_map_load;
  table.coll_map_free = coll_map_free;
  table.sphere = sphere;
  table.ray = ray;
  table.reference_rotate = reference_rotate;
  table.material_scroll = material_scroll;
  table.effect_playing = effect_playing;
  table.effect_play = effect_play;
  table.effect_stop = effect_stop;
  table.tick = tick;
  kq_course_engine_set(&table);
  kq_course_reset();
  kq_play_reset();
  // Key states outlive a rig as well, so all 256 are released.
  for (uint16_t k = 0; k < 256; ++k) zn_input_key_set(k, 0);
  std::filesystem::create_directories("data");
  // The engine keeps its message buffer from the first log line on: made here, before any count.
  gen_history("-- course test --\n");
  zn_3d_world_init(kq_game_world());
}

CourseRig::~CourseRig() {
  kq_script_deinit();
  kq_camera_free_all();
  kq_camera_callback_set(nullptr);
  kq_script_callback_set(nullptr);
  ZN_3D_WORLD* world = kq_game_world();
  // A test may have closed the world itself, so the flag is checked first.
  if (world->flags & ZN_3D_WORLD_INITED) zn_3d_world_deinit(world);
  kq_course_reset();
  kq_play_reset();
  // Removed only after the teardown above, so engine calls made there still reach the fake.
  kq_course_engine_set(nullptr);
  gen_info_deinit();
}

FakeEngine& CourseRig::engine() { return fake; }

void CourseRig::sounds_install() {
  for (int32_t i = 0; i < KQ_COURSE_SOUNDS; ++i) kq_course()->sounds[i] = FakeEngine::effect(i);
}

int CourseRig::boxes_saying(const std::string& part) const {
  int n = 0;
  // A rig without its own library captures no boxes and counts 0; boxes() must not be called on
  // such a rig.
  if (!boxes_) return 0;
  // A box counts once, however often the part occurs in it.
  for (const CapturedBox& b : boxes_->boxes()) n += b.text.find(part) != std::string::npos ? 1 : 0;
  return n;
}

namespace {
std::string text_of(const char* name) {
  std::FILE* in = std::fopen(name, "rb");
  // A missing file gives the same empty text as an empty one.
  if (!in) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  std::fclose(in);
  return text;
}
}  // namespace

std::string CourseRig::error_text() const { return text_of("error.txt"); }
std::string CourseRig::history() const { return text_of("history.txt"); }
int32_t CourseRig::blocks() const { return zn_mem_count_get(); }

void course_file_write(const std::string& name, const std::string& text) {
  std::string path = name;
  // A name such as data\a.txt becomes data/a.txt, and the folder data is made if absent. A bare
  // name has no parent to make.
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}
