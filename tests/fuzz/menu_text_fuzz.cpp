// Any bytes as a text-menu file: the menu loads or is refused, and a menu that loads has its lines
// and options where its counts say, survives every action and a drawing, and is freed without
// leaving a block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_platform.h"
#include "zn_bit.h"
#include "zn_font.h"
#include "zn_menu.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

ZN_FONT font{};
ZN_BITMAP screen{};
ZN_MENU_CONFIG menu_config{};

// Rewrites a variable text with all the room it has, as a caller may.
void refresh(ZN_MENU_LINE* line) {
  if (!line || line->current_option < 0 || line->current_option >= line->option_count) return;
  ZN_MENU_TEXT* text = line->options[line->current_option];
  if (!text) return;
  std::memset(text->text, 'A', static_cast<size_t>(text->length));
  text->text[text->length] = '\0';
}

void notify(int32_t, int32_t, ZN_MENU_LINE*) {}

void check(const ZN_MENU& menu) {
  require(menu.line_count >= 0 && (menu.line_count == 0 || menu.lines != nullptr));
  require(menu.current_line >= -1 && menu.current_line < menu.line_count);
  require(menu.default_line >= -1 && menu.default_line < menu.line_count);
  for (int32_t i = 0; i < menu.line_count; ++i) {
    const ZN_MENU_LINE* line = menu.lines[i];
    if (!line) continue;
    require(line->option_count >= 0 && (line->option_count == 0 || line->options != nullptr));
    for (int32_t k = 0; k < line->option_count; ++k) {
      const ZN_MENU_TEXT* text = line->options[k];
      if (text) require(text->length >= 0 && std::strlen(text->text) <= static_cast<size_t>(text->length));
    }
  }
}

bool bring_up() {
  static ZN_MODULE_CONFIG quiet{0};
  fuzz_platform_up();
  fuzz_reports_quiet();
  zn_font_init(&quiet);
  fuzz_picture_write("a.pcx");
  const char face[] = "[Font Properties]\nName=F\nWidth=4\nHeight=4\nNumFiles=1\n[File001]\nName=a.pcx\nType=1\n"
                      "NumLines=2\nLine001=ABCD\nLine002=abcd\n";
  fuzz_file_write("f.fnt", reinterpret_cast<const uint8_t*>(face), sizeof face - 1);
  if (!zn_font_load(&font, "f.fnt", 0)) std::abort();
  ZN_RECT size = {0, 0, 160, 120};
  if (!zn_bit_alloc(&screen, &size, ZN_BIT_BPP8)) std::abort();
  menu_config.screen_width = 160;
  menu_config.screen_height = 120;
  menu_config.screen = &screen;
  zn_menu_init(&menu_config);
  // The string files' cache and the copies' line buffer stay once used: made before the counts.
  const char warm[] = "[M]\nNumLines=1\nPosition=0,0,50,50\nType_01=1\nLine_01=ab\nFont_01=1\nAlign_01=1\n";
  fuzz_file_write("m.txt", reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
  ZN_MENU menu;
  if (zn_menu_load(&menu, "m.txt", "M", refresh, notify, &font, 0) == 1) {
    zn_menu_activate(&menu, 1);
    zn_menu_draw(&menu, &font, &screen, nullptr, ZN_MENU_DRAW_FRAME | ZN_MENU_DRAW_TRANSLUCENT);
    zn_menu_free(&menu);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool up = bring_up();
  (void)up;
  if (!fuzz_file_write("m.txt", data, size)) return 0;
  const int32_t blocks = zn_mem_count_get();
  ZN_MENU menu;
  const uint32_t flags = size ? data[size - 1] & 1 : 0;  // laid out by width or by height
  if (zn_menu_load(&menu, "m.txt", "M", refresh, notify, &font, flags) == 1) {
    check(menu);
    zn_menu_activate(&menu, 1);
    for (int32_t action : {ZN_MENU_NEXT, ZN_MENU_NEXT, ZN_MENU_PREVIOUS, ZN_MENU_SELECT, ZN_MENU_CUSTOM_1,
                           ZN_MENU_CUSTOM_2, ZN_MENU_TIMEOUT, ZN_MENU_ESCAPE}) {
      zn_menu_action(&menu, action);
      check(menu);
    }
    zn_menu_activate(&menu, 1);
    zn_menu_draw(&menu, &font, &screen, nullptr, ZN_MENU_DRAW_FRAME | ZN_MENU_DRAW_MARKER_LEFT);
    zn_menu_free(&menu);
  }
  if (zn_mem_count_get() != blocks) std::abort();  // a block left behind
  fuzz_input_done();
  return 0;
}
