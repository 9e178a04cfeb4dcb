// Dialogs from the compiled-in templates, shown as message boxes.
#pragma once

#include <cstdint>

#include "os_types.h"

typedef intptr_t (*OS_DLGPROC)(OS_HWND, uint32_t, OS_WPARAM, OS_LPARAM);

// Runs the dialog until its procedure calls os_dialog_end; -1 when there is no such template.
intptr_t os_dialog_run(OS_HINSTANCE, const char* name, OS_HWND owner, OS_DLGPROC proc, OS_LPARAM init);
bool os_dialog_item_text_set(OS_HWND dlg, int id, const char* text);
bool os_dialog_end(OS_HWND dlg, intptr_t result);
