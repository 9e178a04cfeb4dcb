/*
 * Reads and writes single key=value settings in text files with [section] headers. A read scans to
 * the header, then to the key, and copies the text after '='; the int and float forms convert that
 * text. A file kept open through zn_io_ini_set_mode has a cache entry with its stream, last
 * section and position, so later reads resume from there; other files are opened and closed for
 * each read. A write builds a new copy that replaces the disk file, while a name that opens from
 * the archive goes to the in-place path. The cache, report bits and last-failure flag are statics
 * shared across calls.
 */
#include "zn_io_ini.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "os_path.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

const ZN_MODULE_CONFIG ini_report_off{0};

// Both values are bits of ini_suppress, so key and section reports can be silenced independently.
constexpr uint32_t INI_KEY_REPORTS_OFF = 4;
constexpr uint32_t INI_SECTION_REPORTS_OFF = 16;

// UTF-8 byte-order mark, which editors put in front of a file's first line.
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr size_t kBomSize = 3;

// The rewrite's output: keeps track of whether the last line written still lacks its line end.
struct IniWriter {
  // Borrowed: ini_rewrite opens and closes it. Failures only clear ok, which is checked once
  // before the new file may replace the old one.
  FILE* out;
  bool ok = true;
  bool line_open = false;
  std::string line_end = "\n";
  bool line_end_seen = false;

  void put(const char* text)
  {
    if (*text && fputs(text, out) == EOF) ok = false;
  }
  void put_bytes(const char* bytes, size_t length)
  {
    if (length && fwrite(bytes, 1, length, out) != length) ok = false;
  }
  // length: a copied line may hold NUL bytes, which are kept too.
  void line(const char* text, size_t length, const char* ending)
  {
    if (length && fwrite(text, 1, length, out) != length) ok = false;
    put(ending);
    // A line too long for one read arrives in pieces with an empty ending, so it stays open until
    // the piece that carries the line end. With both text and ending empty the state is left as it
    // was.
    if (*ending) {
      line_open = false;
    } else if (length) {
      line_open = true;
    }
  }
  // New lines follow the file's own line ends.
  void learn(const char* ending)
  {
    // Only the first line end met counts: a file starting with CR LF lines gets CR LF on its new
    // lines, even if LF lines follow. A file without any keeps the default LF.
    if (!line_end_seen && *ending) {
      line_end = ending;
      line_end_seen = true;
    }
  }
  void terminate()
  {
    if (line_open) put(line_end.c_str());
    line_open = false;
  }
  // Closes an unfinished last line first; otherwise "a=1" at the end of the file and a new "b=2"
  // would merge into "a=1b=2".
  void new_line(const std::string& text)
  {
    terminate();
    put(text.c_str());
    put(line_end.c_str());
  }
};

}  // namespace

static ZN_LIST* ini_cache;
// Applies to every file, not to the one named in the mode call.
static uint32_t ini_suppress;
// Written by the get functions only. It tells a missing key from an empty value, since both return
// 0.
static int32_t ini_last_failed;
static char* ini_settings_path;

// Picks the report settings for an error: the forced block first, then the I/O module's config,
// and a silent block while there is no config.
static const ZN_MODULE_CONFIG* ini_block()
{
  static const ZN_MODULE_CONFIG forced{1};
  if (zn_error_force) return &forced;
  const ZN_IO_CONFIG* config = zn_io_config_get();
  return config ? config : &ini_report_off;
}

// Case-sensitive, and text after the bracket is ignored: for "Video", "[Video] x" matches, but
// "[Video2]" does not because its index 6 holds '2' instead of ']'.
static bool is_header(const char* line, const char* section)
{
  size_t length = strlen(section);
  return line[0] == '[' && strncmp(line + 1, section, length) == 0 && line[length + 1] == ']';
}

// The '=' must follow the key directly, so "width =5" is no match for "width". The result points
// into line and lasts only until the next read into it.
static const char* key_value(const char* line, const char* key)
{
  size_t length = strlen(key);
  if (strncmp(line, key, length) == 0 && line[length] == '=') return line + length + 1;
  return nullptr;
}

// Compares with the name given when the file was kept open, including case; another spelling of
// the same path finds no entry.
static ZN_IO_INI_CACHE* cache_find(const char* file_name)
{
  if (!ini_cache || !file_name) return nullptr;
  for (ZN_LIST_NODE* node = ini_cache->first; node; node = node->next) {
    ZN_IO_INI_CACHE* entry = static_cast<ZN_IO_INI_CACHE*>(node->item);
    if (entry && entry->file && strcmp(entry->file->name, file_name) == 0) return entry;
  }
  return nullptr;
}

// Searches from the current position, not from the start, and leaves the stream just after the
// header line. Callers that may start further down have to rewind and try again.
static bool section_scan(ZN_FILE* file, const char* section, char* line)
{
  // Only a scan from offset 0 can meet the byte-order mark; without skipping it, a header on the
  // first line would not match.
  bool first = zn_io_ftell(file) == 0;
  while (zn_io_fgets(line, ZN_IO_INI_LINE_SIZE, file)) {
    // A byte-order mark is no part of the first line.
    const char* text = first && strncmp(line, kBom, kBomSize) == 0 ? line + kBomSize : line;
    first = false;
    if (is_header(text, section)) return true;
  }
  return false;
}

// Reads on to the section's end; the value of the key line, or null.
static const char* key_scan(ZN_FILE* file, const char* key, char* line)
{
  while (zn_io_fgets(line, ZN_IO_INI_LINE_SIZE, file)) {
    // The next section's header has been consumed here, so the stream now stands inside that
    // section and a kept file must be sought back.
    if (line[0] == '[') return nullptr;
    if (const char* value = key_value(line, key)) return value;
  }
  return nullptr;
}

// Call this right after the header was found: the position stored is the first byte after it, to
// which a failed key search returns.
static void section_remember(ZN_IO_INI_CACHE* entry, const char* section)
{
  if (entry->last_section) zn_str_destroy(entry->last_section);
  entry->last_section = nullptr;
  if (zn_str_create(&entry->last_section, section, 0) && ini_block()->report)
    zn_mem_name(entry->last_section, section);
  entry->position = zn_io_ftell(entry->file);
}

// Closes the file only if this read opened it; a kept stream belongs to its cache entry.
static int32_t get_failed(ZN_FILE* file, const ZN_IO_INI_CACHE* entry)
{
  if (!entry) zn_io_fclose(file);
  ini_last_failed = 1;
  return 0;
}

// Takes size as the number of characters, so buffer needs size + 1 bytes. Returns the characters
// copied, which is 0 for an empty value as well as for a failure.
int32_t zn_io_ini_get_string(const char* section, const char* key, char* buffer, int32_t size, const char* file_name)
{
  // Emptied before any check, so the int and float forms can parse the buffer even after a
  // failure.
  if (buffer) buffer[0] = 0;
  if (!section || !key || !buffer || size < 0) {
    ini_last_failed = 1;
    return 0;
  }
  const int32_t module = zn_io_module_id();
  ZN_IO_INI_CACHE* entry = cache_find(file_name);
  ZN_FILE* file = entry ? entry->file : zn_io_fopen(file_name, "rb");
  if (!file) {
    zn_error_raise(module, ZN_IO_ERR_OPEN, ini_block());
    ini_last_failed = 1;
    return 0;
  }

  char line[ZN_IO_INI_LINE_SIZE];
  // A repeated read in the same section skips the header search and goes on from where the last
  // read stopped; keys asked for in file order thus need one pass.
  if (!entry || !entry->last_section || strcmp(entry->last_section, section) != 0) {
    bool found = section_scan(file, section, line);
    if (!found && entry) {
      zn_io_rewind(file);
      found = section_scan(file, section, line);
    }
    if (!found) {
      // Suppression only swaps in the silent block; the read still fails and is recorded as
      // failed.
      const ZN_MODULE_CONFIG* block = (ini_suppress & INI_SECTION_REPORTS_OFF) ? &ini_report_off : ini_block();
      zn_error_raisef(module, ZN_IO_ERR_INI_SECTION, block, "%s,[%s]%s", file_name, section, key);
      return get_failed(file, entry);
    }
    if (entry) section_remember(entry, section);
  }

  const char* value = key_scan(file, key, line);
  if (!value && entry) {
    // The key may stand above the point where the last read stopped, so the section is searched
    // once more from its first line.
    zn_io_fseek(file, entry->position, SEEK_SET);
    value = key_scan(file, key, line);
    // The next search of this section must not start in the one after it.
    if (!value) zn_io_fseek(file, entry->position, SEEK_SET);
  }
  if (!value) {
    const ZN_MODULE_CONFIG* block = (ini_suppress & INI_KEY_REPORTS_OFF) ? &ini_report_off : ini_block();
    zn_error_raisef(module, ZN_IO_ERR_INI_KEY, block, "%s,[%s]%s", file_name, section, key);
    return get_failed(file, entry);
  }

  int32_t length = static_cast<int32_t>(strlen(value));
  int32_t copied = length < size ? length : size;
  memcpy(buffer, value, static_cast<size_t>(copied));
  buffer[copied] = 0;
  // An overlong value is cut and reported but still counts as a success. With size 3, "12345"
  // gives "123" and a result of 3.
  if (length > size) zn_error_raisef(module, ZN_IO_ERR_INI_SIZE, ini_block(), "[%s]%s=%s", section, key, value);
  if (!entry) zn_io_fclose(file);
  ini_last_failed = 0;
  return copied;
}

// Returns the length of the text, not the number: "width=640" stores 640 and returns 3. After a
// failure the text is empty, so *value becomes 0.
int32_t zn_io_ini_get_int(const char* section, const char* key, int32_t* value, const char* file_name)
{
  char text[257];
  int32_t result = zn_io_ini_get_string(section, key, text, 256, file_name);
  zn_str_trim(text);
  if (value) *value = atoi(text);
  return result;
}

// Leaves *value alone when the read fails, so the caller's default survives. value must not be
// null. Only a missing key is silenced; a missing file or section is still reported as usual.
bool zn_io_ini_get_int_optional(const char* section, const char* key, int32_t* value, const char* file_name)
{
  int32_t read = 0;
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_OFF);
  zn_io_ini_get_int(section, key, &read, file_name);
  // The bit was just set, so the toggle clears it, whatever its state before this call.
  zn_io_ini_set_mode(file_name, ZN_IO_INI_KEY_REPORTS_TOGGLE);
  if (zn_io_ini_last_failed(1)) return false;
  *value = read;
  return true;
}

int32_t zn_io_ini_get_float(const char* section, const char* key, float* value, const char* file_name)
{
  char text[257];
  int32_t result = zn_io_ini_get_string(section, key, text, 256, file_name);
  zn_str_trim(text);
  float number;
  // Unlike the int form, *value is kept when the text does not begin with a number.
  if (value && sscanf(text, "%f", &number) == 1) *value = number;
  return result;
}

int32_t zn_io_ini_last_failed(int32_t query)
{
  return query == 1 ? ini_last_failed : 0;
}

int32_t zn_io_ini_set_mode(const char* file_name, int16_t mode)
{
  // Only the low byte selects the mode. The four report modes return before file_name is looked
  // at, so it may be null for them.
  switch (mode & 0xFF) {
    case ZN_IO_INI_KEY_REPORTS_OFF: ini_suppress |= INI_KEY_REPORTS_OFF; return 1;
    case ZN_IO_INI_KEY_REPORTS_TOGGLE: ini_suppress ^= INI_KEY_REPORTS_OFF; return 1;
    case ZN_IO_INI_SECTION_REPORTS_OFF: ini_suppress |= INI_SECTION_REPORTS_OFF; return 1;
    case ZN_IO_INI_SECTION_REPORTS_TOGGLE: ini_suppress ^= INI_SECTION_REPORTS_OFF; return 1;
    case KEEP_OPEN:
    case KEEP_CLOSE: break;
    default: return 0;
  }
  const int32_t module = zn_io_module_id();
  if (!file_name) {
    zn_error_raise(module, ZN_IO_ERR_INI_MODE_NULL, ini_block());
    return 0;
  }
  if (!ini_cache) zn_list_create(&ini_cache);
  if (!ini_cache) return 0;
  ZN_IO_INI_CACHE* entry = cache_find(file_name);

  if ((mode & 0xFF) == KEEP_OPEN) {
    if (entry) {
      zn_error_raise(module, ZN_IO_ERR_INI_KEEP_OPEN, ini_block());
      return 0;
    }
    entry = static_cast<ZN_IO_INI_CACHE*>(zn_mem_malloc(sizeof(ZN_IO_INI_CACHE)));
    if (!entry) return 0;
    // A null last_section makes the first read search for its header.
    memset(entry, 0, sizeof *entry);
    if (ini_block()->report) zn_mem_name(entry, file_name);
    entry->file = zn_io_fopen(file_name, "rb");
    // The list takes the entry only once its file is open, because cache_find compares against the
    // name held in that file record.
    if (!entry->file || !zn_list_append(ini_cache, entry)) {
      if (entry->file) zn_io_fclose(entry->file);
      zn_mem_free(entry);
      return 0;
    }
    return 1;
  }

  if (!entry) {
    zn_error_raise(module, ZN_IO_ERR_INI_KEEP_CLOSE, ini_block());
    return 0;
  }
  if (entry->last_section) zn_str_destroy(entry->last_section);
  zn_io_fclose(entry->file);
  zn_list_remove(ini_cache, entry);
  zn_mem_free(entry);
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Writing

// Writes the new content beside the file and renames it over the old one: at every instant the
// file's name holds the old content or the new, whenever the process is killed.
static int32_t ini_rewrite(const char* section, const char* key, const char* value, const char* file_name)
{
  // The file keeps its own name on disk, whatever the case of the name it was asked by.
  const std::string name = os_path_disk(file_name);
  if (name.empty()) return 0;
  const std::string fresh = name + ".new";
  const std::string key_line = std::string(key) + "=" + value;
  const std::string header_line = std::string("[") + section + "]";

  FILE* in = os_file_open(name.c_str(), "rb");
  OS_FILE_STAT st;
  // A file that exists but cannot be opened must stop the write; treating it as new would replace
  // all its content with a single section.
  if (!in && os_file_stat(name.c_str(), &st) == 0) return 0;

  FILE* out = os_file_open(fresh.c_str(), "wb");
  if (!out) {
    if (in) fclose(in);
    return 0;
  }
  IniWriter writer{out};
  if (!in) {
    writer.new_line(header_line);
    writer.new_line(key_line);
  } else {
    char line[ZN_IO_INI_LINE_SIZE];
    char ending[3];
    size_t length = 0;
    bool first = true;
    auto read = [&]() {
      int32_t consumed = zn_io_line_read(in, line, sizeof line, -1, 0, ending);
      if (consumed == 0) return false;
      // The length comes from the bytes consumed, not from strlen, so a NUL inside a line does not
      // shorten the copy.
      length = static_cast<size_t>(consumed) - strlen(ending);
      writer.learn(ending);
      if (first && length >= kBomSize && memcmp(line, kBom, kBomSize) == 0) {
        // The mark stays where it is, and the line after it is read as any other.
        writer.put_bytes(line, kBomSize);
        // The extra byte moves the terminating NUL along: with the mark before "[S]", length is 6,
        // four bytes move and length becomes 3.
        memmove(line, line + kBomSize, length - kBomSize + 1);
        length -= kBomSize;
      }
      first = false;
      return true;
    };
    bool header = false;
    while (!header && read()) {
      writer.line(line, length, ending);
      header = is_header(line, section);
    }
    if (!header) {
      // No such section: end the last line, leave a blank line, then append header and key.
      writer.terminate();
      writer.put(writer.line_end.c_str());
      writer.new_line(header_line);
      writer.new_line(key_line);
    } else {
      bool placed = false;
      while (!placed && read()) {
        bool empty = length == 0 && ending[0] != 0;
        bool old_key = key_value(line, key) != nullptr;
        // Lines are copied until the first blank line, header or old line of this key. The new
        // line goes there: it replaces an old key line, and precedes a blank line or header.
        if (!empty && line[0] != '[' && !old_key) {
          writer.line(line, length, ending);
          continue;
        }
        writer.new_line(key_line);
        placed = true;
        if (!old_key) {
          writer.line(line, length, ending);
        } else {
          // The rest of an old key line too long for one read goes with it.
          while (ending[0] == 0 && read()) {
          }
        }
      }
      // The section ran to the end of the file without a stopping point, so the key becomes its
      // last line.
      if (!placed) writer.new_line(key_line);
      while (read()) writer.line(line, length, ending);
    }
    // A read error ends the loops just like the end of the file; without this check a cut-off copy
    // would replace the full one.
    if (ferror(in)) writer.ok = false;
    fclose(in);
  }
  // Buffered data may fail to reach the disk only at the close, so its result counts before the
  // rename.
  if (os_file_close_synced(out) != 0) writer.ok = false;
  if (!writer.ok || os_file_replace(fresh.c_str(), name.c_str()) != 0) {
    os_file_remove(fresh.c_str());
    return 0;
  }
  return 1;
}

// A line end inside a name or a value would end its line there and start another, so a value
// "v\n[S]" would add a section that reads back; a line longer than the reader's buffer is read in
// pieces, and a piece that begins with '[' reads as a header.
static bool ini_writable(const char* section, const char* key, const char* value, const char* file_name)
{
  const size_t longest = ZN_IO_INI_LINE_SIZE - 1;
  // The 2 stands for the brackets and the 1 for '='; "width" with "1280" needs 5 + 1 + 4 = 10
  // characters.
  bool ok = !strpbrk(section, "\r\n") && !strpbrk(key, "\r\n") && !strpbrk(value, "\r\n") &&
            strlen(section) + 2 <= longest && strlen(key) + 1 + strlen(value) <= longest;
  if (!ok)
    zn_error_raisef(zn_io_module_id(), ZN_IO_ERR_WRITE, ini_block(), "%s, [%s]%s", file_name ? file_name : "(null)",
                    section, key);
  return ok;
}

int32_t zn_io_ini_set_string(const char* section, const char* key, const char* value, const char* file_name)
{
  if (!section || !key || !value || !file_name) return 0;
  if (!ini_writable(section, key, value, file_name)) return 0;
  if (zn_io_is_up()) {
    // Opening the name shows whether it resolves to the archive, whose entries have no disk file
    // of their own to replace. The probe is closed before either path opens the file again.
    if (ZN_FILE* probe = zn_io_fopen(file_name, "rb")) {
      bool in_archive = probe->archive_entry > 0;
      zn_io_fclose(probe);
      if (in_archive) return zn_io_ini_set_in_place(section, key, value, file_name);
    }
  }
  // Every text of the rewrite is made before a file is touched.
  try {
    return ini_rewrite(section, key, value, file_name);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t zn_io_ini_set_int(const char* section, const char* key, int32_t value, const char* file_name)
{
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return zn_io_ini_set_string(section, key, text, file_name);
}

int32_t zn_io_ini_set_float(const char* section, const char* key, float value, const char* file_name)
{
  char text[64];
  // Six decimals are kept: 0.5 is stored as "0.500000", and 0.0000004 as "0.000000". The largest
  // float takes 48 bytes with sign and NUL, so 64 are enough.
  snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return zn_io_ini_set_string(section, key, text, file_name);
}

// Overwrites the key's line where it stands. Section and key must already exist, and nothing after
// the line is moved.
int32_t zn_io_ini_set_in_place(const char* section, const char* key, const char* value, const char* file_name)
{
  const int32_t module = zn_io_module_id();
  if (!section || !key || !value) return 0;
  if (!ini_writable(section, key, value, file_name)) return 0;
  ZN_FILE* file = zn_io_fopen(file_name, "r+t");
  if (!file) {
    zn_error_raisef(module, ZN_IO_ERR_OPEN, ini_block(), "%s", file_name ? file_name : "(null)");
    return 0;
  }
  char line[ZN_IO_INI_LINE_SIZE];
  if (!section_scan(file, section, line)) {
    zn_error_raisef(module, ZN_IO_ERR_INI_SECTION, ini_block(), "%s, [%s]", file_name, section);
    zn_io_fclose(file);
    return 0;
  }
  int32_t start = 0;
  bool found = false;
  for (;;) {
    // Taken before each read, so on a match it is the offset of the key line's first byte.
    start = zn_io_ftell(file);
    if (!zn_io_fgets(line, sizeof line, file) || line[0] == '[') break;
    if (key_value(line, key)) {
      found = true;
      break;
    }
  }
  if (!found) {
    zn_error_raisef(module, ZN_IO_ERR_INI_KEY, ini_block(), "%s, [%s]%s", file_name, section, key);
    zn_io_fclose(file);
    return 0;
  }
  std::string new_line;
  try {
    new_line = std::string(key) + "=" + value;
  } catch (const std::bad_alloc&) {
    zn_io_fclose(file);
    return 0;
  }
  // Bytes cannot be inserted or removed here: "width=800" can become "width=640", both 9
  // characters, but not "width=1280" with 10.
  if (new_line.size() != strlen(line)) {
    zn_error_raisef(module, ZN_IO_ERR_INI_SIZE, ini_block(), "%s, [%s]%s=%s", file_name, section, key, value);
    zn_io_fclose(file);
    return 0;
  }
  // Goes back to the line's start; C streams also require a seek when switching from reading to
  // writing.
  zn_io_fseek(file, start, SEEK_SET);
  int32_t written = zn_io_fputs(new_line.c_str(), file);
  zn_io_fclose(file);
  return written >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Settings path and shut-down

const char* zn_io_config_path_get()
{
  if (ini_settings_path) return ini_settings_path;
  const ZN_IO_CONFIG* config = zn_io_config_get();
  if (!config || !config->settings_name) return nullptr;
  // Before the module is up there is no folder to join, so the bare name is returned and not kept;
  // a later call can still build the full path.
  if (!zn_io_is_up()) return config->settings_name;
  // Not named yet: a path kept now would be the bare folder for the rest of the run.
  if (!config->settings_name[0]) return nullptr;
  const char* folder = zn_io_current_dir();
  size_t folder_length = strlen(folder);
  size_t name_length = strlen(config->settings_name);
  // The block stays owned here until zn_io_ini_deinit, so callers must not free it. No separator
  // is added between the two parts; the folder has to end with one.
  ini_settings_path = static_cast<char*>(zn_mem_malloc(folder_length + name_length + 1));
  if (!ini_settings_path) {
    zn_error_raise(zn_io_module_id(), ZN_IO_ERR_INI_MEMORY, ini_block());
    return nullptr;
  }
  memcpy(ini_settings_path, folder, folder_length);
  memcpy(ini_settings_path + folder_length, config->settings_name, name_length + 1);
  return ini_settings_path;
}

// Must run after the open files were closed: entry->file is no longer valid by then and is not
// touched. The statics are nulled so that later calls build the cache and path anew.
void zn_io_ini_deinit()
{
  // The kept files themselves were closed with the other leftovers.
  if (ini_cache) {
    while (zn_list_count(ini_cache) > 0) {
      ZN_IO_INI_CACHE* entry = static_cast<ZN_IO_INI_CACHE*>(zn_list_pop_first(ini_cache));
      if (!entry) continue;
      if (entry->last_section) zn_str_destroy(entry->last_section);
      zn_mem_free(entry);
    }
    zn_list_destroy(ini_cache);
    ini_cache = nullptr;
  }
  if (ini_settings_path) zn_mem_free(ini_settings_path);
  ini_settings_path = nullptr;
}
