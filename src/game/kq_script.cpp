// Object scripts: reading the script file, the seven action kinds and the runner of the threads.
#include "kq_script.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "gen_info.h"
#include "gen_math.h"
#include "gen_zn_world.h"
#include "kq_course.h"
#include "kq_mem.h"
#include "kq_spline.h"
#include "zn_io_ini.h"
#include "zn_list.h"

namespace {

// Loads a level's objects, scripts and nodes into shared arrays, then moves the nodes' threads on
// a little at each kq_script_run. A thread works on its own copy of a script's actions, and the
// kind of its current action selects the executor from the registered list. Kinds must be
// registered before scripts are read, and objects and scripts must be there before nodes, which is
// the order kq_script_load follows. A callback hears of starts and stops and can hold them back.
// kq_script_deinit releases the arrays, threads, models and kinds.
constexpr float RAD_TO_DEG = 57.29747f;
// Counts from the file become allocation sizes; sections and keys are numbered in three digits.
constexpr int32_t MAX_COUNT = 999;
// Name given to the thread a node starts with, so a kill action carrying this text ends that one.
constexpr const char* MAIN_THREAD = "thread_gen/0";

KQ_SCRIPT_OBJECT* objects = nullptr;
int32_t object_count = 0;
KQ_SCRIPT* scripts = nullptr;
int32_t script_count = 0;
KQ_SCRIPT_NODE* nodes = nullptr;
int32_t node_count = 0;
ZN_LIST* kinds = nullptr;
KQ_SCRIPT_CALLBACK callback = nullptr;

// A count outside 0 to 999 is dropped, not clamped: 1000 reads as 0, and the caller then loads
// nothing.
int32_t count_read(const char* section, const char* key, const char* file) {
  int32_t n = 0;
  zn_io_ini_get_int(section, key, &n, file);
  return n < 0 || n > MAX_COUNT ? 0 : n;
}

// The level's records of one kind, counted by `count_key` in its properties, zero-filled; records
// and count are left as they were when there are none or no memory.
template <typename T>
bool level_records(const char* count_key, const char* file, T*& records, int32_t& count) {
  const int32_t n = count_read("Level Properties", count_key, file);
  if (n == 0) return false;
  records = static_cast<T*>(KQ_CALLOC(static_cast<size_t>(n), sizeof(T)));
  if (!records) return false;
  count = n;
  return true;
}

void thread_free(KQ_SCRIPT_THREAD* thread) {
  if (!thread) return;
  if (thread->actions) KQ_FREE(thread->actions);
  KQ_FREE(thread);
}

void threads_free(ZN_LIST* list) {
  if (!list) return;
  for (ZN_LIST_NODE* n = list->first; n; n = n->next) thread_free(static_cast<KQ_SCRIPT_THREAD*>(n->item));
  zn_list_destroy(list);
}

// The actions are copied, so the thread can grow its list and keep progress in its params without
// touching the script. A count of 0 leaves the actions pointer null, and the runner passes over
// such a thread.
KQ_SCRIPT_THREAD* thread_new(const char* name, const KQ_SCRIPT_ACTION* actions, int32_t count) {
  auto* thread = static_cast<KQ_SCRIPT_THREAD*>(KQ_CALLOC(1, sizeof(KQ_SCRIPT_THREAD)));
  if (!thread) return nullptr;
  std::snprintf(thread->name, sizeof thread->name, "%s", name);
  thread->state = 1;
  if (count > 0) {
    thread->actions = static_cast<KQ_SCRIPT_ACTION*>(KQ_MALLOC(sizeof(KQ_SCRIPT_ACTION) * static_cast<size_t>(count)));
    if (!thread->actions) {
      KQ_FREE(thread);
      return nullptr;
    }
    std::memcpy(thread->actions, actions, sizeof(KQ_SCRIPT_ACTION) * static_cast<size_t>(count));
  }
  thread->action_count = count;
  return thread;
}

ZN_3D_NODE* world_node(const KQ_SCRIPT_NODE* node) {
  // Looked up at every use: the world's node array moves when it grows.
  return node->world_node >= 0 ? zn_3d_world_get_node_pointer(kq_game_world(), node->world_node) : nullptr;
}

// The callback's answer steers process: 0 lets the event go ahead, and so does having no callback.
int32_t announce(KQ_SCRIPT_NODE* node, KQ_SCRIPT_ACTION* action, int32_t event) {
  return callback ? callback(&node->index, action, event, 0) : 0;
}

// ---- loaders ----

void params_text(char* text, const char* file, const char* section, const char* key) {
  text[0] = 0;
  zn_io_ini_get_string(section, key, text, KQ_SCRIPT_TEXT_SIZE, file);
}

int32_t load_four(KQ_SCRIPT_ACTION* action, const char* file, const char* section, const char* key) {
  char text[KQ_SCRIPT_TEXT_SIZE + 1];
  params_text(text, file, section, key);
  // Numbers missing from the text leave their params untouched, which is zero for the zero-filled
  // records of kq_script_scripts_load. The first three are the target or offset and the fourth is
  // the speed.
  std::sscanf(text, "%f,%f,%f,%f", &action->params[0], &action->params[1], &action->params[2], &action->params[3]);
  return 1;
}

int32_t load_one(KQ_SCRIPT_ACTION* action, const char* file, const char* section, const char* key) {
  char text[KQ_SCRIPT_TEXT_SIZE + 1];
  params_text(text, file, section, key);
  std::sscanf(text, "%f", &action->params[0]);
  return 1;
}

int32_t load_kill(KQ_SCRIPT_ACTION* action, const char* file, const char* section, const char* key) {
  char text[KQ_SCRIPT_TEXT_SIZE + 1];
  params_text(text, file, section, key);
  action->text[0] = 0;
  // Takes the first word only, so a thread name with a space is cut there. The width of 999 leaves
  // room for the final zero in the 1000-byte field.
  std::sscanf(text, "%999s", action->text);
  return 1;
}

int32_t load_trail(KQ_SCRIPT_ACTION* action, const char* file, const char* section, const char* key) {
  load_one(action, file, section, key);
  action->params[0] = 0.002f;
  action->params[1] = 0.0f;
  // The course's intro trail is captured while loading, so it has to be in place before the
  // scripts are read; with a null root run_trail finishes at once.
  action->trail_root = kq_course()->intro;
  action->trail_current = kq_course()->intro;
  return 1;
}

// ---- executors ----

int32_t move_toward(KQ_SCRIPT_NODE* node, const float* target, float speed) {
  ZN_3D_NODE* world = world_node(node);
  if (!world) return 1;
  bool done = true;
  for (int k = 0; k < 3; ++k) {
    gen_math_approach_value(&world->position[k], target[k], speed);
    done = done && world->position[k] == target[k];
  }
  return done ? 1 : 0;
}

int32_t run_move_to(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD*, KQ_SCRIPT_ACTION* action) {
  return move_toward(node, action->params, action->params[3]);
}

int32_t run_move_back(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD*, KQ_SCRIPT_ACTION* action) {
  return move_toward(node, node->home, action->params[0]);
}

int32_t offset_toward(float* values, KQ_SCRIPT_THREAD* thread, const KQ_SCRIPT_ACTION* action) {
  // The targets are fixed on the first run and kept until arrival. With x at 10 and a delta of 5
  // the target stays 15; computing it anew each run would push it ahead of the moving value
  // forever.
  if (!thread->computed[0]) {
    for (int k = 0; k < 3; ++k) thread->targets[k] = values[k] + action->params[k];
    thread->computed[0] = 1;
  }
  bool done = true;
  for (int k = 0; k < 3; ++k) {
    // An axis without a delta follows wherever other code puts it.
    if (action->params[k] == 0.0f) {
      thread->targets[k] = values[k];
    } else {
      gen_math_approach_value(&values[k], thread->targets[k], action->params[3]);
    }
    done = done && values[k] == thread->targets[k];
  }
  // Clearing the flag lets the thread's next translate or rotate, or this one on the next loop,
  // start from the values of that moment.
  if (done) thread->computed[0] = 0;
  return done ? 1 : 0;
}

int32_t run_translate(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD* thread, KQ_SCRIPT_ACTION* action) {
  ZN_3D_NODE* world = world_node(node);
  return world ? offset_toward(world->position, thread, action) : 1;
}

int32_t run_rotate(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD* thread, KQ_SCRIPT_ACTION* action) {
  ZN_3D_NODE* world = world_node(node);
  return world ? offset_toward(world->rotation, thread, action) : 1;
}

int32_t run_call(KQ_SCRIPT_NODE*, KQ_SCRIPT_THREAD* thread, KQ_SCRIPT_ACTION* action) {
  // The called actions are spliced in during the first pass and stay in the thread, so later loops
  // run them in place and must not insert them again.
  if (thread->loop_count != 0) return 1;
  const int32_t number = static_cast<int32_t>(action->params[0]);
  if (number < 1 || number > script_count) return 1;
  const KQ_SCRIPT& called = scripts[number - 1];
  const int32_t n = called.action_count;
  // A call that would exceed the limit is passed over whole, as is one to an empty script; the
  // thread simply moves on.
  if (n <= 0 || thread->action_count + n > KQ_SCRIPT_THREAD_ACTIONS_MAX) return 1;
  void* grown = KQ_REALLOC(thread->actions, sizeof(KQ_SCRIPT_ACTION) * static_cast<size_t>(thread->action_count + n));
  if (!grown) return 1;
  thread->actions = static_cast<KQ_SCRIPT_ACTION*>(grown);
  // With actions A, call, B, step 1 and a called script X, Y, after is 2 and n is 2. B moves from
  // slot 2 to slot 4 and the list becomes A, call, X, Y, B. The advance that follows lands on X.
  const int32_t after = thread->step + 1;
  std::memmove(&thread->actions[after + n], &thread->actions[after],
               sizeof(KQ_SCRIPT_ACTION) * static_cast<size_t>(thread->action_count - after));
  std::memcpy(&thread->actions[after], called.actions, sizeof(KQ_SCRIPT_ACTION) * static_cast<size_t>(n));
  thread->action_count += n;
  return 1;
}

// The victim stays in the list, marked, until the walk over the node's threads is over: the walk
// and the thread being run keep valid records.
int32_t run_kill(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD*, KQ_SCRIPT_ACTION* action) {
  // The search covers the running thread too, so a thread can kill itself; process checks the mark
  // right after the executor.
  if (KQ_SCRIPT_THREAD* victim = kq_script_thread_find(node->threads, action->text)) victim->killed = 1;
  return 1;
}

void killed_free(ZN_LIST* list) {
  ZN_LIST_NODE* n = list->first;
  while (n) {
    auto* thread = static_cast<KQ_SCRIPT_THREAD*>(n->item);
    // The next link is taken before the removal, since the current one is no longer usable
    // afterwards.
    n = n->next;
    if (!thread->killed) continue;
    zn_list_remove(list, thread);
    thread_free(thread);
  }
}

int32_t run_trail(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD*, KQ_SCRIPT_ACTION* action) {
  ZN_3D_NODE* world = world_node(node);
  // Without a trail to ride the action has nothing to do.
  if (!world || !action->trail_root) return 1;
  if (!action->trail_current) action->trail_current = action->trail_root;
  // Both are references into the thread's own copy of the action, so the position on the trail
  // lasts from one run to the next.
  float& speed = action->params[0];
  float& t = action->params[1];
  t += speed;
  // Past the end of a curve the ride goes on with the first child. At a node without children it
  // returns to the root and reports done, without moving the object in that run. At a speed of
  // 0.002 one curve takes about 505 runs.
  if (t > 1.01f) {
    t = speed;
    if (action->trail_current->child_count == 0) {
      action->trail_current = action->trail_root;
      return 1;
    }
    action->trail_current = action->trail_current->children[0];
  }
  if (!action->trail_current->curve) return 1;
  // The old position is saved before the curve overwrites it, because both turns below come from
  // the direction of this move.
  const float old[3] = {world->position[0], world->position[1], world->position[2]};
  kq_spline_curve_eval(world->position, action->trail_current->curve, t, 0);
  const float dx = world->position[0] - old[0], dy = world->position[1] - old[1], dz = world->position[2] - old[2];
  kq_spline_angle_turn(&world->rotation[0], kq_spline_atan2(dy, std::sqrt(dx * dx + dz * dz)) * RAD_TO_DEG - 90.0f,
                       0.5f);
  kq_spline_angle_turn(&world->rotation[1], -kq_spline_atan2(dx, dz) * RAD_TO_DEG + 270.0f, 1.0f);
  return 0;
}

// Forks when the action names a thread that is not there yet: the new thread runs the action and
// this one moves on.
bool fork_if_new(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD* thread, KQ_SCRIPT_ACTION* action) {
  // When a live thread already has that name, the answer is false and the calling thread runs the
  // action itself.
  if (!action->has_thread || kq_script_thread_find(node->threads, action->thread_name)) return false;
  kq_script_thread_spawn(node->threads, action);
  thread->state = 1;
  kq_script_thread_advance(thread);
  return true;
}

// Takes a thread through one action: announce the start, run the executor until it reports done,
// announce the stop, advance, announce the next start. The caller must make sure that the thread
// has actions and is not marked killed.
void process(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD* thread, const KQ_SCRIPT_KIND* kind) {
  KQ_SCRIPT_ACTION* action = &thread->actions[thread->step];
  if (thread->state == 1) {
    // A nonzero answer leaves the state at 1, so the same start is announced again on the next run
    // until the callback lets it through.
    if (announce(node, action, KQ_SCRIPT_STARTING) != 0) return;
    thread->state = 0;
    if (fork_if_new(node, thread, action)) return;
  }
  if (thread->state != 0) return;
  const int32_t done = kind->executor(node, thread, action);
  if (thread->killed || !done) return;
  // The executor may have moved the actions (a call grows them).
  action = &thread->actions[thread->step];
  // A refused stop leaves step and state alone, so the executor runs again next time and the stop
  // is announced again.
  if (announce(node, action, KQ_SCRIPT_STOPPING) != 0) return;
  kq_script_thread_advance(thread);
  KQ_SCRIPT_ACTION* next = &thread->actions[thread->step];
  // After a wrap the next action can be the one just finished, as in a forked thread, which has a
  // single action and so repeats it. Here only an answer of 1 puts the start off; other values let
  // it run.
  if (announce(node, next, KQ_SCRIPT_STARTING) == 1) {
    thread->state = 1;
    return;
  }
  thread->state = 0;
  fork_if_new(node, thread, next);
}

}  // namespace

void kq_script_kind_register(int32_t kind, KQ_SCRIPT_LOADER loader, KQ_SCRIPT_EXECUTOR executor) {
  if (!kinds && !zn_list_create(&kinds)) return;
  if (!kinds) return;
  auto* entry = static_cast<KQ_SCRIPT_KIND*>(KQ_MALLOC(sizeof(KQ_SCRIPT_KIND)));
  if (!entry) return;
  *entry = {kind, loader, executor};
  if (!zn_list_append(kinds, entry)) KQ_FREE(entry);
}

void kq_script_kinds_init() {
  // An existing list makes this return at once, so additional kinds have to be registered after
  // it, or the seven built in here would never be added.
  if (kinds) return;
  kq_script_kind_register(KQ_SCRIPT_MOVE_TO, load_four, run_move_to);
  kq_script_kind_register(KQ_SCRIPT_MOVE_BACK, load_one, run_move_back);
  kq_script_kind_register(KQ_SCRIPT_TRANSLATE, load_four, run_translate);
  kq_script_kind_register(KQ_SCRIPT_ROTATE, load_four, run_rotate);
  kq_script_kind_register(KQ_SCRIPT_CALL, load_one, run_call);
  kq_script_kind_register(KQ_SCRIPT_KILL, load_kill, run_kill);
  kq_script_kind_register(KQ_SCRIPT_TRAIL, load_trail, run_trail);
}

int32_t kq_script_load(const char* file) {
  zn_io_ini_set_mode(file, KEEP_OPEN);
  kq_script_kinds_init();
  kq_script_objects_load(file);
  kq_script_scripts_load(file);
  kq_script_nodes_load(file);
  zn_io_ini_set_mode(file, KEEP_CLOSE);
  return 0;
}

void kq_script_objects_load(const char* file) {
  if (!level_records("num_objects", file, objects, object_count)) return;
  for (int32_t o = 0; o < object_count; ++o) {
    char section[24];
    std::snprintf(section, sizeof section, "Object%03d", o + 1);
    KQ_SCRIPT_OBJECT& object = objects[o];
    // The records are zero-filled and the size passed is one short, so the last byte remains a
    // terminator.
    zn_io_ini_get_string(section, "file", object.file, KQ_SCRIPT_FILE_NAME_SIZE - 1, file);
    zn_io_ini_get_string(section, "file_coll", object.file_coll, KQ_SCRIPT_FILE_NAME_SIZE - 1, file);
    object.model = kq_course_engine()->model_load(object.file);
  }
}

int32_t kq_script_scripts_load(const char* file) {
  if (!level_records("num_scripts", file, scripts, script_count)) return 0;
  for (int32_t s = 0; s < script_count; ++s) {
    char section[24];
    std::snprintf(section, sizeof section, "Script%03d", s + 1);
    KQ_SCRIPT& script = scripts[s];
    script.index = s;
    const int32_t actions = count_read(section, "num_action", file);
    if (actions == 0) continue;
    script.actions = static_cast<KQ_SCRIPT_ACTION*>(KQ_CALLOC(static_cast<size_t>(actions), sizeof(KQ_SCRIPT_ACTION)));
    if (!script.actions) continue;
    // Set only once the memory is there, so a failed allocation leaves an empty script, not a
    // count over a null pointer.
    script.action_count = actions;
    for (int32_t a = 0; a < actions; ++a) {
      KQ_SCRIPT_ACTION& action = script.actions[a];
      char key[32];
      std::snprintf(key, sizeof key, "action%03d", a + 1);
      zn_io_ini_get_int(section, key, &action.kind, file);
      std::snprintf(key, sizeof key, "action%03d_thread", a + 1);
      // The thread key is optional, so key reports are switched off around this one read.
      zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_OFF);
      action.has_thread = zn_io_ini_get_string(section, key, action.thread_name, KQ_SCRIPT_NAME_SIZE - 1, file) ? 1 : 0;
      zn_io_ini_set_mode(file, ZN_IO_INI_KEY_REPORTS_TOGGLE);
      if (!action.has_thread) action.thread_name[0] = 0;
      bool known = false;
      // The search does not stop at a match: a kind registered twice has both loaders applied, in
      // list order.
      for (ZN_LIST_NODE* k = kinds ? kinds->first : nullptr; k; k = k->next) {
        auto* kind = static_cast<KQ_SCRIPT_KIND*>(k->item);
        if (kind->kind != action.kind) continue;
        std::snprintf(key, sizeof key, "action%03d_params", a + 1);
        kind->loader(&action, file, section, key);
        action.index = a;
        known = true;
      }
      // The action stays in the script. A thread that reaches it matches no executor and waits on
      // that step for as long as the kind is unregistered.
      if (!known) {
        gen_error("Loading file '%s' the Script %d, Action %d, the kind of action dont exist on the library ..", file,
                  s + 1, a + 1);
        action.index = a;
      }
    }
  }
  return 0;
}

int32_t kq_script_nodes_load(const char* file) {
  if (!level_records("num_nodes", file, nodes, node_count)) return 1;
  for (int32_t i = 0; i < node_count; ++i) {
    char section[24];
    std::snprintf(section, sizeof section, "Node%03d", i + 1);
    KQ_SCRIPT_NODE& node = nodes[i];
    node.index = i;
    // Zero is a valid world index, so the zero-filled record needs -1 to mean not placed.
    node.world_node = -1;
    zn_io_ini_get_int(section, "object_reference", &node.object_reference, file);
    zn_io_ini_get_int(section, "script_reference", &node.script_reference, file);
    zn_io_ini_get_int(section, "script_start_step", &node.script_start_step, file);
    zn_io_ini_get_float(section, "x", &node.home[0], file);
    zn_io_ini_get_float(section, "y", &node.home[1], file);
    zn_io_ini_get_float(section, "z", &node.home[2], file);
    // The thread belongs to this function until the list takes it, which is why the failing paths
    // below free it. A node that leaves early keeps a null list, and kq_script_run skips it.
    KQ_SCRIPT_THREAD* main = kq_script_thread_create(node.script_reference, node.script_start_step);
    if (!main) {
      gen_error("Loading file '%s' The Node %d try to call the Script %d. But the script don't exist !", file, i + 1,
                node.script_reference);
      continue;
    }
    if (node.object_reference < 1 || node.object_reference > object_count) {
      gen_error("Loading file '%s' The Node %d try to add the Object %d. But this object don't exist !", file, i + 1,
                node.object_reference);
      thread_free(main);
      continue;
    }
    if (!zn_list_create(&node.threads) || !node.threads) {
      thread_free(main);
      continue;
    }
    if (!zn_list_append(node.threads, main)) thread_free(main);
    node.world_node = zn_3d_world_add_node(kq_game_world(), objects[node.object_reference - 1].model, nullptr);
    // Looked up only after the add, which may have moved the node array.
    if (ZN_3D_NODE* placed = world_node(&node))
      for (int k = 0; k < 3; ++k) placed->position[k] = node.home[k];
  }
  return 1;
}

KQ_SCRIPT_THREAD* kq_script_thread_create(int32_t script, int32_t start_step) {
  if (script < 1 || script > script_count) return nullptr;
  const KQ_SCRIPT& source = scripts[script - 1];
  KQ_SCRIPT_THREAD* thread = thread_new(MAIN_THREAD, source.actions, source.action_count);
  if (!thread) return nullptr;
  // The start step counts from 0, unlike the script number. With three actions 2 is kept, while 3
  // or -1 starts at 0.
  thread->step = start_step >= 0 && start_step < source.action_count ? start_step : 0;
  return thread;
}

void kq_script_thread_spawn(ZN_LIST* threads, const KQ_SCRIPT_ACTION* action) {
  if (!threads || !action) return;
  KQ_SCRIPT_THREAD* thread = thread_new(action->thread_name, action, 1);
  if (!thread) return;
  // The copy is already on the named thread, so it drops the request to fork and runs the action
  // there.
  thread->actions[0].has_thread = 0;
  if (!zn_list_append(threads, thread)) thread_free(thread);
}

KQ_SCRIPT_THREAD* kq_script_thread_find(ZN_LIST* threads, const char* name) {
  if (!threads || !name) return nullptr;
  for (ZN_LIST_NODE* n = threads->first; n; n = n->next) {
    auto* thread = static_cast<KQ_SCRIPT_THREAD*>(n->item);
    // A killed thread still in the list is passed over, so a new one with the same name can be
    // forked in the same walk.
    if (!thread->killed && kq_script_strcmp(thread->name, name) == 0) return thread;
  }
  return nullptr;
}

void kq_script_thread_advance(KQ_SCRIPT_THREAD* thread) {
  if (!thread) return;
  if (++thread->step >= thread->action_count) {
    thread->step = 0;
    // Counts completed passes; run_call reads it to tell the first pass from later ones.
    ++thread->loop_count;
  }
}

void kq_script_run() {
  for (int32_t i = 0; i < node_count; ++i) {
    KQ_SCRIPT_NODE* node = &nodes[i];
    if (!node->threads) continue;
    // Threads forked during the walk are appended and visited in this same walk.
    for (ZN_LIST_NODE* n = node->threads->first; n; n = n->next) {
      auto* thread = static_cast<KQ_SCRIPT_THREAD*>(n->item);
      // A thread can finish several actions in one run if their kinds follow in list order. With
      // the built-in order a move-to followed by a rotate can both be handled in this loop, while
      // a move-to after a rotate waits for the next run.
      for (ZN_LIST_NODE* k = kinds ? kinds->first : nullptr; k; k = k->next) {
        // Tested again for each kind, since the executor just run may have marked this thread
        // killed.
        if (thread->killed || thread->action_count == 0) break;
        auto* kind = static_cast<const KQ_SCRIPT_KIND*>(k->item);
        if (kind->kind == thread->actions[thread->step].kind) process(node, thread, kind);
      }
    }
    killed_free(node->threads);
  }
}

void kq_script_callback_set(KQ_SCRIPT_CALLBACK function) { callback = function; }

// The threads go before the node array that holds their lists. Pointers and counts are then reset,
// so a second call finds nothing to free and a new load registers the kinds again. The callback
// stays set.
void kq_script_deinit() {
  for (int32_t o = 0; o < object_count; ++o)
    if (objects[o].model) kq_course_engine()->model_free(objects[o].model);
  for (int32_t i = 0; i < node_count; ++i) threads_free(nodes[i].threads);
  for (int32_t s = 0; s < script_count; ++s)
    if (scripts[s].actions) KQ_FREE(scripts[s].actions);
  if (objects) KQ_FREE(objects);
  if (scripts) KQ_FREE(scripts);
  if (nodes) KQ_FREE(nodes);
  objects = nullptr;
  scripts = nullptr;
  nodes = nullptr;
  object_count = script_count = node_count = 0;
  if (kinds) {
    for (ZN_LIST_NODE* k = kinds->first; k; k = k->next) KQ_FREE(k->item);
    zn_list_destroy(kinds);
    kinds = nullptr;
  }
}

// Compares as unsigned bytes, so characters above 127 sort after ASCII. The result is the
// difference at the first mismatch: "a" against "c" gives -2, and equal strings give 0.
int32_t kq_script_strcmp(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int32_t>(*x) - static_cast<int32_t>(*y);
}

// Writes no terminating zero and does not know the buffer's size, so both are up to the caller.
// Adding the returned length to the offset gives the next place: "abc" at 4 fills 4 to 6 and the
// next text goes at 7.
int32_t kq_script_string_put(char* buffer, int32_t offset, const char* text) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  std::memcpy(buffer + offset, text, static_cast<size_t>(length));
  return length;
}

// The pointer leads into the shared array and is good only until kq_script_deinit.
KQ_SCRIPT_NODE* kq_script_node(int32_t index) { return index >= 0 && index < node_count ? &nodes[index] : nullptr; }
int32_t kq_script_node_count() { return node_count; }
int32_t kq_script_object_count() { return object_count; }
int32_t kq_script_count() { return script_count; }
