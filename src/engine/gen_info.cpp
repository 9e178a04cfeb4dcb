/*
 * Formats messages and sends them to the error file, the history file, a message box or the GL
 * console. The printf-style functions share one growing buffer through format_text, so a returned
 * text is good only until the next message is formatted. An error is written to stderr and the
 * file before the program is asked to quit, and control then returns to the caller.
 * gen_console_init must come before gen_console_print, and gen_info_deinit gives the buffer back.
 * The 8.3 name checks at the end report what they reject through gen_error.
 */
#include "gen_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gen_gl.h"
#include "gen_mem.h"
#include "zn_dsp_box.h"
#include "zn_bit.h"
#include "zn_dsp_state.h"
#include "zn_error.h"
#include "zn_font.h"

namespace {

constexpr const char* kErrorFile = "error.txt";
constexpr const char* kHistoryFile = "history.txt";
constexpr const char* kBufferLabel = "gen_info_buffer (use gen_info_deinit)";
// An encoding error makes the formatter fail at any size; stop doubling here and keep what fits.
constexpr int32_t kBufferMax = 64 * 1024;
constexpr const char* kNoMemory = "gen_info: no memory for the message text";

char* gen_info_buffer = nullptr;
int32_t buffer_size = 0;
uint8_t error_reported = 0;
uint8_t error_file_started = 0;
// Set only after a successful write, so a failed first attempt leaves the next one to start the
// file afresh.
uint8_t history_started = 0;
ZN_BITMAP* console_bitmap = nullptr;
ZN_FONT* console_font = nullptr;
uint8_t gen_console_inited = 0;
// Set while the buffer grows, so that a failing growth cannot report through the buffer again.
bool formatting = false;

// Returns the shared buffer, or a constant text when memory runs out or a call arrives while
// another is formatting. Callers must not free or keep the result.
const char* format_text(const char* format, va_list args) {
  if (formatting) return kNoMemory;
  formatting = true;
  const char* text = kNoMemory;
  int32_t size = buffer_size > 0 ? buffer_size : 100;
  for (;;) {
    // True on the first message, when the size is 0 and 100 is wanted, and after each doubling.
    if (size != buffer_size) {
      void* grown = GEN_REALLOC(gen_info_buffer, &buffer_size, size, 1, kBufferLabel);
      if (grown == nullptr) break;
      gen_info_buffer = static_cast<char*>(grown);
    }
    va_list attempt;
    // vsnprintf uses up its argument list, so each pass needs its own copy.
    va_copy(attempt, args);
    const int length = std::vsnprintf(gen_info_buffer, static_cast<size_t>(buffer_size), format, attempt);
    va_end(attempt);
    // A text that fills the buffer to its last usable byte counts as too long: with 100 bytes, 98
    // characters are accepted and 99 cause a retry at 200. Doubling from 100 passes the limit at
    // 102400 bytes, where a longer text is kept cut off.
    if ((length >= 0 && length < buffer_size - 1) || buffer_size >= kBufferMax) {
      text = gen_info_buffer;
      break;
    }
    size = buffer_size * 2;
  }
  formatting = false;
  return text;
}

void write_error_block(const char* message) {
  // The first error of a run replaces the file left by an earlier run; later ones are appended.
  std::FILE* file = std::fopen(kErrorFile, error_file_started ? "a" : "w");
  error_file_started = 1;
  if (file == nullptr) return;
  static const char dashes[] = "---------------------------------------------------------------";
  std::fputs("* * * E R R O R ! * * *\n", file);
  std::fprintf(file, "%s\n", dashes);
  // Written with fputs because the message is already formatted and may contain percent signs.
  std::fputs(message, file);
  std::fputs("\n", file);
  const char* stack = zn_misc_call_stack("gen_error", __FILE__, __LINE__);
  if (stack != nullptr && *stack) {
    std::fputs(stack, file);
    if (stack[std::strlen(stack) - 1] != '\n') std::fputs("\n", file);
  }
  std::fprintf(file, "%s\n", dashes);
  std::fclose(file);
}

}  // namespace

void gen_info_init() {}

// Setting the size to 0 along with the pointer lets a later message allocate again from the start.
void gen_info_deinit() {
  if (gen_info_buffer == nullptr) return;
  GEN_FREE(gen_info_buffer);
  gen_info_buffer = nullptr;
  buffer_size = 0;
}

uint32_t gen_info_buffer_size() { return static_cast<uint32_t>(buffer_size); }

void gen_error(const char* format, ...) {
  if (formatting) return;  // a failing growth of the buffer itself: the outer report says so
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  error_reported = 1;
  // Also where a log cannot be written.
  std::fprintf(stderr, "lorvane: error: %s\n", text);
  write_error_block(text);
  zn_dsp_quit(0);
}

uint8_t gen_error_was_reported() { return error_reported; }

void gen_info_delete_error_file() {
  // Once this run has reported an error the file stays, so this can only remove one left from
  // before.
  if (!error_reported) std::remove(kErrorFile);
}

void gen_info_reset_error_file() { gen_info_delete_error_file(); }

void gen_history(const char* format, ...) {
  // The text is written as it is, without an added newline; callers put their own in the format.
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  std::FILE* file = std::fopen(kHistoryFile, history_started ? "a" : "w");
  if (file == nullptr) {
    gen_error("gen_history: cant create or modify history file: %s", kHistoryFile);
    return;
  }
  std::fputs(text, file);
  std::fclose(file);
  history_started = 1;
}

int32_t gen_message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  return zn_dsp_message_box(text, "Message", 0);
}

void gen_assert_failed(const char* expression, const char* file, int32_t line) {
  gen_error("assert failed (%s) in file %s line %i", expression, file, line);
}

void gen_console_init(ZN_BITMAP* bitmap, ZN_FONT* font) {
  console_bitmap = bitmap;
  console_font = font;
  gen_console_inited = 1;
}

void gen_console_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = format_text(format, args);
  va_end(args);
  if (!gen_console_inited) {
    GEN_ASSERT(gen_console_inited);
    return;
  }
  gen_gl_console_begin();
  const ZN_RECT box = {10, 10, 1000, 100};
  // The text goes through "%s" so that percent signs in it are not formatted a second time.
  zn_font_printf(console_font, console_bitmap, &box, 4, "%s", text);
  gen_gl_console_end();
}

bool gen_test_if_filename_is_8_3(const char* name) {
  if (name == nullptr) {
    gen_error("gen_test_if_filename_is_8_3: filename is NULL!!");
    return false;
  }
  const char* base = name;
  // Moves past each separator of either kind, so only the last component is measured.
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  // The first dot splits the name: "wall01.tga" gives 6 and 3 and passes, while "landscape.tga"
  // gives 9 and fails. A name without a dot has an extension length of 0.
  const char* dot = std::strchr(base, '.');
  const int32_t name_length = static_cast<int32_t>(dot ? dot - base : std::strlen(base));
  const int32_t extension_length = dot ? static_cast<int32_t>(std::strlen(dot + 1)) : 0;
  if (name_length >= 1 && name_length <= 8 && extension_length <= 3) return true;
  gen_error("Filename %s is not 8.3 format -name %i extension %i-", name, name_length, extension_length);
  return false;
}

// An empty or null path passes. The walk goes on after a bad component, so each one gets its own
// report.
bool gen_test_if_path_is_8_3(const char* path) {
  if (path == nullptr || *path == 0) return true;
  bool passed = true;
  char component[1024];
  const char* start = path;
  for (;;) {
    const char* end = start + std::strcspn(start, "\\/");
    if (*end == 0 && end == start) break;  // a separator at the end adds no component
    size_t length = static_cast<size_t>(end - start);
    // A longer component is cut to fit the local buffer; at 1023 characters it remains far too
    // long to pass unless a dot comes early.
    if (length >= sizeof component) length = sizeof component - 1;
    std::memcpy(component, start, length);
    component[length] = 0;
    if (!gen_test_if_filename_is_8_3(component)) passed = false;
    if (*end == 0) break;
    start = end + 1;
  }
  return passed;
}

uint32_t* gen_info_zero_word_a(uint32_t* word) {
  if (word) *word = 0;
  return word;
}

uint32_t* gen_info_zero_word_b(uint32_t* word) {
  if (word) *word = 0;
  return word;
}
