// Demo sequences: a list of music, pictures, FLI/FLC animations and caller-drawn scenes, read from a
// section of a string file and played in a loop, each item for its time, one step per drawn frame.
#pragma once

#include <cstdint>

#include "zn_bit.h"
#include "zn_error.h"
#include "zn_fli.h"

struct ZN_PALETTE;

typedef void (*ZN_DEMO_NAME_HOOK)(const char* name);
typedef void (*ZN_DEMO_HOOK)();

// Caller-owned and kept by pointer from init on; every hook may be null.
struct ZN_DEMO_DESC : ZN_MODULE_CONFIG {
  ZN_BITMAP* screen;     // what the demo draws into
  ZN_PALETTE* palette;   // made the display palette again when a picture or an animation ends; may be null
  int32_t* music;        // where the index of the music playing is published (0 for none); may be null
  int32_t* music_flag;   // music is started only while this is non-zero; null starts it always
  ZN_DEMO_NAME_HOOK scene_start;
  ZN_DEMO_NAME_HOOK scene_draw;  // once per update while a scene item runs
  ZN_DEMO_NAME_HOOK scene_end;
  ZN_DEMO_HOOK item_starting;    // before a music change, a picture, an animation or a scene starts
  ZN_DEMO_HOOK item_started;
  ZN_DEMO_HOOK demo_started;
  ZN_DEMO_HOOK demo_stopped;
};

enum : int32_t {
  ZN_DEMO_MUSIC = 1,
  ZN_DEMO_PICTURE = 2,
  ZN_DEMO_ANIMATION = 3,
  ZN_DEMO_SCENE = 4,
};

// An animation given no time runs until it ends itself.
constexpr int32_t ZN_DEMO_UNTIL_END = 0x7FFFFFFF;
constexpr int32_t ZN_DEMO_NAME_MAX = 255;

struct ZN_DEMO {
  char* name;  // a music, picture or animation file, or the scene's name for the hooks
  int32_t type;
  int32_t duration;  // ms
};

// Update options; bit 0 is zn_demo_active_set's start flag, which passes its flags on to the update.
enum : uint32_t {
  ZN_DEMO_ACTIVE = 1,
  ZN_DEMO_SKIP_SCENES = 2,      // pass over animation and scene items
  ZN_DEMO_PICTURE_PALETTE = 4,  // a picture's own palette becomes the display palette
};

// Animation states.
enum : int32_t {
  ZN_DEMO_ANIM_NONE = 0,
  ZN_DEMO_ANIM_PLAYING = 1,
  ZN_DEMO_ANIM_ENDING = 2,  // input seen: ends at the next step without a fade
};

struct ZN_DEMO_LIST {
  int32_t count;
  int32_t running;
  int32_t current;      // 0-based
  uint32_t start_time;  // tick count when the current item started
  char* music_name;     // of the music item last started (points into that item)
  int32_t music;        // the sound module's index, 0 for none
  ZN_BITMAP picture;
  ZN_FLI animation;
  int32_t animation_state;
  ZN_DEMO** items;  // null for an item whose name key is missing
  // Whether the current item has started and not yet ended; a stop ends it, so the start goes on
  // with the next one.
  int32_t item_started;
  int32_t stopped_item;
};

enum : int32_t {
  ZN_DEMO_ERR_POINTER = 0,
  ZN_DEMO_ERR_FILE = 1,
  ZN_DEMO_ERR_FORMAT = 2,
  ZN_DEMO_ERR_MEMORY = 3,
  ZN_DEMO_ERR_PALETTE = 4,
  ZN_DEMO_ERR_TYPE = 5,
  ZN_DEMO_ERR_CHARACTER = 6,
  ZN_DEMO_ERR_REALLOC = 7,
};

int32_t zn_demo_init(ZN_DEMO_DESC* desc);
void zn_demo_deinit();
ZN_DEMO_LIST* zn_demo_load(const char* file_name, const char* section);
void zn_demo_free(ZN_DEMO_LIST* list);
void zn_demo_update(ZN_DEMO_LIST* list, uint32_t options);
// Bit 0 set starts or resumes, clear stops.
void zn_demo_active_set(ZN_DEMO_LIST* list, uint32_t flags);

int32_t zn_demo_anim_open(ZN_DEMO_LIST* list, const char* name);
void zn_demo_anim_step(ZN_DEMO_LIST* list);
void zn_demo_anim_close(ZN_DEMO_LIST* list);
void zn_demo_music_play(ZN_DEMO_LIST* list, const char* name);
void zn_demo_music_stop(ZN_DEMO_LIST* list);

// The sound module's music table, which the platform library cannot call by name; the sound module
// hands it over at its init and takes it back at its deinit. Without it music items play nothing.
struct ZN_DEMO_MUSIC_TABLE {
  uint32_t (*load)(const char* name);
  int32_t (*unload)(uint32_t index);
  int32_t (*play)(uint32_t index);
  int32_t (*stop)(uint32_t index);
};
void zn_demo_music_table_set(const ZN_DEMO_MUSIC_TABLE* table);

// The millisecond clock item times are measured with; null goes back to the tick count.
void zn_demo_clock_set(uint32_t (*clock)());
