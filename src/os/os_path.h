// Disk paths: the program's names use '\' and were written for a case-insensitive file system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct OS_FILE_STAT {
  int64_t size;
  int64_t mtime;   // seconds since 1970
  int32_t is_dir;
};

// '\' becomes '/'; each component missing under its exact name is taken from the folder's entry that
// matches ignoring ASCII case (the byte-wise smallest of several). The first component found under
// neither, and everything after it, stay as given, so a write creates the file in the given case.
std::string os_path_disk(std::string_view name);
// The current folder, ending in '/'.
bool os_path_cwd(std::string* out);

FILE* os_file_open(const char* name, const char* mode);  // a 't' in the mode is dropped; a folder does not open
int os_file_remove(const char* name);
int os_file_rename(const char* from, const char* to);
int os_file_stat(const char* name, OS_FILE_STAT* st);     // 0, or -1
// Flushes the stream, has its bytes on the disk and closes it: 0, or -1 when any step failed (the
// stream is closed either way).
int os_file_close_synced(FILE* file);
// Renames from over to in one step and has the folder's entry on the disk: at every instant the
// name holds the old file or the new one. 0, or -1.
int os_file_replace(const char* from, const char* to);
// For a fault handler: appends the texts to the file in the current folder (created when missing),
// by its name as given, without allocating or taking a lock. 0, or -1.
int os_file_append_from_fault(const char* name, const char* const* texts, int count);
// Test seam: called before every remove, rename and replace with the operation's names (to is
// null for a remove); null removes it.
void os_file_step_hook_set(void (*hook)(const char* what, const char* from, const char* to, void* user), void* user);
