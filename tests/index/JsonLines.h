#pragma once

// Reads a line that holds one JSON string: its bytes, with \uDC80 to \uDCFF standing for the
// bytes 0x80 to 0xFF that are no part of UTF-8, as Python's surrogateescape writes them.

#include <cstdint>
#include <cstdlib>
#include <string>

inline void appendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    // Shifts bind tighter than |, so U+00E9 gives 0xc0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    out->push_back(char(0xc0 | cp >> 6));
    out->push_back(char(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xe0 | cp >> 12));
    out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
    out->push_back(char(0x80 | (cp & 0x3f)));
  } else {
    out->push_back(char(0xf0 | cp >> 18));
    out->push_back(char(0x80 | (cp >> 12 & 0x3f)));
    out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
    out->push_back(char(0x80 | (cp & 0x3f)));
  }
}

inline bool readJsonString(const std::string& line, std::string* text) {
  text->clear();
  size_t at = line.find('"');
  if (at == std::string::npos) {
    return false;
  }
  ++at;
  while (at < line.size() && line[at] != '"') {
    char c = line[at++];
    if (c != '\\') {
      text->push_back(c);
      continue;
    }
    if (at >= line.size()) {
      return false;
    }
    char escape = line[at++];
    switch (escape) {
      case 'n':
        text->push_back('\n');
        break;
      case 't':
        text->push_back('\t');
        break;
      case 'r':
        text->push_back('\r');
        break;
      case 'b':
        text->push_back('\b');
        break;
      case 'f':
        text->push_back('\f');
        break;
      case 'u': {
        if (at + 4 > line.size()) {
          return false;
        }
        uint32_t cp = uint32_t(strtoul(line.substr(at, 4).c_str(), nullptr, 16));
        at += 4;
        if (cp >= 0xdc80 && cp <= 0xdcff) {
          text->push_back(char(cp - 0xdc00));
        } else if (cp >= 0xd800 && cp <= 0xdbff && at + 6 <= line.size() && line[at] == '\\') {
          uint32_t low = uint32_t(strtoul(line.substr(at + 2, 4).c_str(), nullptr, 16));
          at += 6;
          appendUtf8(text, 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00));
        } else {
          appendUtf8(text, cp);
        }
        break;
      }
      default:
        text->push_back(escape);
        break;
    }
  }
  // The loop also stops at the end of the line, so only a closing quote counts as success; what
  // follows it is ignored.
  return at < line.size();
}
