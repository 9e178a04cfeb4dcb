/*
 * Turns program names with backslashes and loose case into real paths, and does the file
 * operations on top of that lookup. Names pass through os_path_disk, except in the fault-time
 * append, which opens its name directly. Remove, rename and replace first report to an optional
 * hook, whose function and user pointer are file-wide state without a lock. For a durable save,
 * write a temporary file, close it with os_file_close_synced, then move it over the old one with
 * os_file_replace. Swapping these two steps could leave the final name on unwritten data.
 */
#include "os_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "os_ascii.h"

namespace {

void (*step_hook)(const char*, const char*, const char*, void*);
void* step_hook_user;

void step(const char* what, const char* from, const char* to)
{
  if (step_hook) step_hook(what, from, to, step_hook_user);
}

// lstat does not follow links, so a dangling symbolic link still counts as present and keeps its
// exact name.
bool exists(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder's entry that equals component ignoring case; empty when there is none.
std::string case_match(const std::string& folder, std::string_view component)
{
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    if (!os_ascii_equal_nocase(candidate, component)) continue;
    // readdir gives no fixed order, so taking the smallest name makes the choice repeatable: of
    // "Save" and "SAVE", "SAVE" wins.
    if (best.empty() || candidate < std::string_view(best)) best.assign(candidate);
  }
  closedir(dir);
  return best;
}

}  // namespace

// Builds the path one component at a time, looking each up in the folder resolved so far. With
// "data/SOUND.DAT" on disk, "Data\Sound.dat" first yields "data", then "data/SOUND.DAT". An empty
// result means an empty name or exhausted memory, and the callers here treat both as failure.
std::string os_path_disk(std::string_view name)
{
  try {
    std::string given(name);
    for (char& c : given)
      if (c == '\\') c = '/';

    std::string out;
    size_t pos = 0;
    if (!given.empty() && given[0] == '/') {
      out = "/";
      pos = 1;
    }
    while (pos < given.size()) {
      size_t end = given.find('/', pos);
      if (end == std::string::npos) end = given.size();
      std::string_view component(given.data() + pos, end - pos);
      std::string folder = out;
      // Doubled slashes and dot components are copied unresolved.
      if (component.empty() || component == "." || component == "..") {
        out.append(component);
      } else if (exists(out + std::string(component))) {
        out.append(component);
      } else {
        std::string match = case_match(folder, component);
        if (match.empty()) {
          out.append(given, pos, std::string::npos);
          return out;
        }
        out += match;
      }
      if (end < given.size()) out += '/';
      pos = end + 1;
    }
    return out;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

bool os_path_cwd(std::string* out)
{
  if (!out) return false;
  try {
    std::vector<char> buffer(256);
    // ERANGE means only that the buffer is too short, so it doubles and tries again; other errors
    // give up.
    while (!getcwd(buffer.data(), buffer.size())) {
      if (errno != ERANGE) return false;
      buffer.resize(buffer.size() * 2);
    }
    *out = buffer.data();
    // The root folder already ends in a slash.
    if (out->empty() || out->back() != '/') *out += '/';
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

FILE* os_file_open(const char* name, const char* mode)
{
  if (!name || !mode) return nullptr;
  try {
    std::string plain;
    for (const char* m = mode; *m; ++m)
      if (*m != 't') plain += *m;
    std::string path = os_path_disk(name);
    if (path.empty()) return nullptr;
    FILE* f = fopen(path.c_str(), plain.c_str());
    // A folder opens for reading, and every read of it then fails: it is no file.
    struct stat info;
    if (f && fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
      fclose(f);
      // Set after fclose, which may change errno itself.
      errno = EISDIR;
      return nullptr;
    }
    return f;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int os_file_remove(const char* name)
{
  if (!name) return -1;
  step("remove", name, nullptr);
  std::string path = os_path_disk(name);
  if (path.empty()) return -1;
  return remove(path.c_str());
}

int os_file_rename(const char* from, const char* to)
{
  if (!from || !to) return -1;
  step("rename", from, to);
  std::string source = os_path_disk(from);
  // The target is matched too, so an existing file in another case is replaced, not joined by a
  // second one.
  std::string target = os_path_disk(to);
  if (source.empty() || target.empty()) return -1;
  return rename(source.c_str(), target.c_str());
}

int os_file_close_synced(FILE* file)
{
  if (!file) return -1;
  // fflush hands the stream's buffer to the kernel; only then can fsync put those bytes on the
  // disk.
  bool ok = fflush(file) == 0;
#ifndef LORVANE_FUZZ_BUILD
  ok = ok && fsync(fileno(file)) == 0;
#endif
  if (fclose(file) != 0) ok = false;
  return ok ? 0 : -1;
}

int os_file_replace(const char* from, const char* to)
{
  if (!from || !to) return -1;
  step("replace", from, to);
  try {
    std::string source = os_path_disk(from);
    std::string target = os_path_disk(to);
    if (source.empty() || target.empty()) return -1;
    if (rename(source.c_str(), target.c_str()) != 0) return -1;
#ifndef LORVANE_FUZZ_BUILD
    // The rename itself reaches the disk only with its folder.
    size_t slash = target.rfind('/');
    // "a.dat" gives ".", "/a.dat" gives "/", and "save/a.dat" gives "save".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already taken effect here, so trouble with the folder does not change the
    // result.
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
#endif
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int os_file_append_from_fault(const char* name, const char* const* texts, int count)
{
  if (!name) return -1;
  int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    const char* text = texts[i] ? texts[i] : "";
    size_t length = strlen(text);
    // write may accept only part of the text, so the loop goes on from the first byte not yet
    // taken.
    for (size_t done = 0; done < length;) {
      ssize_t n = write(fd, text + done, length - done);
      if (n <= 0) {
        result = -1;
        break;
      }
      done += static_cast<size_t>(n);
    }
  }
  close(fd);
  return result;
}

void os_file_step_hook_set(void (*hook)(const char*, const char*, const char*, void*), void* user)
{
  step_hook = hook;
  step_hook_user = user;
}

int os_file_stat(const char* name, OS_FILE_STAT* st)
{
  if (!name || !st) return -1;
  std::string path = os_path_disk(name);
  if (path.empty()) return -1;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  st->size = static_cast<int64_t>(info.st_size);
  st->mtime = static_cast<int64_t>(info.st_mtime);
  st->is_dir = S_ISDIR(info.st_mode) ? 1 : 0;
  return 0;
}
