/*
 * Plays demo items one after another in a loop. zn_demo_load builds a list from an ini section,
 * zn_demo_active_set switches it on and off, and zn_demo_update takes the current item through
 * item_start, item_run and item_end. The list's item_started flag tells these steps whether the
 * current item still holds something to end. The descriptor, clock and music table sit in one
 * file-wide state shared by all lists, and the timer thread reads the published music index.
 */
#include "zn_demo.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "os_timer.h"
#include "zn_dsp_out.h"
#include "zn_input.h"
#include "zn_io.h"
#include "zn_io_ini.h"
#include "zn_mem.h"
#include "zn_pal.h"

namespace {

// The texts stand in the order of the ZN_DEMO_ERR_ codes: ZN_DEMO_ERR_TYPE is 5 and belongs to the
// sixth one.
const ZN_ERROR_TABLE demo_messages[] = {
    "Invalid demos pointer",
    "Couldn't find the demos file",
    "Invalid demos file format",
    "Not enough free memory to load the demos",
    "Couldn't load the demos palette",
    "Invalid demo type",
    "A character is defined more than once in the demos",
    "Couldn't reallocate the memory to load an animated demo",
};

constexpr uint16_t KEY_LEFT_ALT = 56;
constexpr uint16_t KEY_RIGHT_ALT = 184;
// A first entry of 10 and a count of 236 reach palette entries 10 to 245, so ten entries at each
// end of 256 stay out of the fade.
constexpr uint8_t FADE_FIRST = 10;
constexpr uint8_t FADE_COUNT = 236;
constexpr uint8_t FADE_STEP = 10;

struct DemoState {
  int32_t module;
  ZN_DEMO_DESC* desc;
  uint32_t (*clock)();
  const ZN_DEMO_MUSIC_TABLE* music;
};

DemoState s = {0, nullptr, nullptr, nullptr};

// start_time and the time compared with it both come from here, so changing the clock during an
// item mixes the readings of two clocks.
uint32_t now() { return s.clock ? s.clock() : os_tick_count(); }

void raise(int32_t code) { zn_error_raise(s.module, code, s.desc); }

void raise_type(const ZN_DEMO* item) {
  snprintf(zn_error_detail_text, sizeof zn_error_detail_text, "%s: type %d", item->name, item->type);
  raise(ZN_DEMO_ERR_TYPE);
}

void call(ZN_DEMO_HOOK ZN_DEMO_DESC::*hook) {
  if (s.desc && s.desc->*hook) (s.desc->*hook)();
}

void call(ZN_DEMO_NAME_HOOK ZN_DEMO_DESC::*hook, const char* name) {
  if (s.desc && s.desc->*hook) (s.desc->*hook)(name);
}

ZN_BITMAP* screen() { return s.desc ? s.desc->screen : nullptr; }

void caller_palette_set() {
  if (s.desc && s.desc->palette) zn_pal_set(s.desc->palette);
}

// The timer thread feeds the published music: it sees 0 before that music goes away.
void publish(int32_t index) {
  if (s.desc && s.desc->music) std::atomic_ref<int32_t>(*s.desc->music).store(index);
}

int32_t published() {
  if (!s.desc || !s.desc->music) return 0;
  return std::atomic_ref<int32_t>(*s.desc->music).load();
}

void music_release(int32_t index) {
  if (index <= 0 || !s.music) return;
  s.music->stop(static_cast<uint32_t>(index));
  s.music->unload(static_cast<uint32_t>(index));
}

// Number 3 reads Demo_03, Type_03 and Time_03, and number 100 reads Demo_100. Returns null when
// the name key is missing or memory runs out, and the list keeps that null as a gap.
ZN_DEMO* item_read(const char* file, const char* section, int32_t number) {
  char key[32];
  snprintf(key, sizeof key, "Demo_%02d", number);
  char name[ZN_DEMO_NAME_MAX + 1];
  zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_string(section, key, name, ZN_DEMO_NAME_MAX, file);
  zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  if (zn_io_ini_last_failed(1)) {
    snprintf(zn_error_detail_text, sizeof zn_error_detail_text, "Sorry, I can't find key %s in %s", key, file);
    raise(ZN_DEMO_ERR_FORMAT);
    return nullptr;
  }
  size_t length = strlen(name);
  // Item and name share one block, so a single zn_mem_free releases both: a name of 9 characters
  // adds 10 bytes. The zeroed block gives type and duration 0 before their optional keys are read.
  auto* item = static_cast<ZN_DEMO*>(zn_mem_calloc(1, sizeof(ZN_DEMO) + length + 1));
  if (!item) return nullptr;
  item->name = reinterpret_cast<char*>(item + 1);
  memcpy(item->name, name, length + 1);
  if (s.desc && s.desc->report) zn_mem_name(item, name);
  snprintf(key, sizeof key, "Type_%02d", number);
  zn_io_ini_get_int_optional(section, key, &item->type, file);
  snprintf(key, sizeof key, "Time_%02d", number);
  zn_io_ini_get_int_optional(section, key, &item->duration, file);
  if (item->type == ZN_DEMO_ANIMATION && item->duration == 0) item->duration = ZN_DEMO_UNTIL_END;
  return item;
}

// The most items a file of its size can name: every one takes a "Demo_NN=" line.
int64_t room_for(const char* file_name) {
  ZN_FILE* file = zn_io_fopen(file_name, "rb");
  if (!file) return 0;
  int64_t size = 0;
  if (zn_io_fseek(file, 0, SEEK_END) == 0) size = zn_io_ftell(file);
  zn_io_fclose(file);
  // "Demo_NN=" is 8 characters long, so 80 bytes hold 10 items at most. A failed seek or tell
  // gives 0, which makes zn_demo_load refuse a positive count.
  return size > 0 ? size / 8 : 0;
}

ZN_DEMO* current_item(const ZN_DEMO_LIST* list) { return list->items[list->current]; }

bool time_up(const ZN_DEMO_LIST* list, const ZN_DEMO* item) {
  if (item->type == ZN_DEMO_ANIMATION && item->duration == ZN_DEMO_UNTIL_END) return false;
  // Unsigned difference: right across the tick count's wrap.
  return now() - list->start_time > static_cast<uint32_t>(item->duration);
}

// Only moves the index, so a started item must have been ended before; after the last one it goes
// back to 0.
void advance(ZN_DEMO_LIST* list) {
  list->item_started = 0;
  list->current = list->current + 1 < list->count ? list->current + 1 : 0;
}

// Ends the started current item by its type.
void item_end(ZN_DEMO_LIST* list, const ZN_DEMO* item) {
  switch (item->type) {
    // The music plays on past its item, until a different music item starts or the demo is
    // stopped.
    case ZN_DEMO_MUSIC: break;
    case ZN_DEMO_PICTURE:
      zn_bit_free(&list->picture);
      // Cleared pointers keep zn_demo_free from freeing the picture a second time.
      memset(&list->picture, 0, sizeof list->picture);
      caller_palette_set();
      break;
    case ZN_DEMO_ANIMATION:
      if (list->animation_state != ZN_DEMO_ANIM_NONE) zn_demo_anim_close(list);
      list->animation_state = ZN_DEMO_ANIM_NONE;
      break;
    case ZN_DEMO_SCENE: call(&ZN_DEMO_DESC::scene_end, item->name); break;
    default: raise_type(item); break;
  }
  list->item_started = 0;
}

// Starts the current item; false when it is passed over.
bool item_start(ZN_DEMO_LIST* list, ZN_DEMO* item, uint32_t options) {
  switch (item->type) {
    case ZN_DEMO_MUSIC:
      // The same name again only restarts the time, so a loop with one music item does not reload
      // it. The name is kept even when loading fails, so that file is not tried again at its next
      // turn either.
      if (!list->music_name || strcmp(list->music_name, item->name) != 0) {
        call(&ZN_DEMO_DESC::item_starting);
        zn_demo_music_stop(list);
        zn_demo_music_play(list, item->name);
        list->music_name = item->name;
        call(&ZN_DEMO_DESC::item_started);
      }
      list->start_time = now();
      return true;
    case ZN_DEMO_PICTURE:
      call(&ZN_DEMO_DESC::item_starting);
      memset(&list->picture, 0, sizeof list->picture);
      // A picture that does not load stays empty and draws nothing.
      if (!zn_bit_load(&list->picture, item->name, 1)) {
        zn_bit_free(&list->picture);
        memset(&list->picture, 0, sizeof list->picture);
      }
      list->start_time = now();
      if (options & ZN_DEMO_PICTURE_PALETTE) zn_pal_set(list->picture.palette);
      call(&ZN_DEMO_DESC::item_started);
      return true;
    case ZN_DEMO_ANIMATION:
      if (options & ZN_DEMO_SKIP_SCENES) return false;
      call(&ZN_DEMO_DESC::item_starting);
      if (!zn_demo_anim_open(list, item->name)) return false;
      call(&ZN_DEMO_DESC::item_started);
      list->start_time = now();
      return true;
    case ZN_DEMO_SCENE:
      if (options & ZN_DEMO_SKIP_SCENES) return false;
      call(&ZN_DEMO_DESC::item_starting);
      call(&ZN_DEMO_DESC::scene_start, item->name);
      call(&ZN_DEMO_DESC::item_started);
      list->start_time = now();
      return true;
    default: raise_type(item); return false;
  }
}

// The current item's work of one update; false when that ended it.
bool item_run(ZN_DEMO_LIST* list, const ZN_DEMO* item) {
  switch (item->type) {
    case ZN_DEMO_MUSIC: return true;
    case ZN_DEMO_PICTURE:
      if (screen() && list->picture.pixels) zn_bit_copy(screen(), &list->picture, nullptr, nullptr, ZN_BIT_COPY_STRETCH);
      return true;
    case ZN_DEMO_ANIMATION:
      // Alt alone (as in Alt+Tab) does not end an animation.
      zn_input_key_set(KEY_LEFT_ALT, 0);
      zn_input_key_set(KEY_RIGHT_ALT, 0);
      if (zn_input_first_active()) list->animation_state = ZN_DEMO_ANIM_ENDING;
      // With the state set to ENDING above, this step shows a cleared frame and leaves NONE, so
      // input closes the animation within the same update.
      zn_demo_anim_step(list);
      if (list->animation_state != ZN_DEMO_ANIM_NONE) return true;
      zn_demo_anim_close(list);
      list->item_started = 0;
      return false;
    case ZN_DEMO_SCENE: call(&ZN_DEMO_DESC::scene_draw, item->name); return true;
    default: raise_type(item); return true;
  }
}

void frame_show(ZN_DEMO_LIST* list) {
  if (screen()) zn_fli_draw(&list->animation, screen(), 2);
  zn_dsp_display_update();
}

void anim_finish(ZN_DEMO_LIST* list) {
  zn_fli_frame_clear(&list->animation);
  frame_show(list);
  list->animation_state = ZN_DEMO_ANIM_NONE;
}

}  // namespace

int32_t zn_demo_init(ZN_DEMO_DESC* desc) {
  if (desc) s.desc = desc;
  s.module = zn_error_module_register("Demos", demo_messages, sizeof demo_messages / sizeof demo_messages[0]);
  return 1;
}

void zn_demo_deinit() {}

void zn_demo_music_table_set(const ZN_DEMO_MUSIC_TABLE* table) { s.music = table; }

void zn_demo_clock_set(uint32_t (*clock)()) { s.clock = clock; }

// Returns null for a missing argument, file or count and when memory runs out; a count of 0 gives
// an empty list that does not run. The result is released with zn_demo_free.
ZN_DEMO_LIST* zn_demo_load(const char* file_name, const char* section) {
  if (!file_name || !section || !zn_io_file_exists(file_name, 3)) return nullptr;
  // Keeps the file open across the many key reads. From here on failures go through counted
  // instead of returning, so that KEEP_CLOSE below is reached.
  zn_io_ini_set_mode(file_name, KEEP_OPEN);
  int32_t count = 0;
  zn_io_ini_set_mode(file_name, ZN_IO_INI_SECTION_REPORTS_OFF);
  bool counted = zn_io_ini_get_int_optional(section, "NumDemos", &count, file_name) ||
                 zn_io_ini_get_int_optional(section, "NbDemos", &count, file_name);
  zn_io_ini_set_mode(file_name, ZN_IO_INI_SECTION_REPORTS_TOGGLE);
  // A damaged count would otherwise take a list of up to two billion items and a report for every
  // key the file cannot hold.
  if (counted && count > room_for(file_name)) {
    snprintf(zn_error_detail_text, sizeof zn_error_detail_text, "%s holds no room for %d demos", file_name,
             static_cast<int>(count));
    raise(ZN_DEMO_ERR_FORMAT);
    counted = false;
  }
  ZN_DEMO_LIST* list = nullptr;
  // A negative count would become a huge size_t. The pointers follow the list in the same block,
  // so 3 items add 3 pointers and items starts right behind the struct.
  if (counted && count >= 0)
    list = static_cast<ZN_DEMO_LIST*>(
        zn_mem_calloc(1, sizeof(ZN_DEMO_LIST) + static_cast<size_t>(count) * sizeof(ZN_DEMO*)));
  if (list) {
    if (s.desc && s.desc->report) zn_mem_name(list, section);
    list->count = count;
    list->items = reinterpret_cast<ZN_DEMO**>(list + 1);
    for (int32_t i = 0; i < count; ++i) list->items[i] = item_read(file_name, section, i + 1);
    list->running = count > 0;
  }
  zn_io_ini_set_mode(file_name, KEEP_CLOSE);
  return list;
}

// The music goes first because music_name points into an item freed below. The animation is closed
// through zn_fli_close, since zn_demo_anim_close would also blank the screen and set the palette.
void zn_demo_free(ZN_DEMO_LIST* list) {
  if (!list) return;
  zn_demo_music_stop(list);
  list->music_name = nullptr;
  if (list->picture.pixels || list->picture.palette) zn_bit_free(&list->picture);
  if (list->animation_state != ZN_DEMO_ANIM_NONE) zn_fli_close(&list->animation);
  for (int32_t i = 0; i < list->count; ++i) zn_mem_free(list->items[i]);
  zn_mem_free(list);
}

void zn_demo_update(ZN_DEMO_LIST* list, uint32_t options) {
  if (!list || !list->running || list->count <= 0) return;
  // Each pass either leaves the current item running or moves on by one; a list where nothing can
  // start gives up after one round and tries again next time.
  for (int32_t moves = 0; moves <= list->count; ++moves) {
    ZN_DEMO* item = current_item(list);
    if (list->item_started) {
      if (!time_up(list, item)) {
        if (item_run(list, item)) return;
        // item_run has already closed the animation, so item_end is not called. The loop allows
        // count + 1 passes, so a lone animation that ends here starts again in the next pass of
        // the same update.
        advance(list);
        continue;
      }
      item_end(list, item);
      advance(list);
      item = current_item(list);
    }
    if (!item || !item_start(list, item, options)) {
      advance(list);
      continue;
    }
    list->item_started = 1;
    // The new item runs at once, without a time check, so even a duration of 0 gets one run.
    if (item_run(list, item)) return;
    advance(list);
  }
}

void zn_demo_active_set(ZN_DEMO_LIST* list, uint32_t flags) {
  if (!list) return;
  zn_dsp_display_update();
  if (!(flags & ZN_DEMO_ACTIVE)) {
    if (list->music_name) zn_demo_music_stop(list);
    if (list->count > 0 && list->item_started) {
      ZN_DEMO* item = current_item(list);
      if (item) item_end(list, item);
      // item_end has cleared item_started, so this flag is what tells the next start that the
      // current item had been played.
      list->stopped_item = 1;
    }
    list->running = 0;
    call(&ZN_DEMO_DESC::demo_stopped);
    return;
  }
  list->running = 1;
  call(&ZN_DEMO_DESC::demo_started);
  if (list->music_name) zn_demo_music_play(list, list->music_name);
  if (list->count <= 0) return;
  ZN_DEMO* item = current_item(list);
  if (list->item_started) {
    // Started again while playing: the current item's time is up at once.
    if (item) item_end(list, item);
    advance(list);
  } else if (list->stopped_item) {
    // The stop ended the current item; an item of no time plays again.
    if (!item || item->duration != 0) advance(list);
  }
  list->stopped_item = 0;
  zn_demo_update(list, flags);
}

int32_t zn_demo_anim_open(ZN_DEMO_LIST* list, const char* name) {
  if (!list) return 0;
  list->animation_state = ZN_DEMO_ANIM_NONE;
  if (!zn_fli_open(&list->animation, name, 2)) return 0;
  list->animation_state = ZN_DEMO_ANIM_PLAYING;
  zn_fli_frame_clear(&list->animation);
  frame_show(list);
  return 1;
}

// Does one step per call: an ENDING animation finishes at once, otherwise a frame is shown while
// frames are left, and after the last one the palette fades a step at a time.
void zn_demo_anim_step(ZN_DEMO_LIST* list) {
  if (!list || list->animation_state == ZN_DEMO_ANIM_NONE) return;
  ZN_FLI* fli = &list->animation;
  if (list->animation_state == ZN_DEMO_ANIM_ENDING) {
    anim_finish(list);
    return;
  }
  if (fli->current_frame < fli->frame_count) {
    if (zn_fli_frame_next(fli, 0)) {
      if (fli->palette_changed) {
        zn_pal_set(fli->palette);
        fli->palette_changed = 0;
      }
      frame_show(list);
    }
    return;
  }
  const uint8_t black[3] = {0, 0, 0};
  if (zn_pal_fade_to_color(fli->palette, FADE_FIRST, FADE_COUNT, black, FADE_STEP)) {
    zn_pal_set(fli->palette);
    frame_show(list);
    return;
  }
  anim_finish(list);
}

void zn_demo_anim_close(ZN_DEMO_LIST* list) {
  if (!list) return;
  zn_fli_close(&list->animation);
  memset(&list->animation, 0, sizeof list->animation);
  // Blanked before the caller's palette returns, so the last frame is not seen in the wrong
  // colours. animation_state is left to the callers.
  if (screen()) zn_bit_fill(screen(), nullptr, 0);
  caller_palette_set();
}

// Publishes 0 before the old music is unloaded, and the new index only after loading, so the timer
// thread does not pick up an index whose music is gone. A null or empty name leaves the present
// music alone.
void zn_demo_music_play(ZN_DEMO_LIST* list, const char* name) {
  if (!list || !name || !name[0]) return;
  const int32_t shown = published();
  const int32_t own = list->music;
  publish(0);
  list->music = 0;
  music_release(shown);
  // The published music may belong to another list: shown 7 and own 4 are both released, while 4
  // and 4 is released once.
  if (own != shown) music_release(own);
  uint32_t index = s.music ? s.music->load(name) : 0;
  // With the flag at 0 the music is still loaded and published, just not started.
  if (index && (!s.desc || !s.desc->music_flag || *s.desc->music_flag)) s.music->play(index);
  list->music = static_cast<int32_t>(index);
  publish(list->music);
}

void zn_demo_music_stop(ZN_DEMO_LIST* list) {
  if (!list || !list->music) return;
  const int32_t index = list->music;
  // Another list's music may be published by now, and that index stays.
  if (published() == index) publish(0);
  list->music = 0;
  music_release(index);
}
