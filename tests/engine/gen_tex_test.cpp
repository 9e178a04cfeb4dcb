// The texture manager before OpenGL is set up: every call that would reach GL refuses and says so.
#include "gen_tex.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "box_capture.h"
#include "gen_gl.h"
#include "gen_info.h"
#include "io_fixture.h"
#include "zn_bit.h"

namespace {

TEST(TexturesWithoutGl, EveryCallThatWouldReachGlRefusesAndSaysSo) {
  TempFolder folder;
  BoxCapture boxes;
  IoLibrary library(0);
  ASSERT_FALSE(gen_gl_is_inited());
  gen_tex_init();
  ZN_BITMAP bitmap{};
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string text;
  };
  // The start value differs from the -1 checked below, so that check proves the refused call
  // really handed back a result.
  GEN_TEX_NUMBER created = 7;
  const Case cases[] = {
      {"create", [&] { created = gen_tex_create(); }, "gen_tex_create: open gl is not inited"},
      {"modify", [&] { gen_tex_modify(0, &bitmap, nullptr); }, "gen_tex_modify: open gl is not inited"},
      {"free", [] { gen_tex_free(0); }, "gen_tex_free: open gl is not inited"},
      {"bind", [] { gen_tex_bind("caller.cpp", 3, 0x0DE1, 0); }, "gen_tex_bind: open gl is not inited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log keeps growing over the cases, so its length before the call marks where this call's
    // own text begins. A log that does not exist yet counts as empty.
    const std::string before = folder.read("error.txt").value_or("");
    c.call();
    const std::string raised = folder.read("error.txt").value_or("").substr(before.size());
    EXPECT_NE(raised.find(c.text), std::string::npos) << raised;
    EXPECT_EQ(raised.find("out of range"), std::string::npos) << "the refusal comes before the number is looked at";
  }
  EXPECT_EQ(created, -1) << "a refused create names no texture";
  EXPECT_EQ(gen_tex_count(), 0) << "and takes no record";
  // The message buffer lives in the library's heap, so it is given back here, while library is
  // still alive; the destructor runs only at the end of the scope.
  gen_info_deinit();
}

}  // namespace
