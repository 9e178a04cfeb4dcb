/*
 * Checks the process-wide services: memory figures, the reported system version, start-up
 * arguments, exit and debug output. Memory parsing runs on fixed texts first and then on the real
 * machine. The faked version and the start-up state are shared by the whole process, so the tests
 * that set them undo them before they end. The exit test runs in a child process, since it ends
 * the process it calls from.
 */
#include "os_sys.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "os_const_mm.h"
#include "os_const_win.h"
#include "os_timer.h"

namespace {

TEST(OsSys, MeminfoIsReadAndClampedTo31Bits) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t total;
    uint32_t avail;
  };
  // The figures are in kB and come back in bytes, capped at 0x7FFFFFFF. 2097152 kB is exactly 2^31
  // bytes, one too many, while 2097151 kB gives 0x7FFFFC00 and passes unchanged. The free figure
  // counts only where the available one is absent.
  const Case cases[] = {
      {"MemTotal:        1024 kB\nMemFree:    100 kB\nMemAvailable:     512 kB\n", true, 1048576, 524288},
      {"MemTotal:  16318412 kB\nMemFree:  1000 kB\nMemAvailable:  8000000 kB\n", true, 0x7FFFFFFF, 0x7FFFFFFF},
      {"MemTotal:  2097152 kB\nMemAvailable:  2097151 kB\n", true, 0x7FFFFFFF, 0x7FFFFC00},
      {"MemTotal:  4096 kB\nMemFree:  1024 kB\n", true, 4194304, 1048576},  // old kernels: no MemAvailable
      {"Cached: 12 kB\n", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OS_MEMORYSTATUS m{};
    ASSERT_EQ(os_sys_meminfo_parse(c.text, &m), c.ok);
    // After a refused text the fields mean nothing, so they are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(m.total_phys, c.total);
    EXPECT_EQ(m.avail_phys, c.avail);
  }
  OS_MEMORYSTATUS real{};
  ASSERT_TRUE(os_sys_memory_status(&real));
  EXPECT_GT(real.total_phys, 0u);
  EXPECT_LE(real.total_phys, 0x7FFFFFFFu);
  EXPECT_LE(real.avail_phys, 0x7FFFFFFFu);
}

TEST(OsSys, VersionAnswersNt5UntilFaked) {
  OS_OSVERSION v{};
  ASSERT_TRUE(os_sys_version_get(&v));
  EXPECT_EQ(v.platform_id, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.major, 5u);
  OS_DX_PROBE p{};
  ASSERT_TRUE(os_sys_dx_probe(&p));
  EXPECT_TRUE(p.ddraw_loadable && p.surface3);

  OS_OSVERSION fake{4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS};
  // Only the first flag is set; the surface3 answer must therefore change from true to false.
  OS_DX_PROBE probe{};
  probe.ddraw_loadable = true;
  os_sys_version_fake_set(&fake, &probe);
  ASSERT_TRUE(os_sys_version_get(&v));
  EXPECT_EQ(v.build, 1998u);
  ASSERT_TRUE(os_sys_dx_probe(&p));
  EXPECT_TRUE(p.ddraw_loadable);
  EXPECT_FALSE(p.surface3);
  // Null for both brings the standard answers back for the tests that follow.
  os_sys_version_fake_set(nullptr, nullptr);
  ASSERT_TRUE(os_sys_version_get(&v));
  EXPECT_EQ(v.major, 5u);
}

TEST(OsSys, CommandLineJoinsTheArguments) {
  char a0[] = "lorvane", a1[] = "-window", a2[] = "two words";
  char* argv[] = {a0, a1, a2};
  // The program name in argv[0] is left out of the joined line, and an argument with a space is
  // joined without quotes.
  ASSERT_TRUE(os_sys_init(3, argv, OS_INIT_HEADLESS));
  EXPECT_EQ(os_sys_command_line(), "-window two words");
  EXPECT_NE(os_sys_instance(), nullptr);
  EXPECT_EQ(os_sys_flags(), OS_INIT_HEADLESS);
  os_sys_shutdown();
}

void idle_tick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

TEST(OsSysDeathTest, ProcessExitFlushesAndEndsWithItsCodeWhileATimerRuns) {
  // Makes the child start the test program afresh instead of going on from a bare fork, which
  // would carry over only the forking thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        os_timer_start(1, 1, idle_tick, 0, TIME_PERIODIC);
        fputs("unflushed line", stderr);
        os_process_exit(7);
      },
      ::testing::ExitedWithCode(7), "unflushed line");
}

TEST(OsSys, DebugOutputGoesToStderrWithOneLineEnd) {
  ::testing::internal::CaptureStderr();
  // The message that brings its own line end and the one without must both come out with a single
  // newline.
  os_sys_debug_output("Couldn't QI DDraw2\r\n");
  os_sys_debug_output("plain");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "lorvane: debug: Couldn't QI DDraw2\nlorvane: debug: plain\n");
}

}  // namespace
