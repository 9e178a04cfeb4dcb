// Texts from the data files that carry one printf conversion: checked before they reach snprintf.
#include <cstdio>
#include <cstring>

#include "kq_app.h"

namespace {

// True when the format holds "%%" and at most one conversion, and that conversion is one of kinds
// (flags, a width and a precision allowed; no '*', no length modifier, no "%n").
bool format_safe(const char* format, const char* kinds) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    if (!*p || !std::strchr(kinds, *p)) return false;
    if (++conversions > 1) return false;
  }
  return true;
}

void literal(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

void kq_format_one_text(char* out, size_t size, const char* format, const char* value) {
  if (!out || size == 0) return;
  if (!format) format = "";
  if (!format_safe(format, "s"))
    literal(out, size, format);
  else
    std::snprintf(out, size, format, value ? value : "");
}

void kq_format_one_number(char* out, size_t size, const char* format, int32_t value) {
  if (!out || size == 0) return;
  if (!format) format = "";
  if (!format_safe(format, "diuxX"))
    literal(out, size, format);
  else
    std::snprintf(out, size, format, value);
}
