/*
 * Drives the error module and checks it by what comes out: captured message boxes, the Warning.txt
 * log, or the stderr of a child process. A report is a pair of boxes, the alert and then the call
 * stack listing, which is why many checks expect a size of 2. The registry, current error, detail
 * and note outlive a call, so the fixture initialises the module before each test and puts the
 * real stack walk back afterwards. Listing tests use a known chain of functions or faked
 * addresses. Fault tests run in a child, because the signal kills the process.
 */
#include "zn_error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "box_capture.h"
#include "os_box.h"
#include "os_stack.h"
#include "zn_dsp_state.h"

namespace {

// The code given to a raise is the index here, so 0 and 1 are valid and 2 is the first code past
// the end.
const ZN_ERROR_TABLE test_table[] = {"first message", "second message"};
constexpr uint32_t kSystemModal = 0x1000;
const std::string kStackEnd = "***** Call Stack End *****";

class ErrorTest : public ::testing::Test {
 protected:
  // Initialising empties the registry down to module 0, so the first registration in a test gets
  // id 1 whatever ran before.
  void SetUp() override {
    config.report = 1;
    zn_error_init(&config);
    capture.clear();
  }
  // A count of -1 ends the faking. A count of 0 would still be a fake, of a walk that found
  // nothing.
  void TearDown() override { os_stack_capture_fake_set(nullptr, -1); }

  // Tests open Warning.txt by its bare name and look for it through this member, so they rely on
  // the folder being the working directory.
  TempFolder folder;
  BoxCapture capture;
  ZN_MODULE_CONFIG config{};
};

TEST_F(ErrorTest, RegistryStoresNamesUpToFortyCharacters) {
  struct Case {
    std::string name;
    std::string stored;
    bool warned;
  };
  const std::string forty(40, 'n');
  // Forty characters is the longest name that passes without a warning. The 41-character one loses
  // its "X", and the one of 300 is cut to 40; both are still registered.
  const Case cases[] = {
      {"Memory", "Memory", false},
      {forty, forty, false},
      {forty + "X", forty, true},
      {std::string(300, 'z'), std::string(40, 'z'), true},
  };
  ZN_MODULE_CONFIG on{1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    capture.clear();
    int32_t id = zn_error_module_register(c.name.c_str(), test_table, 2);
    ASSERT_GE(id, 1);
    if (c.warned) {
      // The warning is itself a report of module 0, so it brings an alert and a listing.
      ASSERT_EQ(capture.boxes().size(), 2u);
      EXPECT_EQ(capture.boxes()[0].text,
                "In module Error \n\n Warning!  Module name over 40 characters.  Tisk Tisk.\n\n");
    } else {
      EXPECT_TRUE(capture.boxes().empty());
    }
    capture.clear();
    // The stored name is read back through the alert, which begins with it. The warning's boxes
    // were cleared just before, so box 0 belongs to this raise.
    zn_error_raise(id, 0, &on);
    ASSERT_FALSE(capture.boxes().empty());
    EXPECT_EQ(capture.boxes()[0].text, "In module " + c.stored + " \n\n first message\n\n");
  }
}

TEST_F(ErrorTest, RegistryGivesSequentialIdsAndRefusesTheHundredFirst) {
  // "Error" is module 0.
  EXPECT_EQ(zn_error_module_register("Same", test_table), 1);
  // Names are not matched against earlier ones: the same name again takes a new slot and a new id.
  EXPECT_EQ(zn_error_module_register("Same", test_table), 2);
  // With "Error" at 0 and the two above, ids 3 to 99 fill the table of 100 without a warning.
  for (int32_t want = 3; want < ZN_ERROR_MAX_MODULES; ++want) {
    ASSERT_EQ(zn_error_module_register(("M" + std::to_string(want)).c_str(), test_table), want);
  }
  EXPECT_TRUE(capture.boxes().empty());

  EXPECT_EQ(zn_error_module_register("One too many", test_table), -1);
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "In module Error \n\n Warning!  Too many modules in zn_error\n\n");

  // Nothing was stored: the last slot still names its own module, and the registry stays full.
  capture.clear();
  ZN_MODULE_CONFIG on{1};
  // Id 99 must still answer as M99. Had the refused registration overwritten the last slot, the
  // alert would say "One too many".
  zn_error_raise(ZN_ERROR_MAX_MODULES - 1, 1, &on);
  ASSERT_FALSE(capture.boxes().empty());
  EXPECT_EQ(capture.boxes()[0].text, "In module M99 \n\n second message\n\n");
  EXPECT_EQ(zn_error_module_register("Again", test_table), -1);
}

TEST_F(ErrorTest, RefusalIsSilentWhenTheErrorModuleDoesNotReport) {
  ZN_MODULE_CONFIG off{0};
  zn_error_init(&off);
  // Starts at 1 because module 0 already holds a slot, so these 99 registrations leave the
  // registry full.
  for (int i = 1; i < ZN_ERROR_MAX_MODULES; ++i) zn_error_module_register("M", test_table);
  // A 50-character name in a full registry has two reasons for a warning, and neither may show a
  // box.
  EXPECT_EQ(zn_error_module_register(std::string(50, 'x').c_str(), test_table), -1);
  EXPECT_TRUE(capture.boxes().empty());
  // A null config also empties the registry, as the id of 1 below shows, and counts as not
  // reporting: the overlong name is accepted without a box.
  zn_error_init(nullptr);
  EXPECT_EQ(zn_error_module_register(std::string(50, 'x').c_str(), test_table), 1);
  EXPECT_TRUE(capture.boxes().empty());
}

TEST_F(ErrorTest, ReportTexts) {
  int32_t id = zn_error_module_register("File I/O", test_table, 2);
  ZN_MODULE_CONFIG on{1};
  struct Case {
    const char* what;
    const char* detail;  // null: leave the detail as it is
    const char* note_file;
    int32_t code;
    std::string expected;
  };
  // The message is followed by a blank line and then the detail; a note brings a blank line of its
  // own in front. With a note and no detail, both separators meet and give four newlines in a row.
  const Case cases[] = {
      {"no detail, no note", nullptr, nullptr, 0, "In module File I/O \n\n first message\n\n"},
      {"detail", "data\\texts.txt", nullptr, 1, "In module File I/O \n\n second message\n\ndata\\texts.txt"},
      {"detail and note", "key Title", "game.cpp", 0,
       "In module File I/O \n\n first message\n\nkey Title\n\n(File: game.cpp, Line: 42)"},
      {"note only", nullptr, "mem.cpp", 1, "In module File I/O \n\n second message\n\n\n\n(File: mem.cpp, Line: 42)"},
      {"code past the table", nullptr, nullptr, 2, "In module File I/O \n\n Unknown error 2\n\n"},
      {"negative code", nullptr, nullptr, -1, "In module File I/O \n\n Unknown error -1\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The note survives a report, so without this a row would inherit the one set by the row
    // before.
    zn_error_file_line_text[0] = 0;
    if (c.note_file) zn_error_file_line_set(c.note_file, 42);
    capture.clear();
    zn_error_raise(id, c.code, &on, c.detail);
    ASSERT_EQ(capture.boxes().size(), 2u);
    const CapturedBox& alert = capture.boxes()[0];
    EXPECT_EQ(alert.text, c.expected);
    EXPECT_EQ(alert.caption, std::optional<std::string>("Alert"));
    EXPECT_EQ(alert.type, 0x30u | kSystemModal);
    const CapturedBox& listing = capture.boxes()[1];
    EXPECT_EQ(listing.caption, std::optional<std::string>(""));
    EXPECT_EQ(listing.type, kSystemModal);
    // Finding the text at position 0 makes this a check of the start only. The line number that
    // follows is left open, since it moves with edits to zn_error.cpp.
    EXPECT_EQ(listing.text.rfind("***** Call Stack Begin *****\nCalled from file: src/platform/zn_error.cpp on line: ", 0),
              0u);
    EXPECT_NE(listing.text.find("\nzn_error_detail\n"), std::string::npos);
    EXPECT_EQ(zn_error_detail_text[0], 0) << "the detail is emptied after the report";
    if (c.note_file) {
      // The note outlives the report until a traced entry replaces it.
      EXPECT_EQ(std::string(zn_error_file_line_text), std::string("(File: ") + c.note_file + ", Line: 42)");
      capture.clear();
      // Raised again without a detail: the text must end with the old note directly after the
      // blank line, which also shows that the old detail is gone.
      zn_error_raise(id, 0, &on);
      ASSERT_FALSE(capture.boxes().empty());
      EXPECT_TRUE(capture.boxes()[0].text.ends_with("\n\n(File: " + std::string(c.note_file) + ", Line: 42)"));
    }
  }
}

TEST_F(ErrorTest, ReportOfAnUnknownModuleNamesIt) {
  ZN_MODULE_CONFIG on{1};
  // -1 is what a refused registration returns, so a module that ignores the refusal and raises
  // with it still gets a readable report.
  zn_error_raise(-1, 3, &on, "detail");
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "In module <unknown module -1> \n\n Unknown error 3\n\ndetail");
  capture.clear();
  // An id in range but never registered has no table either, so even code 0 is reported as
  // unknown.
  zn_error_raise(57, 0, &on);
  ASSERT_FALSE(capture.boxes().empty());
  EXPECT_EQ(capture.boxes()[0].text, "In module <unknown module 57> \n\n Unknown error 0\n\n");
}

TEST_F(ErrorTest, LongReportIsCutAt511Characters) {
  int32_t id = zn_error_module_register("String", test_table, 2);
  std::string detail(600, 'd');
  zn_error_file_line_set(std::string(300, 'f').c_str(), 7);
  // The 300-character file name fills the note's buffer to its last usable byte, leaving room for
  // the terminator.
  EXPECT_EQ(strlen(zn_error_file_line_text), sizeof zn_error_file_line_text - 1);
  ZN_MODULE_CONFIG on{1};
  zn_error_raise(id, 0, &on, detail.c_str());
  ASSERT_EQ(capture.boxes().size(), 2u);
  const std::string head = "In module String \n\n first message\n\n";
  // The head takes 35 characters, so 476 of the 600 in the detail fit. The note would come after
  // the detail and is lost entirely.
  EXPECT_EQ(capture.boxes()[0].text, head + std::string(511 - head.size(), 'd'));
}

TEST_F(ErrorTest, RaiseWithTheSwitchOffOnlySetsTheCurrentError) {
  int32_t id = zn_error_module_register("Memory", test_table, 2);
  ZN_MODULE_CONFIG off{0};
  // The detail is formatted and the current error set even though nothing is shown, so a caller
  // can still report it later.
  zn_error_raisef(id, 1, &off, "block %d of %s", 3, "heap");
  EXPECT_TRUE(capture.boxes().empty());
  EXPECT_EQ(zn_error_current_module, id);
  EXPECT_EQ(zn_error_current_code, 1);
  EXPECT_STREQ(zn_error_detail_text, "block 3 of heap");
  // A null config acts like a switch that is off. The code becomes 0 here, which is why the report
  // below says "first message" and not "second message".
  zn_error_raise(id, 0, nullptr);  // a null detail keeps the last one
  EXPECT_STREQ(zn_error_detail_text, "block 3 of heap");
  // Shows the error left by the last raise, although that raise was silent.
  zn_error_detail();
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "In module Memory \n\n first message\n\nblock 3 of heap");
}

TEST_F(ErrorTest, ErrorShowsTheTextAndKeepsDetailAndNote) {
  strcpy(zn_error_detail_text, "kept");
  zn_error_file_line_set("a.cpp", 1);
  // Unlike a raise, this takes the finished text and uses neither the detail nor the note, so both
  // must come through unchanged.
  zn_error("Heap Corrupted", 0);
  ASSERT_EQ(capture.boxes().size(), 2u);
  EXPECT_EQ(capture.boxes()[0].text, "Heap Corrupted");
  EXPECT_EQ(capture.boxes()[0].caption, std::optional<std::string>("Alert"));
  EXPECT_NE(capture.boxes()[1].text.find("\nzn_error\n"), std::string::npos);
  EXPECT_STREQ(zn_error_detail_text, "kept");
  EXPECT_STREQ(zn_error_file_line_text, "(File: a.cpp, Line: 1)");
}

TEST_F(ErrorTest, InitDeletesTheWarningLogOnlyWhenReporting) {
  struct Case {
    uint32_t report;
    bool null_config;
    bool kept;
  };
  for (const Case c : {Case{1, false, false}, Case{0, false, true}, Case{0, true, true}}) {
    // Written anew for each row, so a row does not depend on whether the one before it deleted the
    // file.
    FILE* f = fopen("Warning.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("old\r\n", f);
    fclose(f);
    ZN_MODULE_CONFIG cfg{c.report};
    EXPECT_EQ(zn_error_init(c.null_config ? nullptr : &cfg), 1);
    EXPECT_EQ(folder.read("Warning.txt").has_value(), c.kept);
  }
  EXPECT_EQ(zn_error_init(&config), 1);  // a missing file is no error
  EXPECT_EQ(zn_error_deinit(), 1);
}

TEST_F(ErrorTest, InHardware3DTheReportOnlyGoesToTheLog) {
  int32_t id = zn_error_module_register("Font", test_table, 2);
  // Global state shared with other tests. It is put back right after the raise and before the
  // checks, since a failing ASSERT would leave the test early with it still set.
  zn_dsp.hardware_3d = 1;
  zn_error_raise(id, 1, &config, "font.txt");
  zn_dsp.hardware_3d = 0;
  EXPECT_TRUE(capture.boxes().empty());
  std::string log = folder.read("Warning.txt").value_or("");
  const std::string alert = "Alert: In module Font \n\n second message\n\nfont.txt\r\n";
  ASSERT_EQ(log.compare(0, alert.size(), alert), 0) << log;
  // A log entry is the caption, ": ", the text and a line end. The 30 characters compared are that
  // separator and the 28 of the opening banner.
  EXPECT_EQ(log.compare(alert.size(), 30, ": ***** Call Stack Begin *****"), 0) << "the listing's caption is empty";
  EXPECT_TRUE(log.ends_with("***** Call Stack End *****\r\n"));
}

}  // namespace

// The listing's a -> b -> c chain: outside the anonymous namespace so that they are exported and
// named, and kept from being inlined.
__attribute__((noinline)) std::string listing_probe_c() {
  std::string text = zn_misc_call_stack("probe", "probe.cpp", 7);
  // Something left to do after the call keeps it from becoming a tail call, which would drop this
  // function's frame from the walk. The two callers below need it for the same reason.
  asm volatile("");
  return text;
}
__attribute__((noinline)) std::string listing_probe_b() {
  std::string text = listing_probe_c();
  asm volatile("");
  return text;
}
__attribute__((noinline)) std::string listing_probe_a() {
  std::string text = listing_probe_b();
  asm volatile("");
  return text;
}
// A long name makes 32 frame lines overflow the listing.
__attribute__((noinline)) void listing_probe_with_a_rather_long_name_so_that_frames_overflow_the_text() {
  // Not called by the tests: OverlongListingIsCutAfterAWholeFrame only uses an address inside it.
  asm volatile("");
}
// Volatile, so the compiler cannot know the value and reason about the write through it. Address
// 16 lies in the lowest page, which Linux normally leaves unmapped, so the write raises SIGSEGV.
volatile uintptr_t unmapped_address = 16;
__attribute__((noinline)) void fault_in_named_function() { *reinterpret_cast<volatile int*>(unmapped_address) = 1; }
namespace fault_space {
// Lives in a namespace because the listing has to show the qualified name,
// fault_space::fault_with_the_allocator_held.
__attribute__((noinline)) void fault_with_the_allocator_held() {
  *reinterpret_cast<volatile int*>(unmapped_address + 8) = 2;
}
}  // namespace fault_space

namespace {

TEST_F(ErrorTest, ListingNamesTheCallersWithFileAndLine) {
  std::string text = listing_probe_a();
  EXPECT_EQ(text.rfind("***** Call Stack Begin *****\nCalled from file: probe.cpp on line: 7\nprobe\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - kStackEnd.size()), kStackEnd);
  size_t last = 0;
  for (const char* name : {"listing_probe_c", "listing_probe_b", "listing_probe_a"}) {
    SCOPED_TRACE(name);
    // Each search starts behind the previous match, so the names must come innermost first: c,
    // then b, then a. The " + " is what follows a name when an offset into the function is given.
    size_t at = text.find(std::string(": ") + name + " + ", last);
    ASSERT_NE(at, std::string::npos) << text;
    // The source position stands on the line after the frame's own, so the comparison starts just
    // past the newline.
    size_t next = text.find('\n', at) + 1;
    const std::string where = "    tests/platform/zn_error_test.cpp, Line ";
    EXPECT_EQ(text.compare(next, where.size(), where), 0) << text.substr(next, 80);
    last = next;
  }
  EXPECT_EQ(text.find("listing_probe_a("), std::string::npos) << "names carry no argument list";
}

TEST_F(ErrorTest, ListingOfFakedWalks) {
  // An address on the heap lies in no loaded module, so the listing has neither a module nor a
  // symbol for it.
  void* heap = malloc(16);
  void* code = reinterpret_cast<void*>(&listing_probe_b);
  const std::string head = "***** Call Stack Begin *****\nCalled from file: f.cpp on line: 3\nfn\n";
  struct Case {
    const char* what;
    std::vector<void*> frames;
    std::string body;  // between the head and the end banner
  };
  char heap_line[80];
  snprintf(heap_line, sizeof heap_line, "%016lX: <Unknown Module> <Unknown Symbol>\n",
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(heap)));
  // The first address of a walk is not listed. One address therefore gives an empty body, and code
  // followed by heap gives only the heap's line; an empty walk gives the error text instead.
  const Case cases[] = {
      {"no context", {}, "ERROR: Unable to retrieve stack context!\n"},
      {"one address", {code}, ""},
      {"unknown address", {code, heap}, heap_line},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os_stack_capture_fake_set(c.frames.data(), static_cast<int>(c.frames.size()));
    EXPECT_EQ(zn_misc_call_stack("fn", "f.cpp", 3), head + c.body + kStackEnd);
  }
  free(heap);
  EXPECT_TRUE(capture.boxes().empty());
}

TEST_F(ErrorTest, OverlongListingIsCutAfterAWholeFrame) {
  // One byte past the start, so that the address still falls inside the function if it is looked
  // up one byte lower, as is usual for return addresses.
  auto inside = reinterpret_cast<uintptr_t>(&listing_probe_with_a_rather_long_name_so_that_frames_overflow_the_text) + 1;
  // The first is skipped, which leaves 32 frames to list.
  std::vector<void*> frames(33, reinterpret_cast<void*>(inside));
  os_stack_capture_fake_set(frames.data(), 33);
  std::string text = zn_misc_call_stack("fn", "f.cpp", 3);
  EXPECT_LT(text.size(), static_cast<size_t>(ZN_ERROR_CALL_STACK_SIZE));
  // The lower bound shows that the cut gives up little more than the frame that did not fit.
  EXPECT_GT(text.size(), static_cast<size_t>(ZN_ERROR_CALL_STACK_SIZE) - 400);
  EXPECT_EQ(text.substr(text.size() - kStackEnd.size() - 1), "\n" + kStackEnd);
  // A single box without a caption: this complaint does not go through a raise, which would add an
  // alert caption and a listing of its own.
  ASSERT_EQ(capture.boxes().size(), 1u);
  EXPECT_EQ(capture.boxes()[0].text, "Call stack too long in zn_misc_call_stack ()");
  EXPECT_EQ(capture.boxes()[0].caption, std::nullopt);
}

TEST_F(ErrorTest, ReportWithAFakedWalkReadsNoSymbolData) {
  // An empty walk has no address to look up, so the reports below have no need of symbols.
  os_stack_capture_fake_set(nullptr, 0);
  int loads = os_stack_symbols_load_count();
  ZN_MODULE_CONFIG on{1};
  for (int i = 0; i < 3; ++i) zn_error_raise(0, 1, &on);
  // Three reports of two boxes each.
  EXPECT_EQ(capture.boxes().size(), 6u);
  EXPECT_EQ(os_stack_symbols_load_count(), loads);
  // Neither does any later listing once the data is read: it is read once for the process.
  os_stack_capture_fake_set(nullptr, -1);
  zn_misc_call_stack("fn", "f.cpp", 3);
  zn_error_init(&config);
  zn_misc_call_stack("fn", "f.cpp", 3);
  // The count was taken after SetUp had initialised the module. It must still hold after real
  // walks and another zn_error_init, so the data has to be read before this test's body starts.
  EXPECT_EQ(os_stack_symbols_load_count(), loads);
}

TEST_F(ErrorTest, HandlerIgnoresOtherSignals) {
  // Called directly as a function, so the default action of these signals, which would end the
  // process, plays no part.
  zn_error_signal_handler(SIGUSR1);
  zn_error_signal_handler(SIGTERM);
  EXPECT_TRUE(capture.boxes().empty());
}

// Each box goes to stderr with a running count: a second report would show "box 2".
int death_box_hook(const OS_BOX_RECORD& box, void*) {
  static int count = 0;
  fprintf(stderr, "box %d caption=[%s] text=[%s]\n", ++count, box.caption ? box.caption : "(null)", box.text);
  return 1;
}

using ErrorDeathTest = ErrorTest;

TEST_F(ErrorDeathTest, FaultReportsOnceThenTheSecondFaultEndsTheProcess) {
  // In this style the child runs the test program afresh up to the death statement instead of
  // going on from a bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    int signal_number;
    const char* caption;
  };
  for (const Case c : {Case{SIGSEGV, "Memory Access Violation"}, Case{SIGFPE, "Division by zero"},
                       Case{SIGILL, "Illegal operation"}}) {
    SCOPED_TRACE(c.caption);
    // The pattern is anchored at both ends, so stderr must hold exactly one box: a second report
    // would add "box 2", and outliving the second signal would add "survived". The exit status
    // must also name the signal itself, not a normal exit.
    EXPECT_EXIT(
        {
          os_box_hook_set(death_box_hook, nullptr);
          zn_error_init(&config);
          raise(c.signal_number);
          raise(c.signal_number);
          fprintf(stderr, "survived\n");
          exit(0);
        },
        ::testing::KilledBySignal(c.signal_number),
        std::string("^box 1 caption=\\[") + c.caption + "\\] text=\\[\\*\\*\\*\\*\\* Call Stack Begin.*End \\*\\*\\*\\*\\*\\]\n$");
  }
  // A real fault this time, where the listing has to name the faulting function. If the handler
  // returns, the same write runs again, so no second fault needs to be raised here.
  EXPECT_EXIT(
      {
        os_box_hook_set(death_box_hook, nullptr);
        zn_error_init(&config);
        fault_in_named_function();
        exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "box 1 caption=\\[Memory Access Violation\\].*fault_in_named_function");
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                        void (*free_hook)(const volatile void*));
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator cannot be held from another thread; its hooks stand in for the lock:
// once the fault is near, every allocation and every free waits for ever, as on a held lock.
std::atomic<bool> allocator_held{false};
void wait_while_held() {
  while (allocator_held.load()) pause();
}
void held_malloc(const volatile void*, size_t) { wait_while_held(); }
void held_free(const volatile void*) { wait_while_held(); }

// The argument is unused; it keeps the signature of the other variant, so the test can call either
// one.
void allocator_hold(int) {
  // Installed while the flag is still false, so an allocation made meanwhile passes through
  // instead of blocking.
  __sanitizer_install_malloc_and_free_hooks(held_malloc, held_free);
  allocator_held = true;
}
#else
// The C allocator's statistics are printed with its lock held: printed into a pipe that nobody
// reads, the printing thread keeps the lock for ever.
void allocator_hold(int report_fd) {
  int full[2];
  // Non-blocking at first, so that filling the pipe ends with a failed write instead of a hang.
  if (pipe2(full, O_NONBLOCK) != 0) _exit(3);
  static char block[4096];
  while (write(full[1], block, sizeof block) > 0) {
  }
  // Blocking again, so that the next writer sleeps on the full pipe instead of getting an error
  // and letting go of the lock.
  fcntl(full[1], F_SETFL, 0);
  // malloc_stats prints to stderr, so descriptor 2 must be the full pipe before the thread starts.
  dup2(full[1], 2);
  std::atomic<pid_t> holder{0};
  // Detached because it never finishes. It uses holder only before the wait below sees a value, so
  // the reference into this frame does not outlive it.
  std::thread([&holder] {
    holder = static_cast<pid_t>(syscall(SYS_gettid));
    malloc_stats();
  }).detach();
  // Held once the thread sits in its write: its system call number is the first word of its state.
  while (holder.load() == 0) sched_yield();
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(holder.load()));
  for (;;) {
    char text[16] = {};
    int fd = open(path, O_RDONLY);
    if (fd >= 0) {
      ssize_t n = read(fd, text, sizeof text - 1);
      close(fd);
      // Write is system call 1 on x86-64, so a blocked writer's line starts with "1 ". The space
      // keeps out 10 to 19, and a thread that is not blocked reads "running" and is tried again.
      if (n > 2 && text[0] == '1' && text[1] == ' ') break;
    }
    sched_yield();
  }
  // Only now that the thread is stuck may stderr go back to the test's pipe. Earlier, the
  // statistics would have gone there and the lock been released; without it, the fault report
  // would block on the full pipe.
  dup2(report_fd, 2);
}
#endif

// When ended is false, the child was killed at the deadline or never started, and in the second
// case report holds the reason.
struct ChildEnd {
  bool ended;
  int status;
  std::string report;  // what it wrote to stderr
};

// Runs body in a forked child given 30 seconds, then killed: a hang fails the test instead of the run.
template <class Body>
ChildEnd child_run(Body body) {
  int out[2];
  if (pipe(out) != 0) return {false, 0, "no pipe"};
  pid_t child = fork();
  if (child < 0) return {false, 0, "no fork"};
  if (child == 0) {
    close(out[0]);
    // The body also receives the descriptor itself, so that it can restore stderr after
    // redirecting it.
    dup2(out[1], 2);
    body(out[1]);
    // Leaves without the exit handlers copied from the parent. A body that returns gives status 0,
    // which the callers' check for a signal rejects.
    _exit(0);
  }
  close(out[1]);
  ChildEnd end{false, 0, ""};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    // Waits at most 100 ms at a time, so the exit and the deadline are still looked at while the
    // child is silent. Reading as it goes also keeps the child from blocking on a full pipe.
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) end.report.append(buffer, static_cast<size_t>(n));
    }
    if (waitpid(child, &end.status, WNOHANG) == child) {
      end.ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  if (!end.ended) {
    kill(child, SIGKILL);
    // Collects the killed child so that no zombie stays behind; ended remains false.
    waitpid(child, &end.status, 0);
  }
  close(out[0]);
  return end;
}

// A fault while the allocator cannot be had still gives its report and ends the process.
TEST_F(ErrorTest, FaultWhileTheAllocatorIsHeldStillReportsAndEnds) {
  ChildEnd end = child_run([this](int report_fd) {
    // Removes the hook inherited from the fixture's BoxCapture, so the box is written as a line on
    // stderr, where the parent can read it.
    os_box_hook_set(nullptr, nullptr);
    zn_error_init(&config);
    // Comes last before the fault: from here on an allocation would wait for ever, so the handler
    // has to build its report without one.
    allocator_hold(report_fd);
    fault_space::fault_with_the_allocator_held();
  });
  ASSERT_TRUE(end.ended) << "the fault handler hung; it wrote:\n" << end.report;
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSEGV) << end.report;
  EXPECT_NE(end.report.find("lorvane: box caption=\"Memory Access Violation\" type=0x1000 text=\"***** Call Stack Begin"),
            std::string::npos)
      << end.report;
  EXPECT_NE(end.report.find(": fault_space::fault_with_the_allocator_held"), std::string::npos) << end.report;
  EXPECT_NE(end.report.find("***** Call Stack End *****\" -> 1\n"), std::string::npos) << end.report;
}

// Not unattended, the box comes from a fresh copy of the program. Without a display that copy can
// show none and writes the box's line instead: its own, typed as an error box (0x0010).
TEST_F(ErrorTest, AttendedFaultBoxComesFromAFreshCopyOfTheProgram) {
  ChildEnd end = child_run([this](int) {
    // These changes happen in the forked child and leave the environment of the test run as it
    // was.
    unsetenv("LORVANE_UNATTENDED");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    os_box_hook_set(nullptr, nullptr);
    zn_error_init(&config);
    fault_in_named_function();
  });
  ASSERT_TRUE(end.ended) << end.report;
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSEGV) << end.report;
  const std::string line = "lorvane: box caption=\"Memory Access Violation\" type=0x0010 text=\"***** Call Stack Begin";
  size_t at = end.report.find(line);
  ASSERT_NE(at, std::string::npos) << end.report;
  EXPECT_NE(end.report.find(": fault_in_named_function", at), std::string::npos) << end.report;
  // Searching from one character past the first match finds only a further box, such as one from
  // the faulting process itself.
  EXPECT_EQ(end.report.find("lorvane: box", at + 1), std::string::npos) << "one box only:\n" << end.report;
}

}  // namespace
