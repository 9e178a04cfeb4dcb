/*
 * Exercises the error log, the history log, the format buffer, the 8.3 name checks, the token
 * helpers, the message box and the memory wrappers through what they leave behind: return values,
 * buffers and the text of two log files. The logs are opened by bare name, so a test keeps a
 * TempFolder alive while it writes and reads them. The error flag and the format buffer belong to
 * the process and outlive a single test, which is why some tests skip themselves or reset that
 * state first. Reports are read back through one parser that cuts "error.txt" into its messages.
 */
#include "gen_info.h"

#include <gtest/gtest.h>



#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "box_capture.h"
#include "gen_mem.h"
#include "gen_str.h"
#include "io_fixture.h"
#include "os_sys.h"
#include "zn_mem.h"

namespace {

// Both the line under the banner and the line that closes a block have this length, so the parser
// uses the one string for both.
const std::string kDashes(63, '-');

// Every block of "error.txt" in order: the message between the banner lines.
std::vector<std::string> error_messages(const std::string& file) {
  // Only the first line of a message is kept; whatever follows it up to the closing dashes, such
  // as the call-stack listing, is passed over.
  std::vector<std::string> messages;
  const std::string head = "* * * E R R O R ! * * *\n" + kDashes + "\n";
  size_t at = 0;
  while ((at = file.find(head, at)) != std::string::npos) {
    at += head.size();
    const size_t end = file.find('\n', at);
    messages.push_back(file.substr(at, end - at));
    // The search starts on the line feed that ends the message, so a block with nothing between
    // message and dashes still counts as closed.
    const size_t close = file.find("\n" + kDashes + "\n", end);
    EXPECT_NE(close, std::string::npos) << "block not closed by its dashes";
    // Going on from the closing dashes cannot match the same banner twice. Without a closing line
    // the search resumes after the message, and when even the line feed is missing, end is npos
    // and the loop stops.
    at = close == std::string::npos ? end : close + 1;
  }
  return messages;
}

TEST(EngineErrorLog, FirstErrorOfTheRunReplacesTheOldFileLaterOnesAppend) {
  // The flag cannot be taken back here, so in a process where another test already reported an
  // error the replace-on-first-error path is out of reach.
  if (gen_error_was_reported()) GTEST_SKIP() << "needs a process without an earlier engine error";
  TempFolder folder;
  {
    std::FILE* old = std::fopen("error.txt", "w");
    std::fputs("from the previous run\n", old);
    std::fclose(old);
  }
  EXPECT_FALSE(gen_error_was_reported());
  gen_error("first %d", 1);
  gen_error("second %s", "100%");  // a per-cent sign in the text stays as it is
  EXPECT_TRUE(gen_error_was_reported());
  const std::string file = folder.read("error.txt").value_or("");
  // The old text must be gone although the second error was appended, so the replacement happens
  // once and not at each report.
  EXPECT_EQ(file.find("previous run"), std::string::npos);
  EXPECT_EQ(error_messages(file), (std::vector<std::string>{"first 1", "second 100%"}));
  // The call-stack listing sits between the message and the closing dashes.
  EXPECT_NE(file.find("gen_error"), std::string::npos);
  // Once an error was reported the file is kept.
  gen_info_delete_error_file();
  EXPECT_TRUE(folder.read("error.txt").has_value());
}

TEST(EngineErrorLog, DeleteBeforeAnyErrorRemovesTheFile) {
  if (gen_error_was_reported()) GTEST_SKIP() << "needs a process without an earlier engine error";
  TempFolder folder;
  std::FILE* old = std::fopen("error.txt", "w");
  std::fclose(old);
  // The flag is still false at this point, which is what lets the file go; after a report the
  // deletion leaves it in place.
  gen_info_reset_error_file();
  EXPECT_FALSE(folder.read("error.txt").has_value());
}

TEST(EngineHistoryLog, FirstWriteTruncatesLaterWritesAppendVerbatim) {
  TempFolder folder;
  {
    std::FILE* old = std::fopen("history.txt", "w");
    std::fputs("old log\n", old);
    std::fclose(old);
  }
  gen_history("----------- GAME INIT -----------\n");
  gen_history("value %d, %s", 7, "no line feed");
  gen_history("|\n");
  // No line feed is added between calls: the second and third write share one line, and the old
  // content is gone.
  EXPECT_EQ(folder.read("history.txt").value_or(""), "----------- GAME INIT -----------\nvalue 7, no line feed|\n");
}

TEST(EngineHistoryLog, UnwritableFileIsReportedAsAnError) {
  TempFolder folder;
  // A directory of that name makes opening the file for writing fail on any platform. Without it
  // the write would succeed and there would be nothing to report.
  ASSERT_TRUE(std::filesystem::create_directory("history.txt"));  // a folder in the way
  gen_history("lost\n");
  EXPECT_EQ(error_messages(folder.read("error.txt").value_or("")),
            std::vector<std::string>{"gen_history: cant create or modify history file: history.txt"});
}

TEST(EngineFormatBuffer, GrowsByDoublingUntilTheTextFits) {
  TempFolder folder;
  // Drops whatever size earlier tests grew the buffer to, so the sizes below count from zero.
  gen_info_deinit();
  EXPECT_EQ(gen_info_buffer_size(), 0u);
  gen_history("%s", std::string(98, 'a').c_str());
  // 98 characters and the terminator take 99 bytes, which fit the first size of 100.
  EXPECT_EQ(gen_info_buffer_size(), 100u);
  gen_history("%s", std::string(99, 'b').c_str());
  // 99 characters and the terminator would fill 100 bytes exactly, yet the buffer doubles: a text
  // has to leave one byte spare.
  EXPECT_EQ(gen_info_buffer_size(), 200u);
  const std::string big(10000, 'c');
  gen_history("%s|%d", big.c_str(), 42);
  // The text has 10003 characters, so the size runs 200, 400, 800, 1600, 3200, 6400, 12800 within
  // one call.
  EXPECT_EQ(gen_info_buffer_size(), 12800u);
  const std::string log = folder.read("history.txt").value_or("");
  // Compares the last 98 + 99 + 10000 + 3 = 10200 characters, so text cut or lost while the buffer
  // grew would show up here.
  EXPECT_EQ(log.substr(log.size() - (98 + 99 + big.size() + 3)), std::string(98, 'a') + std::string(99, 'b') + big + "|42");
  gen_info_deinit();
  EXPECT_EQ(gen_info_buffer_size(), 0u);
}

TEST(EngineFileNames, EightThreeRule) {
  TempFolder folder;
  struct Case {
    const char* name;
    bool passes;
    const char* report;  // the error message when it fails
  };
  // Only the part after the last separator is judged, and both slash kinds separate. A name
  // without a dot passes, an empty name before the dot does not, and null is reported instead of
  // read.
  const Case cases[] = {
      {"abcdefg.txt", true, nullptr},
      {"abcdefghijk.txt", false, "Filename abcdefghijk.txt is not 8.3 format -name 11 extension 3-"},
      {"abc.text", false, "Filename abc.text is not 8.3 format -name 3 extension 4-"},
      {"a.b.c", true, nullptr},
      {".txt", false, "Filename .txt is not 8.3 format -name 0 extension 3-"},
      {"noext", true, nullptr},
      {"a very long folder\\deeper/model.zo2", true, nullptr},
      {nullptr, false, "gen_test_if_filename_is_8_3: filename is NULL!!"},
  };
  for (const Case& c : cases) {
    // Each case starts without a log, so the messages read back belong to that case alone; a
    // missing file reads as no messages.
    std::remove("error.txt");
    EXPECT_EQ(gen_test_if_filename_is_8_3(c.name), c.passes) << c.name;
    const auto log = error_messages(folder.read("error.txt").value_or(""));
    if (c.report) {
      EXPECT_EQ(log, std::vector<std::string>{c.report}) << c.name;
    } else {
      EXPECT_TRUE(log.empty()) << c.name;
    }
  }
}

TEST(EngineFileNames, PathRuleTestsEveryComponent) {
  TempFolder folder;
  struct Case {
    const char* path;
    bool passes;
    size_t reports;
  };
  // A leading or doubled separator makes an empty component, which costs one report, while a
  // trailing one is accepted. Two long folder names give two reports, so the check goes on after
  // the first failure.
  const Case cases[] = {
      {"", true, 0},
      {"data\\models\\ball.zo2", true, 0},
      {"data/models/", true, 0},
      {"\\data\\ball.zo2", false, 1},
      {"data\\\\ball.zo2", false, 1},
      {"toolongname\\alsotoolong\\ball.zo2", false, 2},
  };
  for (const Case& c : cases) {
    std::remove("error.txt");
    EXPECT_EQ(gen_test_if_path_is_8_3(c.path), c.passes) << c.path;
    EXPECT_EQ(error_messages(folder.read("error.txt").value_or("")).size(), c.reports) << c.path;
  }
}

TEST(EngineStrings, FindAndCompare) {
  EXPECT_EQ(gen_str_find("abc", "c"), 2);
  EXPECT_EQ(gen_str_find("abc", "cd"), -1);
  EXPECT_EQ(gen_str_find("", "a"), -1);
  // An empty search text counts as not found, unlike strstr, which would return the start.
  EXPECT_EQ(gen_str_find("abc", ""), -1);
  EXPECT_EQ(gen_str_find(nullptr, "GL_EXT_vertex_array"), -1);  // a GL string without a context
  EXPECT_EQ(gen_str_find_last_char("a.b.c", '.'), 3);
  EXPECT_EQ(gen_str_find_last_char("", '.'), -1);
  EXPECT_TRUE(gen_str_equal_no_case("Ball.PNG", "ball.png"));
  EXPECT_FALSE(gen_str_equal_no_case("ball.png", "ball.pn"));
  EXPECT_FALSE(gen_str_equal("Ball", "ball"));
  char text[] = "MiXeD\xC9";
  gen_str_to_lower(text);
  // The byte outside ASCII must come through unchanged; only the letters A to Z are lowered.
  EXPECT_STREQ(text, "mixed\xC9");
}

TEST(EngineStrings, ReadTokenMovesPastDelimiterAndSkipSet) {
  TempFolder folder;
  // With one blank the delimiter itself is consumed; with two, the second is removed by the skip
  // set. Both must leave the pointer on the 1.
  for (const char* input : {"word 12", "word  12"}) {
    const char* p = input;
    char token[16];
    gen_str_read_token(&p, "# ", " ", token, sizeof token);
    EXPECT_STREQ(token, "word") << input;
    EXPECT_STREQ(p, "12") << input;
  }
  const char* last = "end";
  char token[16];
  gen_str_read_token(&last, "# ", " ", token, sizeof token);
  EXPECT_STREQ(token, "end");
  // At the end of the input the pointer rests on the terminator and does not step over it.
  EXPECT_EQ(*last, 0);
  // A token longer than its destination is cut, reported, and still skipped whole.
  const char* longer = "averyveryverylongword next";
  char small[8];
  gen_str_read_token(&longer, "# ", " ", small, sizeof small);
  // Eight bytes hold seven characters and the terminator.
  EXPECT_STREQ(small, "averyve");
  EXPECT_STREQ(longer, "next");
  EXPECT_TRUE(gen_error_was_reported());
}

TEST(EngineMessages, MessageBoxAndAssertion) {
  TempFolder folder;
  BoxCapture boxes(1);
  EXPECT_EQ(gen_message("score %d", 3), 1);
  // Stops the test before the first box is indexed if none was captured.
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "score 3");
  EXPECT_EQ(boxes.boxes()[0].caption.value_or(""), "Message");
  gen_assert_failed("a!=NULL", "src/engine/x.cpp", 12);
  EXPECT_NE(folder.read("error.txt").value_or("").find("assert failed (a!=NULL) in file src/engine/x.cpp line 12"),
            std::string::npos);
}

TEST(EngineMemory, ReallocKeepsSameCountAndZeroFillsGrowth) {
  int32_t count = 0;
  auto* block = static_cast<uint8_t*>(GEN_REALLOC(nullptr, &count, 2, 8, "test array"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 2);
  // Marks the 2 * 8 = 16 bytes in use, so kept bytes can be told from the zeroed growth after the
  // resize to 32.
  std::memset(block, 0xAB, 16);
  // An equal count returns the same block without touching it.
  EXPECT_EQ(GEN_REALLOC(block, &count, 2, 8, "test array"), block);
  block = static_cast<uint8_t*>(GEN_REALLOC(block, &count, 4, 8, "test array"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0xAB);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(block[i], 0) << i;
  GEN_FREE(block);
}

TEST(EngineStrings, TokenHelpersCopyAndCountAndRefuseWhatIsMissing) {
  TempFolder folder;
  char token[16] = "untouched";
  // The result is the number of characters copied, here also the index of the delimiter that ended
  // the token.
  EXPECT_EQ(gen_str_get_token("rock#close", "# ", token, sizeof token), 4);
  EXPECT_STREQ(token, "rock");
  EXPECT_EQ(gen_str_get_token("whole", "#", token, sizeof token), 5) << "no delimiter: up to the end";
  EXPECT_EQ(gen_str_skip_delimiters("  \t x", " \t"), 4);
  EXPECT_EQ(gen_str_skip_delimiters("x  ", " "), 0);
  const char* p = "word   12";
  EXPECT_EQ(gen_str_read_token(&p, "# ", " ", token, sizeof token), 2) << "the blanks skipped after the one ending it";
  char upper[] = "MiXeD.png";
  gen_str_to_upper(upper);
  EXPECT_STREQ(upper, "MIXED.PNG");

  struct Case {
    const char* text;
    const char* delimiters;
    bool destination;
    const char* message;
  };
  const Case cases[] = {
      {"a b", nullptr, true, "gen_str_get_token: delimiters cant be null"},
      {"a b", "", true, "gen_str_get_token: delimiters cant be null"},
      {nullptr, " ", true, "gen_str_get_token: str cant be null"},
      {"a b", " ", false, "gen_str_get_token: result cant be null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::remove("error.txt");
    // A known text in the destination proves that a refused call writes nothing, not even a
    // terminator.
    std::strcpy(token, "untouched");
    EXPECT_EQ(gen_str_get_token(c.text, c.delimiters, c.destination ? token : nullptr, sizeof token), 0);
    EXPECT_STREQ(token, "untouched");
    std::vector<std::string> reports = error_messages(folder.read("error.txt").value_or(""));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.message);
    // The case with a null destination has valid text and delimiters, so the skip would succeed
    // and report nothing.
    if (!c.destination) continue;  // the skip has no destination to refuse
    std::remove("error.txt");
    EXPECT_EQ(gen_str_skip_delimiters(c.text, c.delimiters), 0);
    reports = error_messages(folder.read("error.txt").value_or(""));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.message);
  }
}

// A block the heap cannot give: the wrappers say where and for what, hand back nothing, and a failed
// resize keeps the block and its count; a count below zero is refused before the heap is asked.
TEST(EngineMemory, FailedBlocksAreReportedWithTheirPlaceAndLabel) {
  TempFolder folder;
  IoLibrary library{0};
  BoxCapture boxes;
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(gen_mem_malloc("model.cpp", 12, 64, "vertices"), nullptr);
  // Cleared at once, so the allocations that follow reach the real heap.
  os_fault_clear_all();
  int32_t count = 4;
  void* block = gen_mem_realloc("model.cpp", 20, nullptr, &count, 4, 8, "faces");
  EXPECT_EQ(block, nullptr) << "an unchanged count asks for nothing";
  // The stored count decides whether anything is allocated, not the null pointer: 4 to 4 did
  // nothing above, 0 to 4 allocates.
  count = 0;
  block = gen_mem_realloc("model.cpp", 21, nullptr, &count, 4, 8, "faces");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 4);
  os_fault_set(OS_FAULT_ALLOC, 0, 1);
  EXPECT_EQ(gen_mem_realloc("model.cpp", 30, block, &count, 400000, 8, "faces"), nullptr);
  os_fault_clear_all();
  EXPECT_EQ(count, 4) << "the block keeps its count";
  EXPECT_EQ(gen_mem_realloc("model.cpp", 40, block, &count, -1, 8, "faces"), nullptr);
  EXPECT_EQ(count, 4);
  // The block is still owned by the caller after both refused resizes and has to be freed here.
  gen_mem_free("model.cpp", 50, block);
  // Comparing the whole list also shows that the unchanged count and the successful calls reported
  // nothing.
  EXPECT_EQ(error_messages(folder.read("error.txt").value_or("")),
            (std::vector<std::string>{"gen_mem_malloc (model.cpp 12): cant allocate enough memory for vertices",
                                      "gen_mem_realloc (model.cpp 30): cant allocate enough memory for faces",
                                      "gen_mem_realloc (model.cpp 40): bad element count for faces"}));
}

TEST(EngineMemory, ASoundHeapShowsNoBoxAndZeroWordsAreZeroed) {
  TempFolder folder;
  {
    IoLibrary library{0};
    BoxCapture boxes(1);
    gen_mem_heap_check("after a load");
    EXPECT_TRUE(boxes.boxes().empty());
  }
  uint32_t a = 0xDEADBEEF, b = 7;
  // Each function returns the address it was given, after clearing the word behind it.
  EXPECT_EQ(gen_info_zero_word_a(&a), &a);
  EXPECT_EQ(gen_info_zero_word_b(&b), &b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

}  // namespace
