/*
 * Turns a typed value's bytes into text in two ways. renderValue fills a fixed buffer, while
 * appendValueText grows a string and picks the form: number or date, plain text, quoted text or
 * hexadecimal. Both take widths and signs from the number type table and read numbers through
 * readNumber, but they choose the table row differently, so they can differ on a TIME of 8 bytes.
 */
#include "codec/ValueText.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/Encoding.h"
#include "codec/Utf8.h"
#include "codec/ValueTypes.h"

namespace sorv::codec {

void renderValue(type_code type, const void* data, int64_t size, char* text) {
  // The fallback goes in first, so that each path that finds nothing to render can just return.
  strcpy(text, "...");
  if (data == nullptr || size < 0) {
    size = 0;
  }
  if (isStringType(type)) {
    // At most 255 bytes are taken, which leaves the last place of the buffer for the NUL.
    size_t limit = size_t(size < int64_t(kValueTextSize - 1) ? size : int64_t(kValueTextSize - 1));
    size_t length = data != nullptr ? strnlen(static_cast<const char*>(data), limit) : 0;
    memcpy(text, data != nullptr ? data : "", length);
    text[length] = '\0';
    return;
  }
  // Nothing past the value is read: a number whose value is shorter than its width is "...".
  const NumberType* number = numberType(type);
  // A null value has size 0 here and so stops at the width test. TIME gets its 4-byte row from
  // numberType, so of an 8-byte TIME only the first four bytes are read.
  if (number == nullptr || number->kind == NumberKind::kFloat || size < int64_t(number->width)) {
    return;
  }
  uint64_t value = readNumber(*number, data);
  if (type == B_TIME_TYPE) {
    time_t when = time_t(int64_t(value));
    struct tm local;
    if (localtime_r(&when, &local) != nullptr) {
      snprintf(text, kValueTextSize, "%02d/%02d/%02d, %02d:%02d:%02d", local.tm_year + 1900,
               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
  } else if (number->isSigned) {
    snprintf(text, kValueTextSize, "%" PRId64, int64_t(value));
  } else {
    snprintf(text, kValueTextSize, "%" PRIu64, value);
  }
}

bool isPrintable(std::string_view bytes) {
  for (;;) {
    bytes.remove_prefix(printableAsciiLength(bytes));
    if (bytes.empty()) {
      return true;
    }
    size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
      return false;
    }
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    // Tab, newline and carriage return are controls to controlLength but pass here; NUL and the
    // bidirectional controls do not.
    if (controlLength(bytes) > 0 && first != '\t' && first != '\n' && first != '\r') {
      return false;
    }
    bytes.remove_prefix(length);
  }
}

void appendQuoted(std::string* out, std::string_view bytes) {
  out->push_back('"');
  while (!bytes.empty()) {
    // Each byte of a control character, C1 ones included, is written as an octal escape.
    size_t control = controlLength(bytes);
    // Tried before the control branch, because newline, tab and carriage return are controls too
    // and would otherwise come out in octal.
    if (appendCommonEscape(out, bytes[0])) {
      bytes.remove_prefix(1);
      continue;
    }
    if (control == 0) {
      // A character of several bytes is passed whole, so that its later bytes are not taken
      // for stray ones.
      size_t length = characterLength(bytes);
      out->append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    }
    // U+0085, the bytes c2 85, becomes \302\205.
    for (size_t i = 0; i < control; ++i) {
      appendOctalEscape(out, static_cast<unsigned char>(bytes[i]));
    }
    bytes.remove_prefix(control);
  }
  out->push_back('"');
}

void appendHexValue(std::string* out, std::string_view bytes) {
  out->append("0x");
  appendHex(out, bytes);
}

namespace {

template <typename Float>
void appendFloat(std::string* out, Float number) {
  // Handled before to_chars so that a NaN's sign does not show.
  if (std::isnan(number)) {
    out->append("nan");
    return;
  }
  if (std::isinf(number)) {
    out->append(number < 0 ? "-inf" : "inf");
    return;
  }
  char text[32];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
  out->append(text, end.ptr);
}

// The local date and time, for the years that four digits write.
void appendLocalTime(std::string* out, int64_t seconds) {
  time_t when = time_t(seconds);
  struct tm local;
  char text[64];
  // The first test catches a time_t too narrow for the count. tm_year counts from 1900, so -1900
  // is year 0 and 8099 is year 9999.
  if (int64_t(when) == seconds && localtime_r(&when, &local) != nullptr && local.tm_year >= -1900 &&
      local.tm_year <= 9999 - 1900) {
    snprintf(text, sizeof text, "%04d/%02d/%02d, %02d:%02d:%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  } else {
    snprintf(text, sizeof text, "%" PRId64, seconds);
  }
  out->append(text);
}

}  // namespace

// The row is chosen by type and size together, so a TIME of 8 bytes is read whole; a size that the
// type does not have appends nothing.
void appendNumberText(std::string* out, type_code type, std::string_view bytes) {
  const NumberType* number = numberTypeOfSize(type, bytes.size());
  if (number == nullptr) {
    return;
  }
  uint64_t value = readNumber(*number, bytes.data());
  char text[24];
  if (number->kind == NumberKind::kTime) {
    appendLocalTime(out, int64_t(value));
    return;
  }
  if (number->kind == NumberKind::kFloat) {
    if (number->width == 4) {
      float single;
      // Narrowed by value before the copy, so that the float's bits are the right ones in either
      // byte order.
      uint32_t bits = uint32_t(value);
      memcpy(&single, &bits, 4);
      appendFloat(out, single);
    } else {
      double twice;
      memcpy(&twice, &value, 8);
      appendFloat(out, twice);
    }
    return;
  }
  // The longest results, such as -9223372036854775808, have 20 characters and fit. to_chars writes
  // no NUL, hence the append up to its end pointer.
  std::to_chars_result end = number->isSigned
                                 ? std::to_chars(text, text + sizeof text, int64_t(value))
                                 : std::to_chars(text, text + sizeof text, value);
  out->append(text, end.ptr);
}

size_t valueTextSizeHint(type_code type, size_t size) {
  if (isNumberSize(type, size)) {
    return 32;
  }
  return isStringType(type) ? size : 2 + 2 * size;
}

// A number type with a size it does not have falls through to the byte forms: an INT32 of the
// three bytes 01 02 03 gives 0x010203. An empty value of a type that is neither number nor string
// gives a pair of quotes.
void appendValueText(std::string* out, type_code type, std::string_view bytes) {
  if (isNumberSize(type, bytes.size())) {
    appendNumberText(out, type, bytes);
    return;
  }
  if (isStringType(type)) {
    std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (!hasControl(text)) {
      out->append(text);
    } else {
      appendQuoted(out, text);
    }
    return;
  }
  if (isPrintable(bytes)) {
    appendQuoted(out, bytes);
  } else {
    appendHexValue(out, bytes);
  }
}

}  // namespace sorv::codec
