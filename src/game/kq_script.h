// Scripted objects of the course game: a level's script file names models (objects), numbered lists
// of actions (scripts) and nodes (an object placed at a home position running a script from a step).
// Every step the runner advances every thread of every node, announcing each action's start and stop.
#pragma once

#include <cstdint>

struct GEN_ZO2_MODEL;
struct ZN_LIST;
struct KQ_SPLINE_NODE;

enum : int32_t {
  KQ_SCRIPT_MOVE_TO = 1,
  KQ_SCRIPT_MOVE_BACK = 2,
  KQ_SCRIPT_TRANSLATE = 3,
  KQ_SCRIPT_ROTATE = 4,
  KQ_SCRIPT_CALL = 5,
  KQ_SCRIPT_KILL = 6,
  KQ_SCRIPT_TRAIL = 7,
};

// Events given to the callback.
enum : int32_t {
  KQ_SCRIPT_STARTING = 4,
  KQ_SCRIPT_STOPPING = 5,
};

constexpr int32_t KQ_SCRIPT_NAME_SIZE = 100;
constexpr int32_t KQ_SCRIPT_TEXT_SIZE = 1000;
constexpr int32_t KQ_SCRIPT_FILE_NAME_SIZE = 500;
// A thread grows by the scripts it calls; a script that calls itself stops growing here.
constexpr int32_t KQ_SCRIPT_THREAD_ACTIONS_MAX = 4096;

struct KQ_SCRIPT_OBJECT {
  char file[KQ_SCRIPT_FILE_NAME_SIZE];
  char file_coll[KQ_SCRIPT_FILE_NAME_SIZE];
  GEN_ZO2_MODEL* model;
};

struct KQ_SCRIPT_ACTION {
  int32_t index;  // action number - 1
  int32_t kind;
  char thread_name[KQ_SCRIPT_NAME_SIZE];
  int32_t has_thread;
  float params[4];  // trail kind: speed, then the position t
  char text[KQ_SCRIPT_TEXT_SIZE];
  KQ_SPLINE_NODE* trail_root;
  KQ_SPLINE_NODE* trail_current;  // null starts at the root
};

struct KQ_SCRIPT {
  int32_t index;
  int32_t action_count;
  KQ_SCRIPT_ACTION* actions;
};

struct KQ_SCRIPT_THREAD {
  char name[KQ_SCRIPT_NAME_SIZE];
  int32_t step;
  int32_t state;  // 1: the current action's start is announced next; 0: running
  float targets[10];  // translate and rotate targets
  int32_t computed[10];  // first word: the targets are set
  int32_t action_count;
  int32_t loop_count;
  KQ_SCRIPT_ACTION* actions;
  int32_t killed;  // killed during this run: never run again, freed when the node's walk is over
};

struct KQ_SCRIPT_NODE {
  int32_t index;
  int32_t object_reference;  // 1-based
  int32_t world_node;        // -1 while not placed
  int32_t script_reference;  // 1-based
  int32_t script_start_step;
  ZN_LIST* threads;          // null for a node that was not placed
  float home[3];
};

struct KQ_SCRIPT_NODE;
typedef int32_t (*KQ_SCRIPT_LOADER)(KQ_SCRIPT_ACTION* action, const char* file, const char* section, const char* key);
typedef int32_t (*KQ_SCRIPT_EXECUTOR)(KQ_SCRIPT_NODE* node, KQ_SCRIPT_THREAD* thread, KQ_SCRIPT_ACTION* action);
typedef int32_t (*KQ_SCRIPT_CALLBACK)(int32_t* node, KQ_SCRIPT_ACTION* action, int32_t event, int32_t parameter);

struct KQ_SCRIPT_KIND {
  int32_t kind;
  KQ_SCRIPT_LOADER loader;
  KQ_SCRIPT_EXECUTOR executor;
};

int32_t kq_script_load(const char* file);
void kq_script_kinds_init();
void kq_script_kind_register(int32_t kind, KQ_SCRIPT_LOADER loader, KQ_SCRIPT_EXECUTOR executor);
void kq_script_objects_load(const char* file);
int32_t kq_script_scripts_load(const char* file);
int32_t kq_script_nodes_load(const char* file);
KQ_SCRIPT_THREAD* kq_script_thread_create(int32_t script, int32_t start_step);
void kq_script_thread_spawn(ZN_LIST* threads, const KQ_SCRIPT_ACTION* action);
KQ_SCRIPT_THREAD* kq_script_thread_find(ZN_LIST* threads, const char* name);
void kq_script_thread_advance(KQ_SCRIPT_THREAD* thread);
void kq_script_run();
void kq_script_callback_set(KQ_SCRIPT_CALLBACK callback);
void kq_script_deinit();
int32_t kq_script_strcmp(const char* a, const char* b);
int32_t kq_script_string_put(char* buffer, int32_t offset, const char* text);

// What the file gave: the nodes (null outside), their count, and the counts of objects and scripts.
KQ_SCRIPT_NODE* kq_script_node(int32_t index);
int32_t kq_script_node_count();
int32_t kq_script_object_count();
int32_t kq_script_count();
