// The game's glue to the demo module: its descriptor and hooks (a scene item shows the course world),
// and the calls that load, step, start, stop and free the demo list named in the application texts.
#pragma once

#include <cstdint>

struct ZN_DEMO_DESC;
struct ZN_DEMO_LIST;

void kq_demo_init();
void kq_demo_update();
void kq_demo_play(int32_t flag);
int32_t kq_demo_is_playing();
void kq_demo_deinit();

// The descriptor handed to the demo module and the list loaded, null before a load.
ZN_DEMO_DESC* kq_demo_desc();
ZN_DEMO_LIST* kq_demo_list();

void kq_demo_scene_begin(const char* name);
void kq_demo_scene_draw(const char* name);
void kq_demo_scene_end(const char* name);
void kq_demo_item_before();
void kq_demo_item_after();
void kq_demo_started();
void kq_demo_stopped();
