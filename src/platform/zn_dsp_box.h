// The library's message box: every box of the system goes through here, and in hardware 3D mode
// the text only goes to "Warning.txt".
#pragma once

#include <cstdint>

// The box result (IDOK ...), or 1 when no box is shown. A null caption gives the default caption.
int32_t zn_dsp_message_box(const char* text, const char* caption, uint32_t type);
// The caller's source file and line go before the text ("File %s, line %d\n%s").
int32_t zn_dsp_message_box_traced(const char* file, int32_t line, const char* text, const char* caption,
                                  uint32_t type);
