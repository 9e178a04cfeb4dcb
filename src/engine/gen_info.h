// The engine's logs and error reports: "error.txt" (one block per error, with a call-stack
// listing, then a close request to the main window) and "history.txt" (texts as formatted).
#pragma once

#include <cstdint>

struct ZN_BITMAP;
struct ZN_FONT;

void gen_info_init();
void gen_info_deinit();

void gen_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint8_t gen_error_was_reported();
void gen_info_delete_error_file();
void gen_info_reset_error_file();
void gen_history(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t gen_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void gen_assert_failed(const char* expression, const char* file, int32_t line);

void gen_console_init(ZN_BITMAP* bitmap, ZN_FONT* font);
void gen_console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool gen_test_if_filename_is_8_3(const char* name);
bool gen_test_if_path_is_8_3(const char* path);

uint32_t* gen_info_zero_word_a(uint32_t* word);
uint32_t* gen_info_zero_word_b(uint32_t* word);

// Allocated size of the shared formatting buffer, 0 before the first message.
uint32_t gen_info_buffer_size();

// The engine's assertions report and carry on.
#define GEN_ASSERT(expression) \
  ((expression) ? (void)0 : gen_assert_failed(#expression, __FILE__, __LINE__))
// The same with the report's own text for the expression.
#define GEN_ASSERT_AS(expression, text) ((expression) ? (void)0 : gen_assert_failed(text, __FILE__, __LINE__))
