// Letter case of ASCII text: only A-Z and a-z change, whatever the locale. File, archive-entry and
// resource names, GL strings and string-file texts are compared and changed this way.
#pragma once

#include <cstddef>
#include <string_view>

template <typename C>
constexpr C os_ascii_upper(C c) {
  return c >= 'a' && c <= 'z' ? static_cast<C>(c - ('a' - 'A')) : c;
}

template <typename C>
constexpr C os_ascii_lower(C c) {
  return c >= 'A' && c <= 'Z' ? static_cast<C>(c + ('a' - 'A')) : c;
}

inline void os_ascii_upper_in_place(char* text) {
  for (; *text != 0; ++text) *text = os_ascii_upper(*text);
}

inline void os_ascii_lower_in_place(char* text) {
  for (; *text != 0; ++text) *text = os_ascii_lower(*text);
}

inline bool os_ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (os_ascii_lower(a[i]) != os_ascii_lower(b[i])) return false;
  return true;
}
