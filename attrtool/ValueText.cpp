#include "attrtool/ValueText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attribute/Attribute.h"
#include "attrtool/Encoding.h"
#include "platform/Terminal.h"

namespace attrtool {
namespace {

// The length of the character at the start: its UTF-8 length when valid, else 1.
size_t characterLength(std::string_view text) {
  size_t length = utf8SequenceLength(text);
  return length > 0 ? length : 1;
}

// Whether the text holds a control character, C1 ones and stray bytes 0x80 to 0x9f included.
bool hasControl(std::string_view text) {
  for (; !text.empty(); text.remove_prefix(characterLength(text))) {
    if (platform::controlLength(text) > 0) {
      return true;
    }
  }
  return false;
}

// Renders through the library's record, which takes a block of its own from malloc().
bool appendRendered(std::string* out, type_code type, std::string_view bytes) {
  void* block = malloc(bytes.size() + 1);
  if (block == nullptr) {
    return false;
  }
  memcpy(block, bytes.data(), bytes.size());
  Attribute record("", type, int64_t(bytes.size()), block);
  char* text = record.getString();
  if (text == nullptr) {
    return false;
  }
  out->append(text);
  free(text);
  return true;
}

}  // namespace

size_t numberWidth(type_code type) {
  switch (type) {
    case makeTypeCode('B', 'O', 'O', 'L'):
    case makeTypeCode('B', 'Y', 'T', 'E'):
    case makeTypeCode('U', 'B', 'Y', 'T'):
      return 1;
    case makeTypeCode('S', 'H', 'R', 'T'):
    case makeTypeCode('U', 'S', 'H', 'T'):
      return 2;
    case makeTypeCode('L', 'O', 'N', 'G'):
    case makeTypeCode('U', 'L', 'N', 'G'):
    case makeTypeCode('T', 'I', 'M', 'E'):
      return 4;
    case makeTypeCode('L', 'L', 'N', 'G'):
    case makeTypeCode('U', 'L', 'L', 'G'):
      return 8;
    default:
      return 0;
  }
}

bool isStringType(type_code type) {
  return type == makeTypeCode('C', 'S', 'T', 'R') || type == makeTypeCode('M', 'I', 'M', 'E') ||
         type == makeTypeCode('M', 'I', 'M', 'S');
}

bool isPrintable(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
      return false;
    }
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (platform::controlLength(bytes) > 0 && first != '\t' && first != '\n' && first != '\r') {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

void appendQuoted(std::string* out, std::string_view bytes) {
  out->push_back('"');
  while (!bytes.empty()) {
    // Each byte of a control character, C1 ones included, is written as an octal escape.
    size_t control = platform::controlLength(bytes);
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
    for (size_t i = 0; i < control; ++i) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\%03o", unsigned(static_cast<unsigned char>(bytes[i])));
      out->append(escape);
    }
    bytes.remove_prefix(control);
  }
  out->push_back('"');
}

void appendHexValue(std::string* out, std::string_view bytes) {
  out->append("0x");
  appendHex(out, bytes);
}

bool appendValueText(std::string* out, type_code type, std::string_view bytes) {
  size_t width = numberWidth(type);
  if (width != 0 && bytes.size() == width) {
    return appendRendered(out, type, bytes);
  }
  if (isStringType(type)) {
    std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (!hasControl(text)) {
      out->append(text);
    } else {
      appendQuoted(out, text);
    }
    return true;
  }
  if (isPrintable(bytes)) {
    appendQuoted(out, bytes);
  } else {
    appendHexValue(out, bytes);
  }
  return true;
}

}  // namespace attrtool
