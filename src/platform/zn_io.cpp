/*
 * Offers stdio-like calls that work alike on disk files and on entries packed into one read-only
 * archive. zn_io_init loads the archive's table of contents, and zn_io_fopen looks there before it
 * turns to the disk. An opened entry gets its own stream on the archive file, and the read and
 * position calls use the table to keep it within its data and to undo its XOR byte. Open records
 * sit in a shared list, from which zn_io_deinit closes whatever is left. zn_io_init has to run
 * before anything is opened.
 */
#include "zn_io.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "os_ascii.h"
#include "os_path.h"
#include "zn_dsp_box.h"
#include "zn_io_ini.h"
#include "zn_le.h"
#include "zn_list.h"
#include "zn_mem.h"
#include "zn_str.h"

namespace {

// The pointers all lead into io_table and own nothing, so they are valid only as long as that
// block is.
struct ZN_IO_TOC_ENTRY {
  char* name;
  char* second_name;
  const uint8_t* fixed;  // the entry's data offset, size, unused word and XOR byte
};

struct ZN_IO_ENTRY_INFO {
  uint32_t offset;
  uint32_t size;
  uint8_t xor_byte;
};

const char* const io_messages[] = {
    "malloc failed",
    "Could not open file",
    "Could not write to file",
    "Could not read from file",
    "Could not close file",
    "Could not rename file",
    "Could not remove file",
    "Passed NULL file pointer to zn_io_file_deinit",
    "One or more files were not closed",
    "Could not initialize the resource file",
    "Not enough memory for the resource table of content",
    "Could not open file in the resource",
    "",
    "Can't find the section in the string file",
    "Can't find the key in the string file",
    "Size of the key in the string file is greater than the size of the buffer",
    "Not enough free memory",
    "Buffer passed to this function is too small",
    "Invalid mode in call to zn_io_fopen",
    "This file is open in READ_ONLY",
    "This file is open in WRITE_ONLY",
    "Passed a NULL filename to zn_io_ini_set_mode()",
    "Called zn_io_ini_set_mode (KEEP_OPEN) with a file that is already open",
    "Called zn_io_ini_set_mode (KEEP_CLOSE) with a file that is not open",
    "Tried to write past the end of a file in the resource.",
    "Attempting to write into the resource. This is not allowed.",
    "File or path is too long (8.3 format)",
};

// Used in place of the caller's configuration: the first forces a report, the second keeps quiet
// when zn_io_init was given no configuration.
const ZN_MODULE_CONFIG io_report_on{1};
const ZN_MODULE_CONFIG io_report_off{0};

}  // namespace

// Only at 1 does zn_io_fopen report a file that could not be opened. zn_io_file_exists sets it to
// 0 while it probes; other errors are still raised.
uint32_t zn_io_open_failure_report = 1;

static int32_t io_module = -1;
static ZN_IO_CONFIG* io_config;
static uint32_t io_up;
// Every record made by zn_io_file_init, until zn_io_file_deinit takes it out.
static ZN_LIST* io_open_files;
// Counts successful zn_io_fopen calls, not records: a record from zn_io_file_init alone is in the
// list but not counted here.
static int32_t io_open_count;
// Taken once in zn_io_init, so archive paths built from it still hold if the process changes
// directory later.
static std::string io_current_dir;
static uint8_t* io_table;
static uint32_t io_table_size;
static ZN_IO_TOC_ENTRY* io_entries;
static uint32_t io_entry_count;
static uint32_t io_bytes_read;

// Picks the configuration for a report: a forced one first, then the caller's, and the quiet one
// when there is none.
static const ZN_MODULE_CONFIG* io_block()
{
  if (zn_error_force) return &io_report_on;
  return io_config ? io_config : &io_report_off;
}

static void io_raise(int32_t code, const char* detail = nullptr)
{
  zn_error_raise(io_module, code, io_block(), detail);
}

// For errors that must be shown even when the caller's configuration has reporting off.
static void io_raise_always(int32_t code, const char* detail = nullptr)
{
  zn_error_raise(io_module, code, &io_report_on, detail);
}

int32_t zn_io_module_id()
{
  return io_module;
}

ZN_IO_CONFIG* zn_io_config_get()
{
  return io_config;
}

uint32_t zn_io_is_up()
{
  return io_up;
}

const char* zn_io_current_dir()
{
  return io_current_dir.c_str();
}

static ZN_IO_ENTRY_INFO entry_info(const ZN_FILE* file)
{
  // Entry numbers start at 1 because 0 marks a plain disk file. The index is not checked here, so
  // callers test is_entry and entry_known first.
  const uint8_t* fixed = io_entries[file->archive_entry - 1].fixed;
  return {zn_le_u32_get(fixed), zn_le_u32_get(fixed + 4), fixed[12]};
}

// Entry-relative position of an archive entry's stream.
static int64_t entry_position(const ZN_FILE* file, const ZN_IO_ENTRY_INFO& info)
{
  // The stream counts from the start of the archive: at 1500, in an entry that begins at 1200, the
  // result is 300.
  return static_cast<int64_t>(ftell(file->stream)) - info.offset;
}

// zn_io_fseek may go past the end of an entry, which would make this negative: position 130 in an
// entry of 100 bytes gives 0 left, not -30.
static int64_t entry_left(const ZN_FILE* file, const ZN_IO_ENTRY_INFO& info)
{
  int64_t left = static_cast<int64_t>(info.size) - entry_position(file, info);
  return left > 0 ? left : 0;
}

// An archive entry read after zn_io_deinit has no table any more; it reads as empty.
static bool is_entry(const ZN_FILE* file)
{
  return file->archive_entry > 0;
}

// Numbers start at 1, so the last valid one equals io_entry_count. This fails once archive_free
// has run, even if the caller still holds the file.
static bool entry_known(const ZN_FILE* file)
{
  return io_entries && static_cast<uint32_t>(file->archive_entry) <= io_entry_count;
}

static bool file_checked(ZN_FILE* file)
{
  if (file && file->stream) return true;
  io_raise(ZN_IO_ERR_NULL_FILE);
  return false;
}

// Goes by the mode the caller asked for, not by what the stream could do; a file whose mode parsed
// to 0 is refused by this and by may_write.
static bool may_read(ZN_FILE* file, const char* function)
{
  if (file->mode & ZN_IO_MODE_READ) return true;
  zn_error_raisef(io_module, ZN_IO_ERR_WRITE_ONLY, io_block(), "File: %s in %s", file->name, function);
  return false;
}

static bool may_write(ZN_FILE* file, const char* function)
{
  if (file->mode & ZN_IO_MODE_WRITE) return true;
  zn_error_raisef(io_module, ZN_IO_ERR_READ_ONLY, io_block(), "File: %s in %s", file->name, function);
  return false;
}

// An entry may have been opened with a writing mode and so pass may_write, but its stream is
// read-only. The refusal is reported whatever the configuration says.
static bool entry_write_refused(ZN_FILE* file)
{
  if (!is_entry(file)) return false;
  io_raise_always(ZN_IO_ERR_RESOURCE_WRITE, file->name);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Archive

static void archive_free()
{
  if (io_table) zn_mem_free(io_table);
  if (io_entries) zn_mem_free(io_entries);
  // Cleared so that entry_known fails for files still open and a repeated call frees nothing
  // twice.
  io_table = nullptr;
  io_entries = nullptr;
  io_table_size = 0;
  io_entry_count = 0;
}

// Walks the unscrambled table; false when an entry does not fit in it.
static bool archive_walk(uint32_t count)
{
  // 64 bits wide, so that adding the fixed size near the end of a large table cannot wrap past the
  // bounds check.
  uint64_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    char* names[2];
    for (char*& name : names) {
      if (at >= io_table_size) return false;
      // The terminator has to lie inside the table before the name may be used as a C string.
      void* end = memchr(io_table + at, 0, io_table_size - at);
      if (!end) return false;
      name = reinterpret_cast<char*>(io_table + at);
      // entry_open raises the wanted name to upper case too, which makes the lookup ignore case.
      os_ascii_upper_in_place(name);
      at = static_cast<uint64_t>(static_cast<uint8_t*>(end) - io_table) + 1;
    }
    // The fixed bytes follow the second name directly. With names of 1 and 2 characters from
    // position 0, the next positions are 2 and 5, and the fixed bytes start at 5.
    if (at + ZN_IO_ENTRY_FIXED_SIZE > io_table_size) return false;
    io_entries[i] = {names[0], names[1], io_table + at};
    at += ZN_IO_ENTRY_FIXED_SIZE;
  }
  return true;
}

// Loads the table of content of an open archive; false when the archive is unusable.
static bool archive_load(ZN_FILE* archive)
{
  // The table is found from the end of the file: a trailer of fixed size gives the magic, the
  // table's offset, the entry count and the table's XOR byte. On failure whatever was allocated
  // stays, and zn_io_init calls archive_free.
  if (fseek(archive->stream, 0, SEEK_END) != 0) return false;
  long end = ftell(archive->stream);
  if (end < static_cast<long>(ZN_IO_TRAILER_SIZE) || end > static_cast<long>(UINT32_MAX)) return false;
  uint64_t size = static_cast<uint64_t>(end);

  uint8_t trailer[ZN_IO_TRAILER_SIZE];
  if (fseek(archive->stream, static_cast<long>(size - ZN_IO_TRAILER_SIZE), SEEK_SET) != 0) return false;
  if (fread(trailer, 1, sizeof trailer, archive->stream) != sizeof trailer) return false;
  uint32_t magic = zn_le_u32_get(trailer);
  uint64_t table_offset = zn_le_u32_get(trailer + 4);
  uint32_t count = zn_le_u32_get(trailer + 8);
  uint8_t table_xor = trailer[12];
  // The offset has to lie before the trailer, so the subtraction below cannot wrap and the table
  // has at least one byte.
  if (magic != ZN_IO_ARCHIVE_MAGIC || table_offset >= size - ZN_IO_TRAILER_SIZE) return false;

  uint64_t table_size = size - ZN_IO_TRAILER_SIZE - table_offset;
  // Each entry takes at least two name terminators and its fixed bytes.
  if (count > table_size / (2 + ZN_IO_ENTRY_FIXED_SIZE)) return false;

  // One entry more than needed is requested, which also keeps the size above zero for an archive
  // without entries.
  io_table = static_cast<uint8_t*>(zn_mem_malloc(table_size));
  io_entries = static_cast<ZN_IO_TOC_ENTRY*>(zn_mem_malloc((static_cast<uint64_t>(count) + 1) * sizeof(ZN_IO_TOC_ENTRY)));
  if (!io_table || !io_entries) {
    io_raise(ZN_IO_ERR_RESOURCE_MEMORY);
    return false;
  }
  io_table_size = static_cast<uint32_t>(table_size);
  memset(io_entries, 0, (static_cast<size_t>(count) + 1) * sizeof(ZN_IO_TOC_ENTRY));
  if (fseek(archive->stream, static_cast<long>(table_offset), SEEK_SET) != 0) return false;
  if (fread(io_table, 1, io_table_size, archive->stream) != io_table_size) return false;
  // This byte covers the table only; each entry's data has its own in its fixed bytes.
  for (uint32_t i = 0; i < io_table_size; ++i) io_table[i] ^= table_xor;
  if (!archive_walk(count)) return false;
  // Set only once the whole table has been walked, so lookups never see a half-filled list.
  io_entry_count = count;
  return true;
}

uint32_t zn_io_init(ZN_IO_CONFIG* config)
{
  io_module = zn_error_module_register("File I/O", io_messages, static_cast<int32_t>(std::size(io_messages)));
  io_config = config;
  zn_list_create(&io_open_files);
  io_open_count = 0;
  os_path_cwd(&io_current_dir);
  // Must be set before the archive is opened, since zn_io_fopen refuses everything while it is 0.
  // It stays 1 when the archive turns out unusable, so disk files can still be opened after a
  // result of 0.
  io_up = 1;

  if (!config || !config->archive_name) return 1;

  ZN_FILE* archive = zn_io_fopen(config->archive_name, "rb");
  if (!archive) {
    io_raise_always(ZN_IO_ERR_OPEN, config->archive_name);
    return 0;
  }
  bool usable = archive_load(archive);
  // Only the table is needed from here on; entry_open opens the archive afresh for each entry.
  zn_io_fclose(archive);
  if (!usable) {
    archive_free();
    io_raise(ZN_IO_ERR_RESOURCE_INIT);
    return 0;
  }
  return 1;
}

uint32_t zn_io_deinit()
{
  if (!io_up) return 1;
  if (io_open_count > 0) io_raise(ZN_IO_ERR_NOT_CLOSED);
  // Each pass has to remove the first record, or the loop would not end; both branches do so
  // through zn_io_file_deinit.
  while (ZN_FILE* file = static_cast<ZN_FILE*>(zn_list_first(io_open_files))) {
    if (io_block()->report) {
      char text[300];
      // The name is cut at 255 characters, which with the 25 around it and the terminator fits in
      // 300.
      snprintf(text, sizeof text, "Name: '%.255s' File not closed.", file->name ? file->name : "");
      zn_dsp_message_box(text, "File I/O Info", 0);
    }
    if (file->stream) {
      zn_io_fclose(file);
    } else {
      // zn_io_fclose turns away a record without a stream and would leave it in the list, so it is
      // removed directly.
      zn_io_file_deinit(file);
      --io_open_count;
    }
  }
  zn_list_destroy(io_open_files);
  io_open_files = nullptr;
  io_open_count = 0;
  zn_io_ini_deinit();
  archive_free();
  io_up = 0;
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Records, modes and names

ZN_FILE* zn_io_file_init()
{
  ZN_FILE* file = static_cast<ZN_FILE*>(zn_mem_malloc(sizeof(ZN_FILE)));
  if (!file) {
    io_raise(ZN_IO_ERR_MALLOC);
    return nullptr;
  }
  // Zeroed, the record has no stream and its entry number 0 means a disk file.
  memset(file, 0, sizeof *file);
  if (!zn_list_append(io_open_files, file)) {
    zn_mem_free(file);
    io_raise(ZN_IO_ERR_MALLOC);
    return nullptr;
  }
  return file;
}

// Frees the record and its name but not the stream, which zn_io_fclose closes beforehand.
uint32_t zn_io_file_deinit(ZN_FILE* file)
{
  if (!file) {
    io_raise(ZN_IO_ERR_NULL_FILE);
    return 0;
  }
  if (file->name) zn_str_destroy(file->name);
  zn_list_remove(io_open_files, file);
  zn_mem_free(file);
  return 1;
}

// "rb" gives read, "a" gives write, "r+" and "w+" give both. A mode with none of these letters
// gives 0.
uint32_t zn_io_mode_parse(const char* mode)
{
  if (!mode) return 0;
  uint32_t bits = 0;
  if (strpbrk(mode, "+wa")) bits |= ZN_IO_MODE_WRITE;
  if (strchr(mode, 'r') || strstr(mode, "w+")) bits |= ZN_IO_MODE_READ;
  return bits;
}

uint32_t zn_io_path_8_3_check(const char* name)
{
  if (!name) return 1;
  size_t dir_length = io_current_dir.size();
  // The directories above the program's own may have long names, so that prefix is left out of the
  // check.
  if (dir_length && strncmp(name, io_current_dir.c_str(), dir_length) == 0) name += dir_length;
  int32_t base = 0;
  int32_t extension = 0;
  bool in_extension = false;
  for (const char* c = name;; ++c) {
    if (*c == 0 || *c == '/' || *c == '\\' || *c == ':') {
      // Each path part is judged by itself: "data/readme.txt" passes, "documents/a.txt" fails on
      // the nine letters of its directory. Everything after the first dot counts as extension, so
      // "a.tar.gz" has five and fails.
      if (base > 8 || extension > 3) return 0;
      if (*c == 0) return 1;
      base = extension = 0;
      in_extension = false;
    } else if (*c == '.') {
      in_extension = true;
    } else if (in_extension) {
      ++extension;
    } else {
      ++base;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Open and close

static bool entry_open(ZN_FILE* file, const char* name)
{
  if (!io_entries) return false;
  // Entries exist only if zn_io_init got a configuration with an archive name, so no null test is
  // needed. The pointer is the caller's, which must keep the configuration alive.
  const char* archive_name = io_config->archive_name;
  std::string archive_path;
  try {
    // A relative name is joined to the directory as it stands, so the directory string has to end
    // in a separator.
    archive_path = archive_name[0] == '/' ? archive_name : io_current_dir + archive_name;
  } catch (const std::bad_alloc&) {
    return false;
  }
  char* wanted = nullptr;
  if (!zn_str_create(&wanted, name, 0)) return false;
  os_ascii_upper_in_place(wanted);
  bool opened = false;
  for (uint32_t i = 0; i < io_entry_count && !opened; ++i) {
    const ZN_IO_TOC_ENTRY& entry = io_entries[i];
    // Either of the entry's two names may match.
    if (strcmp(entry.name, wanted) != 0 && strcmp(entry.second_name, wanted) != 0) continue;
    // Whatever the caller's mode, the archive itself is only ever read.
    file->stream = os_file_open(archive_path.c_str(), "rb");
    if (!file->stream) {
      io_raise(ZN_IO_ERR_RESOURCE_OPEN, name);
      // The search goes on in case a later entry matches as well; if none opens, zn_io_fopen tries
      // the disk.
      continue;
    }
    // Has to be set before entry_info, which finds the entry through this number.
    file->archive_entry = static_cast<int32_t>(i + 1);
    fseek(file->stream, static_cast<long>(entry_info(file).offset), SEEK_SET);
    opened = true;
  }
  zn_str_destroy(wanted);
  return opened;
}

ZN_FILE* zn_io_fopen(const char* name, const char* mode)
{
  if (!name || !*name) {
    io_raise(ZN_IO_ERR_OPEN, "(null)");
    return nullptr;
  }
  if (!io_up) {
    io_raise(ZN_IO_ERR_OPEN, name);
    return nullptr;
  }
  // The 8.3 rule applies only while reporting is on; with it off, long names open normally.
  if (io_block()->report && !zn_io_path_8_3_check(name)) {
    io_raise_always(ZN_IO_ERR_8_3, name);
    return nullptr;
  }
  if (!mode) {
    io_raise(ZN_IO_ERR_MODE, name);
    return nullptr;
  }
  ZN_FILE* file = zn_io_file_init();
  if (!file) return nullptr;
  // The record keeps its own copy of the name for later error messages.
  if (!zn_str_create(&file->name, name, 0)) {
    zn_io_file_deinit(file);
    return nullptr;
  }
  // An archive entry wins over a disk file of the same name, whatever the mode. Opening such a
  // name with "wb" therefore yields an entry whose writes are refused.
  if (!entry_open(file, name)) file->stream = os_file_open(name, mode);
  if (!file->stream) {
    if (zn_io_open_failure_report == 1) io_raise(ZN_IO_ERR_OPEN, name);
    zn_io_file_deinit(file);
    return nullptr;
  }
  file->open = 1;
  file->mode = zn_io_mode_parse(mode);
  // Reported, but the file is still returned.
  if (file->mode == 0) io_raise(ZN_IO_ERR_MODE, name);
  ++io_open_count;
  return file;
}

int32_t zn_io_fclose(ZN_FILE* file)
{
  if (!file_checked(file)) return EOF;
  // The stream is gone after fclose whatever it returns, so the record goes with it.
  int32_t result = fclose(file->stream);
  // The result is kept until the record has been freed, so a failed close is reported but leaves
  // nothing behind in the list.
  file->stream = nullptr;
  zn_io_file_deinit(file);
  --io_open_count;
  if (result != 0) io_raise(ZN_IO_ERR_CLOSE);
  return result;
}

uint32_t zn_io_file_is_open(ZN_FILE* file)
{
  if (!file) {
    io_raise(ZN_IO_ERR_NULL_FILE);
    return 0;
  }
  // Reads the record itself, so it cannot be asked about a file that zn_io_fclose has already
  // freed.
  return file->open;
}

// ---------------------------------------------------------------------------------------------------
// Reading

uint32_t zn_io_fread(void* buffer, uint32_t size, uint32_t count, ZN_FILE* file)
{
  if (!file_checked(file) || !may_read(file, "zn_io_fread")) return 0;
  if (!buffer || size == 0 || count == 0) return 0;
  if (!is_entry(file)) {
    size_t items = fread(buffer, size, count, file->stream);
    io_bytes_read += static_cast<uint32_t>(items * size);
    return static_cast<uint32_t>(items);
  }
  if (!entry_known(file)) return 0;
  ZN_IO_ENTRY_INFO info = entry_info(file);
  // Multiplied in 64 bits, as two 32-bit factors such as 65536 and 65536 would wrap to 0.
  uint64_t wanted = static_cast<uint64_t>(size) * count;
  uint64_t left = static_cast<uint64_t>(entry_left(file, info));
  size_t got = fread(buffer, 1, static_cast<size_t>(wanted < left ? wanted : left), file->stream);
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (size_t i = 0; i < got; ++i) bytes[i] ^= info.xor_byte;
  // Only whole items count. With size 10, count 5 and 34 bytes left, all 34 are read, 3 is
  // returned and 30 are added to the total; the stream then stands at the entry's end.
  uint32_t items = static_cast<uint32_t>(got / size);
  io_bytes_read += items * size;
  return items;
}

int32_t zn_io_fgetc(ZN_FILE* file)
{
  if (!file_checked(file) || !may_read(file, "zn_io_fgetc")) return 0;
  if (!is_entry(file)) {
    int c = fgetc(file->stream);
    if (c != EOF) ++io_bytes_read;
    return c;
  }
  if (!entry_known(file)) return -1;
  ZN_IO_ENTRY_INFO info = entry_info(file);
  // Without this test the stream would run on into whatever follows the entry in the archive.
  if (entry_left(file, info) == 0) return -1;
  int c = fgetc(file->stream);
  if (c == EOF) return -1;
  ++io_bytes_read;
  return (c ^ info.xor_byte) & 0xFF;
}

// Reads one line without storing its line end and returns the bytes consumed, line end included. A
// negative limit means none; ending needs room for three characters. "ab\r\ncd" puts "ab" in the
// buffer, "\r\n" in ending, and returns 4.
int32_t zn_io_line_read(FILE* stream, char* buffer, uint32_t size, int64_t limit, uint8_t xor_byte, char* ending)
{
  ending[0] = 0;
  int32_t consumed = 0;
  uint32_t stored = 0;
  auto next = [&]() -> int {
    if (limit >= 0 && consumed >= limit) return EOF;
    int c = fgetc(stream);
    if (c == EOF) return EOF;
    ++consumed;
    return (c ^ xor_byte) & 0xFF;
  };
  // One place is kept for the terminator. With size 4, "abcdef" stores "abc" and the rest waits
  // for the next call, with ending left empty.
  while (stored + 1 < size) {
    int c = next();
    if (c == EOF) break;
    if (c == '\n' || c == '\r') {
      ending[0] = static_cast<char>(c);
      ending[1] = 0;
      // Both "\r\n" and "\n\r" count as one line end, while two equal characters are two, the
      // second being an empty line.
      int other = c == '\n' ? '\r' : '\n';
      int32_t before = consumed;
      int d = next();
      if (d == other) {
        ending[1] = static_cast<char>(d);
        ending[2] = 0;
      } else if (d != EOF) {
        // The byte goes back in its stored form, because the next read applies the XOR again, and
        // it is no longer counted as consumed.
        ungetc(d ^ xor_byte, stream);
        consumed = before;
      }
      break;
    }
    buffer[stored++] = static_cast<char>(c);
  }
  if (size > 0) buffer[stored] = 0;
  return consumed;
}

char* zn_io_fgets(char* buffer, uint32_t size, ZN_FILE* file)
{
  if (!file_checked(file) || !may_read(file, "zn_io_fgets")) return nullptr;
  if (!buffer || size < 1) return nullptr;
  int64_t limit = -1;
  uint8_t xor_byte = 0;
  if (is_entry(file)) {
    if (!entry_known(file)) return nullptr;
    ZN_IO_ENTRY_INFO info = entry_info(file);
    limit = entry_left(file, info);
    // At the end of an entry the result is null, as it is when a disk file has nothing more to
    // give.
    if (limit == 0) return nullptr;
    xor_byte = info.xor_byte;
  }
  // With room for the terminator only, nothing can be read, so an empty string is returned instead
  // of the null that would signal the end.
  if (size == 1) {
    buffer[0] = 0;
    return buffer;
  }
  char ending[3];
  int32_t consumed = zn_io_line_read(file->stream, buffer, size, limit, xor_byte, ending);
  io_bytes_read += static_cast<uint32_t>(consumed);
  // Unlike fgets, the line end is not in the buffer. An empty line still consumed its line end, so
  // it returns an empty string and not null.
  return consumed > 0 ? buffer : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Writing

int32_t zn_io_fwrite(const void* buffer, uint32_t size, uint32_t count, ZN_FILE* file)
{
  if (!file_checked(file) || !may_write(file, "zn_io_fwrite")) return 0;
  // An entry opened for writing gets -1 here; one opened for reading was already turned away with
  // 0 by may_write.
  if (entry_write_refused(file)) return -1;
  if (!buffer) return 0;
  return static_cast<int32_t>(fwrite(buffer, size, count, file->stream));
}

int32_t zn_io_fputc(int character, ZN_FILE* file)
{
  if (!file_checked(file) || !may_write(file, "zn_io_fputc")) return -1;
  if (entry_write_refused(file)) return -1;
  int result = fputc(character, file->stream);
  // fputc returns the character as an unsigned char, so the argument is converted before
  // comparing: -1 is written and returned as 255.
  if (result != static_cast<unsigned char>(character)) {
    io_raise(ZN_IO_ERR_WRITE, file->name);
    return -1;
  }
  return result;
}

int32_t zn_io_fputs(const char* text, ZN_FILE* file)
{
  if (!file_checked(file) || !may_write(file, "zn_io_fputs")) return -1;
  if (entry_write_refused(file)) return -1;
  if (!text) return -1;
  int result = fputs(text, file->stream);
  if (result == EOF) {
    io_raise(ZN_IO_ERR_WRITE, file->name);
    return -1;
  }
  return result;
}

int32_t zn_io_flush(ZN_FILE* file)
{
  if (!file_checked(file)) return -1;
  if (!(file->mode & ZN_IO_MODE_WRITE)) {
    zn_error_raisef(io_module, ZN_IO_ERR_READ_ONLY, io_block(), "File: %s in zn_io_flush", file->name);
    return -1;
  }
  // The archive is only read, so there is nothing to flush and the call succeeds.
  if (is_entry(file)) return 0;
  return fflush(file->stream);
}

// ---------------------------------------------------------------------------------------------------
// Positions

int32_t zn_io_fseek(ZN_FILE* file, int32_t offset, int32_t origin)
{
  if (!file_checked(file)) return -1;
  if (!is_entry(file)) return fseek(file->stream, offset, origin);
  if (!entry_known(file)) return -1;
  ZN_IO_ENTRY_INFO info = entry_info(file);
  // Turned into a position in the archive, in 64 bits. For an entry at 1000 with 200 bytes,
  // SEEK_END with -50 gives 1150. A target past the entry's end is accepted, and reads there find
  // nothing left.
  int64_t target;
  switch (origin) {
    case SEEK_SET: target = static_cast<int64_t>(info.offset) + offset; break;
    case SEEK_END: target = static_cast<int64_t>(info.offset) + info.size + offset; break;
    case SEEK_CUR: target = static_cast<int64_t>(ftell(file->stream)) + offset; break;
    default: return -1;
  }
  // Before the entry lies other data of the archive.
  if (target < static_cast<int64_t>(info.offset)) return -1;
  return fseek(file->stream, static_cast<long>(target), SEEK_SET);
}

int32_t zn_io_ftell(ZN_FILE* file)
{
  if (!file_checked(file)) return -1;
  if (!is_entry(file)) return static_cast<int32_t>(ftell(file->stream));
  if (!entry_known(file)) return -1;
  return static_cast<int32_t>(entry_position(file, entry_info(file)));
}

void zn_io_rewind(ZN_FILE* file)
{
  if (!file_checked(file)) return;
  if (!is_entry(file)) {
    rewind(file->stream);
    return;
  }
  if (!entry_known(file)) return;
  fseek(file->stream, static_cast<long>(entry_info(file).offset), SEEK_SET);
  // rewind clears the error flag along with the end mark, but fseek does not clear the error flag,
  // so it is done here.
  clearerr(file->stream);
}

int32_t zn_io_feof(ZN_FILE* file)
{
  if (!file_checked(file)) return 0;
  if (!is_entry(file)) return feof(file->stream);
  // An entry whose table is gone counts as ended, so a loop that reads until the end stops.
  if (!entry_known(file)) return ZN_IO_FEOF_ENTRY;
  // True as soon as the last byte has been read, whereas feof on a disk file needs a read that
  // failed first.
  return entry_left(file, entry_info(file)) == 0 ? ZN_IO_FEOF_ENTRY : 0;
}

// ---------------------------------------------------------------------------------------------------
// Helpers

uint32_t zn_io_file_exists(const char* name, uint8_t options)
{
  if (!name) return 0;
  uint32_t result = 0;
  // Bit 0 of options looks the way zn_io_fopen does and gives 1 for an entry or 2 for a disk file;
  // bit 1 looks on the disk only and adds 2. With options 3, a name found in both places gives 3.
  if (options & 1) {
    zn_io_open_failure_report = 0;
    ZN_FILE* file = zn_io_fopen(name, "rb");
    zn_io_open_failure_report = 1;
    if (file) {
      result = is_entry(file) ? 1 : 2;
      zn_io_fclose(file);
    }
  }
  if (options & 2) {
    if (FILE* stream = os_file_open(name, "rb")) {
      result |= 2;
      fclose(stream);
    }
  }
  return result;
}

void zn_io_current_dir_get(char* buffer, uint32_t size)
{
  if (!buffer || size == 0) return;
  std::string dir;
  // Asks the system each time, unlike zn_io_current_dir, which returns the directory noted in
  // zn_io_init. A path too long for the buffer is cut.
  if (!os_path_cwd(&dir)) dir.clear();
  snprintf(buffer, size, "%s", dir.c_str());
}

int32_t zn_io_fgetdir(const char* path, char* buffer, int32_t size)
{
  if (!path || !buffer || size <= 0) return 0;
  const char* last = nullptr;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == ':') last = c;
  if (!last || last == path) {
    buffer[0] = 0;
    return 0;
  }
  int32_t length = static_cast<int32_t>(last - path + 1);
  // The terminator needs a place too, so a directory exactly as long as the buffer is refused with
  // -1.
  if (length >= size) {
    buffer[0] = 0;
    zn_error_raisef(io_module, ZN_IO_ERR_BUFFER_SMALL, io_block(), "zn_io_fgetdir (%s)", path);
    return -1;
  }
  memcpy(buffer, path, static_cast<size_t>(length));
  buffer[length] = 0;
  return length;
}

uint32_t zn_io_file_copy(const char* destination, const char* source, uint8_t options)
{
  if (!destination || !source || !(options & 3)) return 0;
  ZN_FILE* from = nullptr;
  FILE* disk = nullptr;
  // With only bit 1 of options set the disk is tried first, and zn_io_fopen with its archive
  // lookup is the fallback; with bit 0 set, zn_io_fopen is used straight away.
  if (!(options & 1)) disk = os_file_open(source, "rb");
  if (!disk) from = zn_io_fopen(source, "rb");
  if (!disk && !from) return 0;

  // Read whole, through whichever stream opened.
  uint32_t length = 0;
  if (disk) {
    fseek(disk, 0, SEEK_END);
    length = static_cast<uint32_t>(ftell(disk));
    fseek(disk, 0, SEEK_SET);
  } else {
    zn_io_fseek(from, 0, SEEK_END);
    length = static_cast<uint32_t>(zn_io_ftell(from));
    zn_io_rewind(from);
  }
  // An empty source still gets a block of one byte, so that it is copied as an empty file and not
  // mistaken for a failed allocation.
  void* data = zn_mem_malloc(length ? length : 1);
  uint32_t result = 0;
  if (data) {
    uint32_t got = disk ? static_cast<uint32_t>(fread(data, 1, length, disk)) : zn_io_fread(data, 1, length, from);
    if (FILE* to = os_file_open(destination, "wb")) {
      bool written = fwrite(data, 1, got, to) == got;
      // Buffered data may fail to reach the disk only at the close, so its result counts. It is
      // called first in the test so that the stream is closed even after a failed write.
      result = (fclose(to) == 0 && written) ? 1 : 0;
    }
    zn_mem_free(data);
  }
  if (disk) fclose(disk);
  if (from) zn_io_fclose(from);
  return result;
}

char* zn_io_ext_replace(const char* name, const char* extension)
{
  if (!name || !extension) return nullptr;
  size_t name_length = strlen(name);
  // Room for the whole name, the extension, the dot and the terminator, with some to spare. The
  // caller owns the result, which comes from zn_mem_malloc.
  size_t block = name_length + strlen(extension) + 5;
  char* result = static_cast<char*>(zn_mem_malloc(block));
  if (!result) return nullptr;
  const char* dot = strrchr(name, '.');
  // A dot in first place starts the name and not an extension: ".cfg" with "bak" becomes
  // ".cfg.bak", while "a.txt" becomes "a.bak".
  if (!dot || dot == name) {
    snprintf(result, block, "%s.%s", name, extension);
  } else {
    snprintf(result, block, "%.*s.%s", static_cast<int>(dot - name), name, extension);
  }
  return result;
}

uint32_t zn_io_bytes_read_get()
{
  // Adds up over all files since it was last set; being 32 bits wide, it wraps after 4 GB.
  return io_bytes_read;
}

void zn_io_bytes_read_set(uint32_t value)
{
  io_bytes_read = value;
}

int32_t zn_io_stat(const char* path, OS_FILE_STAT* st)
{
  return os_file_stat(path, st);
}
