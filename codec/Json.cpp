#include "codec/Json.h"

#include <cstdio>

#include "codec/Encoding.h"
#include "codec/Utf8.h"

namespace sorv::codec {
namespace {

void appendEscape(std::string* out, unsigned int code) {
  char escape[8];
  snprintf(escape, sizeof escape, "\\u%04x", code);
  out->append(escape);
}

// The code point of a valid sequence of two or three bytes.
unsigned int codePoint(std::string_view sequence) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(sequence[i]) & 0x3fu; };
  if (sequence.size() == 2) {
    return (static_cast<unsigned char>(sequence[0]) & 0x1fu) << 6 | byte(1);
  }
  return (static_cast<unsigned char>(sequence[0]) & 0x0fu) << 12 | byte(1) << 6 | byte(2);
}

}  // namespace

void appendJsonString(std::string* out, std::string_view bytes) {
  out->push_back('"');
  while (!bytes.empty()) {
    size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
      out->append("\xef\xbf\xbd");  // U+FFFD
      bytes.remove_prefix(1);
      continue;
    }
    if (length > 1) {
      // U+0080 to U+009F and the bidirectional controls are control characters: escaped like
      // the others, so that a line shown on a terminal is never reordered.
      if (controlLength(bytes) == length) {
        appendEscape(out, codePoint(bytes.substr(0, length)));
      } else {
        out->append(bytes.substr(0, length));
      }
      bytes.remove_prefix(length);
      continue;
    }
    char c = bytes[0];
    bytes.remove_prefix(1);
    if (appendCommonEscape(out, c)) {
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      appendEscape(out, static_cast<unsigned char>(c));
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

void appendJsonTextField(std::string* out, std::string_view key, std::string_view bytes) {
  out->push_back('"');
  out->append(key);
  out->append("\":");
  appendJsonString(out, bytes);
  if (!isUtf8(bytes)) {
    out->append(",\"");
    out->append(key);
    out->append("_bytes\":\"");
    appendBase64(out, bytes);
    out->push_back('"');
  }
}

}  // namespace sorv::codec
