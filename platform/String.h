#pragma once

#include <cstdint>
#include <string>

#include "platform/Export.h"

/// A text that starts empty.
class SORV_EXPORT BString {
 public:
  BString() = default;
  explicit BString(const char* text) : fText(text ? text : "") {}

  BString& operator=(const char* text) {
    fText = text ? text : "";
    return *this;
  }

  /// The text, "" when empty; valid until the string changes.
  const char* String() const { return fText.c_str(); }
  int32_t Length() const { return static_cast<int32_t>(fText.size()); }

 private:
  std::string fText;
};
