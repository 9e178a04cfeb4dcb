// Layout and navigation of the menus, shared by the loop and the renderer (inside src/os only).
#pragma once

#include <cstdint>
#include <vector>

#include "os_types.h"

namespace osw {

struct MenuRow {
  OS_RECT rect;
  bool separator;
};

struct MenuLevel {
  OS_HMENU menu;
  int highlight;  // -1: none
  OS_RECT rect;
  std::vector<MenuRow> rows;
};

struct MenuView {
  OS_HMENU bar = nullptr;
  int bar_highlight = -1;
  std::vector<OS_RECT> bar_items;
  std::vector<MenuLevel> popups;  // popups[0] hangs from the bar
};

enum class MenuOutcome { running, chosen, cancelled };

// Pure navigation over a menu tree in a window of the given size.
class MenuNav {
 public:
  MenuNav(OS_HMENU bar, int win_w, int win_h);
  void open_bar_item(int pos);     // highlights it and opens its popup
  void highlight_bar(int pos);     // highlights only
  void key(uint8_t dik, bool shift);
  void mnemonic(uint32_t ch);
  void motion(int x, int y);
  void press(int x, int y);
  void release(int x, int y);
  void cancel() { outcome_ = MenuOutcome::cancelled; }
  MenuOutcome outcome() const { return outcome_; }
  uintptr_t chosen() const { return chosen_; }
  const MenuView& view() const { return view_; }
  // Popups opened since the last call, with their position in the parent (for WM_INITMENUPOPUP).
  std::vector<std::pair<OS_HMENU, int>> take_opened();
  int bar_item_at(int x, int y) const;

 private:
  void close_from(size_t level);
  bool open_sub(size_t level, int row);
  void act_row(size_t level, int row, bool by_key);
  void move(int dir);
  bool row_at(int x, int y, size_t* level, int* row) const;
  MenuLevel layout_popup(OS_HMENU m, int x, int y, const OS_RECT* parent_row, const OS_RECT* parent) const;

  MenuView view_;
  int w_, h_;
  MenuOutcome outcome_ = MenuOutcome::running;
  uintptr_t chosen_ = 0;
  std::vector<std::pair<OS_HMENU, int>> opened_;
};

std::vector<OS_RECT> layout_bar(OS_HMENU bar);
// Label without the accelerator text and the mnemonic marks; the accelerator; the mnemonic (lower case, 0: none).
void label_split(const std::string& text, std::string* label, std::string* accel, uint32_t* mnemonic);

}  // namespace osw
