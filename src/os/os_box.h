// Message boxes: the MessageBoxA of the layer. Any thread may show one; a test hook or the
// unattended mode (LORVANE_UNATTENDED=1) answers without blocking.
#pragma once

#include <cstdint>

#include "os_types.h"

struct OS_BOX_RECORD {
  OS_HWND owner;
  const char* caption;  // null: the default caption
  const char* text;
  uint32_t type;
  const char* dialog;  // the dialog template name for dialogs shown as boxes, else null
};

// Blocks until the box is answered; IDOK and so on.
int os_box_show(OS_HWND owner, const char* text, const char* caption, uint32_t type);
// The same for a whole record (dialogs shown as boxes carry their template name).
int os_box_show_record(const OS_BOX_RECORD& box);
// The hook answers every box instead of the screen while it is set; null removes it.
void os_box_hook_set(int (*hook)(const OS_BOX_RECORD& box, void* user), void* user);
bool os_box_unattended();
// The answer the box's default button gives.
int os_box_default_answer(uint32_t type);
// Writes the unattended line of a box to stderr and returns the default answer.
int os_box_report_line(const OS_BOX_RECORD& box);
// For a fault handler: takes no lock and allocates nothing. The hook answers as always; unattended,
// the box's line goes to stderr. Else a fresh copy of the program shows the box (this process
// cannot make one without allocating) and the call returns once it is answered; when that copy
// cannot be started, the line goes to stderr. The default answer is returned.
int os_box_show_from_fault(const char* text, const char* caption, uint32_t type);
// The window service tells the boxes which SDL window stands behind an owner handle.
void os_box_parent_resolver_set(void* (*resolver)(OS_HWND owner));
