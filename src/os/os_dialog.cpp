// Dialogs: an in-memory window for the procedure, shown to the user as a message box.
#include "os_dialog.h"

#include <string>
#include <vector>

#include "impl_window.h"
#include "os_box.h"
#include "os_const_win.h"
#include "os_display.h"
#include "os_res.h"
#include "os_window.h"

namespace {

// Lives on the stack of os_dialog_run; g_dialogs holds only a pointer to it, which must be taken
// out before that call returns.
struct Dialog {
  OS_HWND hwnd = nullptr;
  OS_DLGPROC proc = nullptr;
  const OS_DLG_TEMPLATE* tmpl = nullptr;
  // Runs parallel to tmpl->items by index, so text changes leave the shared template untouched.
  std::vector<std::string> texts;
  bool ended = false;
  intptr_t result = 0;
};

std::vector<Dialog*> g_dialogs;
constexpr const char* kDialogClass = "#32770";

Dialog* find(OS_HWND h) {
  for (Dialog* d : g_dialogs)
    if (d->hwnd == h) return d;
  return nullptr;
}

// A non-zero answer from the procedure means handled and becomes 1. Messages sent while the window
// is being created find no Dialog yet and get the default handling.
OS_LRESULT dialog_class_proc(OS_HWND h, uint32_t msg, OS_WPARAM wp, OS_LPARAM lp) {
  Dialog* d = find(h);
  if (d && d->proc && d->proc(h, msg, wp, lp)) return 1;
  return os_window_def_proc(h, msg, wp, lp);
}

}  // namespace

namespace osw {
int dialog_creating = 0;  // the next window is a dialog: no SDL window
}

intptr_t os_dialog_run(OS_HINSTANCE instance, const char* name, OS_HWND owner, OS_DLGPROC proc, OS_LPARAM init) {
  const OS_DLG_TEMPLATE* t = os_res_dialog_find(instance, name);
  if (!t || !proc) return -1;
  OS_WNDCLASS c{0, dialog_class_proc, instance, nullptr, nullptr, 0, nullptr, kDialogClass};
  os_window_class_register(&c);  // once; later calls find it registered
  // Template sizes are in dialog units, a quarter of a 6-pixel width and an eighth of a 13-pixel
  // height: 200 by 100 units become 300 by 162 pixels.
  int w = t->cx * 6 / 4, h = t->cy * 13 / 8;
  OS_RECT wa;
  os_display_work_area_get(&wa);
  int x = wa.left + ((wa.right - wa.left) - w) / 2, y = wa.top + ((wa.bottom - wa.top) - h) / 2;
  Dialog d;
  d.tmpl = t;
  for (int i = 0; i < t->item_count; i++) d.texts.push_back(t->items[i].text ? t->items[i].text : "");
  osw::dialog_creating = 1;
  d.hwnd = os_window_create(0, kDialogClass, "", t->style, x, y, w, h, owner, nullptr, instance, nullptr);
  osw::dialog_creating = 0;
  if (!d.hwnd) return -1;
  // The dialog must be findable before WM_INITDIALOG, so that the procedure can set item texts or
  // end the dialog from there.
  g_dialogs.push_back(&d);
  d.proc = proc;
  os_msg_send(d.hwnd, WM_INITDIALOG, 0, init);
  int32_t default_id = IDOK;
  for (int i = 0; i < t->item_count; i++)
    if (t->items[i].kind == OS_DLG_BUTTON && t->items[i].default_button) default_id = t->items[i].id;
  // A procedure that never ends its dialog must not hold an unattended run for ever.
  for (int round = 0; round < 1000 && !d.ended && os_window_is(d.hwnd); round++) {
    // Rebuilt each round, since the procedure may have changed an item's text in answer to the
    // last command.
    std::string text;
    for (int i = 0; i < t->item_count; i++)
      if (t->items[i].kind == OS_DLG_STATIC && !d.texts[static_cast<size_t>(i)].empty())
        text += (text.empty() ? "" : "\n") + d.texts[static_cast<size_t>(i)];
    osw::Window* win = osw::get(d.hwnd);
    std::string caption = win ? win->title : "";
    int answer = os_box_show_record(OS_BOX_RECORD{owner, caption.c_str(), text.c_str(), MB_OK, t->name});
    int32_t id = answer == IDOK ? default_id : IDCANCEL;
    os_msg_send(d.hwnd, WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(id), 0), 0);
  }
  // Still -1 if the rounds ran out or the window vanished without os_dialog_end.
  intptr_t result = d.ended ? d.result : -1;
  for (auto it = g_dialogs.begin(); it != g_dialogs.end(); ++it)
    if (*it == &d) {
      g_dialogs.erase(it);
      break;
    }
  // Destroyed after leaving the list, so messages sent by the destruction no longer reach the
  // procedure.
  os_window_destroy(d.hwnd);
  return result;
}

bool os_dialog_item_text_set(OS_HWND dlg, int id, const char* text) {
  Dialog* d = find(dlg);
  if (!d) return false;
  for (int i = 0; i < d->tmpl->item_count; i++)
    if (d->tmpl->items[i].id == id) {
      d->texts[static_cast<size_t>(i)] = text ? text : "";
      return true;
    }
  return false;
}

// Only marks the end; the loop in os_dialog_run sees it once the current message returns, then
// destroys the window.
bool os_dialog_end(OS_HWND dlg, intptr_t result) {
  Dialog* d = find(dlg);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  return true;
}
