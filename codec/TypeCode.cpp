/*
 * Turns type codes into text and back, with the first character in the highest byte: "ABCD" is
 * 0x41424344.
 */
#include "codec/TypeCode.h"

#include <cstdio>

#include "codec/Encoding.h"

namespace sorv::codec {
namespace {

bool isPrintableAscii(char c) {
  // Bytes from 0x80 up fail whether char is signed or not.
  return c >= 0x20 && c <= 0x7e;
}

}  // namespace

bool parseTypeCode(std::string_view text, type_code* type) {
  // Tested before the four-character form, so "0x41" is the number 0x41; a bare "0x" fails the
  // length test below.
  if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    std::string_view digits = text.substr(2);
    // Eight digits fill the 32 bits; a ninth would shift the first out.
    if (digits.size() > 8) {
      return false;
    }
    type_code value = 0;
    for (char c : digits) {
      int digit = hexDigitValue(c);
      if (digit < 0) {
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
    if (!isPrintableAscii(c)) {
      return false;
    }
    value = (value << 8) | type_code(uint8_t(c));
  }
  *type = value;
  return true;
}

std::string typeCodeText(type_code type) {
  char code[4] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
  // One unprintable byte sends the whole code to hexadecimal, as 0x41424300 does.
  bool printable = true;
  for (char c : code) {
    printable = printable && isPrintableAscii(c);
  }
  if (printable) {
    return std::string(code, sizeof code);
  }
  char text[16];
  snprintf(text, sizeof text, "0x%08x", unsigned(type));
  return text;
}

}  // namespace sorv::codec
