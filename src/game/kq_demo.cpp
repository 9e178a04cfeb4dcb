// Demo hooks: the game's descriptor for the demo module and the calls around its demo list.
#include "kq_demo.h"

#include "kq_app.h"
#include "kq_course.h"
#include "kq_main.h"
#include "zn_demo.h"
#include "zn_dsp_box.h"
#include "zn_io_ini.h"

namespace {

// Connects the game to the demo module through one static descriptor and one demo list.
// kq_demo_init fills the descriptor, starts the module and loads the list named in the texts file;
// if a step fails, it shows a box and the list stays null. Update, play and the playing query do
// nothing without a list, so they may be called after a failed start.
constexpr const char* CAPTION = "kq_demo_init";
constexpr int32_t FILE_NAME_SIZE = 55;

ZN_DEMO_DESC desc{};
ZN_DEMO_LIST* list = nullptr;
char file_name[FILE_NAME_SIZE];

void desc_fill() {
  desc = ZN_DEMO_DESC{};
  desc.report = 1;
  KQ_APP_STATE* state = kq_main_desc()->state;
  desc.screen = state ? state->screen : nullptr;
  desc.palette = nullptr;
  desc.music = kq_main_current_music();
  // A pointer to the setting, not its value, so later changes to it can be seen through the
  // descriptor.
  desc.music_flag = state ? &state->music_on : nullptr;
  desc.scene_start = kq_demo_scene_begin;
  desc.scene_draw = kq_demo_scene_draw;
  desc.scene_end = kq_demo_scene_end;
  desc.item_starting = kq_demo_item_before;
  desc.item_started = kq_demo_item_after;
  desc.demo_started = kq_demo_started;
  desc.demo_stopped = kq_demo_stopped;
}

void box(const char* text) { zn_dsp_message_box_traced(__FILE__, __LINE__, text, CAPTION, 0); }

}  // namespace

ZN_DEMO_DESC* kq_demo_desc() { return &desc; }
ZN_DEMO_LIST* kq_demo_list() { return list; }

void kq_demo_scene_begin(const char*) {}
// The name is ignored: every scene item shows the same course world.
void kq_demo_scene_draw(const char*) { zn_3d_world_render(kq_game_world()); }
void kq_demo_scene_end(const char*) {}
void kq_demo_item_before() {}
void kq_demo_item_after() {}
void kq_demo_started() {}
void kq_demo_stopped() {}

void kq_demo_init() {
  desc_fill();
  if (!zn_demo_init(&desc)) {
    box("error initializing demo");
    return;
  }
  file_name[0] = 0;
  if (!zn_io_ini_get_string("Application", "DMOFile", file_name, FILE_NAME_SIZE - 1, "data\\texts.txt")) {
    box("error loading demo file name");
    return;
  }
  list = zn_demo_load(file_name, "Demos");
  if (!list) box("error loading demo");
}

void kq_demo_update() {
  if (list) zn_demo_update(list, 0);
}

void kq_demo_play(int32_t flag) {
  if (!list) return;
  if (flag) {
    // The game's music is freed before the demo is made active; stopping the demo does not bring
    // it back.
    kq_play_music_free();
    zn_demo_active_set(list, 1);
  } else {
    zn_demo_active_set(list, 0);
  }
}

int32_t kq_demo_is_playing() { return list ? list->running : 0; }

// The list goes before the module that made it, and the cleared pointer turns later calls into
// no-ops. The module is shut down even when no list was loaded.
void kq_demo_deinit() {
  if (list) zn_demo_free(list);
  list = nullptr;
  zn_demo_deinit();
}
