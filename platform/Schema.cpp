/*
 * Turns schema text into parallel fields of a message. parseSchema cuts the text into lines and
 * hands each declaration to parseLine, which checks its parts with isName and parseTypeCode before
 * it adds anything. A malformed line thus adds nothing to the message, and only a failed add ends
 * the parse early.
 */
#include "platform/Schema.h"

#include <string>

#include "platform/Message.h"

namespace platform {
namespace {

bool parseTypeCode(std::string_view text, type_code* type) {
  // The prefix wins over the four-character form: 0x41 is the number 65, not four characters.
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    std::string_view digits = text.substr(2);
    if (digits.size() > 8) {
      return false;
    }
    type_code value = 0;
    for (char c : digits) {
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      value = (value << 4) | type_code(digit);
    }
    *type = value;
    return true;
  }
  if (text.size() != 4) {
    return false;
  }
  type_code value = 0;
  for (char c : text) {
    if (c < 0x20 || c > 0x7e) {
      return false;
    }
    // The first character ends up highest: CSTR gives 0x43535452.
    value = (value << 8) | type_code(uint8_t(c));
  }
  *type = value;
  return true;
}

bool isName(std::string_view text) {
  // Strictly less leaves room for the ending NUL that parseLine writes; a NUL inside would cut the
  // text short.
  return !text.empty() && text.size() < B_ATTR_NAME_LENGTH &&
         text.find('\0') == std::string_view::npos;
}

status_t parseLine(std::string_view line, BMessage* schema) {
  size_t firstTab = line.find('\t');
  if (firstTab == std::string_view::npos) {
    return B_OK;
  }
  std::string_view name = line.substr(0, firstTab);
  std::string_view rest = line.substr(firstTab + 1);
  // Without a second tab this is npos, and substr then takes the whole rest as the type.
  size_t secondTab = rest.find('\t');
  std::string_view typeText = rest.substr(0, secondTab);
  std::string_view publicName;
  if (secondTab != std::string_view::npos) {
    publicName = rest.substr(secondTab + 1);
    if (publicName.find('\t') != std::string_view::npos) {
      return B_OK;
    }
  }
  type_code type;
  if (!isName(name) || !parseTypeCode(typeText, &type)) {
    return B_OK;
  }
  if (publicName.empty()) {
    publicName = name;
  } else if (!isName(publicName)) {
    return B_OK;
  }
  // The names are at most 255 bytes, so they are made into texts on the stack.
  char text[B_ATTR_NAME_LENGTH];
  name.copy(text, name.size());
  text[name.size()] = '\0';
  status_t status = schema->AddString("attr:name", text);
  // One add to each of the three fields per line keeps them at the same index.
  if (status == B_OK) {
    status = schema->AddInt32("attr:type", int32_t(type));
  }
  publicName.copy(text, publicName.size());
  text[publicName.size()] = '\0';
  if (status == B_OK) {
    status = schema->AddString("attr:public_name", text);
  }
  return status;
}

}  // namespace

status_t parseSchema(std::string_view text, BMessage* schema) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the test, npos + 1 would wrap to 0 and give the same text again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (status_t status = parseLine(line, schema); status != B_OK) {
      return status;
    }
  }
  return B_OK;
}

}  // namespace platform
