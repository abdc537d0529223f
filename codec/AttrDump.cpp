#include "codec/AttrDump.h"

#include <algorithm>
#include <cstring>

#include "codec/Encoding.h"
#include "codec/Utf8.h"

namespace sorv::codec {
namespace {

constexpr std::string_view kFilePrefix = "# file: ";

// getfattr's escapes of paths and names: a backslash and the bytes of special in octal, every
// other byte as it is; for a terminal also the bytes of control characters, which the format
// reads back as the same bytes.
void appendEscaped(std::string* out, std::string_view text, std::string_view special,
                   bool forTerminal) {
  while (!text.empty()) {
    size_t control = forTerminal ? controlLength(text) : 0;
    for (size_t i = 0; i < control; ++i) {
      appendOctalEscape(out, static_cast<unsigned char>(text[i]));
    }
    if (control > 0) {
      text.remove_prefix(control);
      continue;
    }
    char c = text[0];
    text.remove_prefix(1);
    if (c == '\\' || special.find(c) != std::string_view::npos) {
      appendOctalEscape(out, static_cast<unsigned char>(c));
    } else {
      out->push_back(c);
    }
  }
}

bool isOctal(char c) {
  return c >= '0' && c <= '7';
}

// A backslash and exactly three octal digits is a byte; any other backslash stays.
void unescapeInto(std::string_view text, std::string* bytes) {
  // Most paths and names have no backslash: they are the bytes themselves.
  if (memchr(text.data(), '\\', text.size()) == nullptr) {
    bytes->assign(text);
    return;
  }
  bytes->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] <= '3' && isOctal(text[i + 1]) &&
        isOctal(text[i + 2]) && isOctal(text[i + 3])) {
      bytes->push_back(
          char(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
      i += 3;
    } else {
      bytes->push_back(text[i]);
    }
  }
}

void appendText(std::string* out, std::string_view value, bool forTerminal) {
  out->push_back('"');
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (size_t control = forTerminal && c != '\0' ? controlLength(value.substr(i)) : 0;
        control > 0) {
      for (size_t k = 0; k < control; ++k) {
        appendOctalEscape(out, static_cast<unsigned char>(value[i + k]));
      }
      i += control - 1;
    } else if (c == '\0') {
      if (i + 1 < value.size()) {
        out->append("\\000");
      }
    } else if (c == '\n' || c == '\r') {
      appendOctalEscape(out, static_cast<unsigned char>(c));
    } else if (c == '\\' || c == '"') {
      out->push_back('\\');
      out->push_back(c);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// The text between double quotes: \ and one to three octal digits is a byte, \\ and \" the
// character; any other backslash stays.
void readQuoted(std::string_view text, std::string* bytes) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes->push_back(text[i]);
      continue;
    }
    char next = text[i + 1];
    if (next == '\\' || next == '"') {
      bytes->push_back(next);
      ++i;
    } else if (isOctal(next)) {
      int value = 0;
      size_t end = i + 1;
      while (end < text.size() && end < i + 4 && isOctal(text[end])) {
        value = value * 8 + (text[end++] - '0');
      }
      bytes->push_back(char(value));
      i = end - 1;
    } else {
      bytes->push_back('\\');
    }
  }
}

bool readHex(std::string_view digits, std::string* bytes) {
  // Digits alone, as getfattr writes them, are read where they lie; blanks are only looked for
  // where something else is among them.
  if (decodeHex(digits, bytes)) {
    return true;
  }
  std::string packed;
  for (char c : digits) {
    if (c != ' ' && c != '\t') {
      packed.push_back(c);
    }
  }
  return decodeHex(packed, bytes);
}

bool readValue(std::string_view text, std::string* bytes, const char** problem) {
  std::string_view head = text.substr(0, 2);
  if (head == "0x" || head == "0X") {
    if (!readHex(text.substr(2), bytes)) {
      *problem = "0x takes an even number of hexadecimal digits";
      return false;
    }
  } else if (head == "0s" || head == "0S") {
    if (!decodeBase64(text.substr(2), bytes)) {
      *problem = "0s takes base64 with its padding";
      return false;
    }
  } else if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    readQuoted(text.substr(1, text.size() - 2), bytes);
  } else {
    bytes->assign(text);
  }
  return true;
}

}  // namespace

std::string_view dumpedPath(std::string_view path, bool keepAbsolute) {
  if (path.substr(0, 2) == "./") {
    path.remove_prefix(std::min(path.find_first_not_of('/', 1), path.size()));
    if (path.empty()) {
      return ".";
    }
  }
  if (!keepAbsolute) {
    // The root alone stays: an empty path would be no path.
    while (path.size() > 1 && path[0] == '/') {
      path.remove_prefix(1);
    }
  }
  return path;
}

void appendDumpFile(std::string* out, std::string_view path, char end, bool forTerminal) {
  out->append(kFilePrefix);
  appendEscaped(out, path, "\n\r", forTerminal);
  out->push_back(end);
}

void appendDumpAttribute(std::string* out, std::string_view kernelName, std::string_view value,
                         DumpEncoding encoding, bool forTerminal) {
  // A name that begins with '#' (only FUSE can list one without a namespace) would be read back
  // as a comment.
  if (!kernelName.empty() && kernelName[0] == '#') {
    appendOctalEscape(out, '#');
    kernelName.remove_prefix(1);
  }
  appendEscaped(out, kernelName, "=\n\r", forTerminal);
  out->push_back('=');
  if (encoding == DumpEncoding::kHex) {
    out->append("0x");
    appendHex(out, value);
  } else if (encoding == DumpEncoding::kBase64) {
    out->append("0s");
    appendBase64(out, value);
  } else {
    appendText(out, value, forTerminal);
  }
  out->push_back('\n');
}

namespace {

constexpr const char* kPathTooLong = "a path of more than 4095 bytes: File name too long";
static_assert(kMaxPathLength == 4095, "kPathTooLong names the bound");
static_assert(kMaxDumpLineLength == 263168, "parseCutDumpLine names the bound");

void clear(DumpLine* parsed) {
  parsed->path.clear();
  parsed->name.clear();
  parsed->value.clear();
  parsed->problem = nullptr;
}

// Makes the line one of the kind that is refused, for the reason given, with no path or name.
void refuse(DumpLine* parsed, DumpLine::Kind kind, const char* problem) {
  clear(parsed);
  parsed->kind = kind;
  parsed->problem = problem;
}

}  // namespace

bool isFileLine(std::string_view line) {
  return line.substr(0, kFilePrefix.size()) == kFilePrefix;
}

void parseDumpLine(std::string_view line, DumpLine* parsed) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  clear(parsed);
  if (line.empty()) {
    parsed->kind = DumpLine::kBlank;
    return;
  }
  if (isFileLine(line)) {
    unescapeInto(line.substr(kFilePrefix.size()), &parsed->path);
    parsed->kind = DumpLine::kFile;
    if (parsed->path.empty()) {
      refuse(parsed, DumpLine::kInvalidFile, "no path after '# file: '");
    } else if (parsed->path.find('\0') != std::string::npos) {
      // The kernel would take the path only up to the NUL, and leave out what follows it.
      refuse(parsed, DumpLine::kInvalidFile, "a path with a NUL byte, which no file has");
    } else if (parsed->path.size() > kMaxPathLength) {
      refuse(parsed, DumpLine::kInvalidFile, kPathTooLong);
    }
    return;
  }
  if (line[0] == '#') {
    parsed->kind = DumpLine::kComment;
    return;
  }
  size_t equals = line.find('=');
  unescapeInto(line.substr(0, equals), &parsed->name);
  if (parsed->name.empty()) {
    refuse(parsed, DumpLine::kInvalid, "no attribute name before '='");
    return;
  }
  if (parsed->name.find('\0') != std::string::npos) {
    // As for a path: the kernel would write another name.
    refuse(parsed, DumpLine::kInvalid, "a name with a NUL byte, which no attribute has");
    return;
  }
  if (equals != std::string_view::npos &&
      !readValue(line.substr(equals + 1), &parsed->value, &parsed->problem)) {
    parsed->kind = DumpLine::kInvalid;
    return;
  }
  parsed->kind = DumpLine::kAttribute;
}

void parseCutDumpLine(std::string_view start, DumpLine* parsed) {
  clear(parsed);
  if (isFileLine(start)) {
    refuse(parsed, DumpLine::kInvalidFile, kPathTooLong);
  } else if (!start.empty() && start[0] == '#') {
    parsed->kind = DumpLine::kComment;
  } else {
    refuse(parsed, DumpLine::kInvalid,
           "a line of more than 263168 bytes, longer than any name and value: "
           "Argument list too long");
  }
}

bool DumpLineReader::next(std::string_view* bytes, std::string_view* line, bool* cut) {
  if (fGiven) {
    fKept.clear();
    fBegun = false;
    fCut = false;
    fGiven = false;
  }
  if (bytes->empty()) {
    return false;
  }
  const char* start = bytes->data();
  size_t left = bytes->size();
  const void* newline = memchr(start, '\n', left);
  size_t length = newline != nullptr ? size_t(static_cast<const char*>(newline) - start) : left;
  // Only the line itself is searched for a NUL, so that every byte is looked at once.
  if (const void* nul = memchr(start, '\0', length); nul != nullptr) {
    length = size_t(static_cast<const char*>(nul) - start);
    newline = nul;
  }
  std::string_view piece(start, length);
  if (newline == nullptr) {
    keep(piece);
    bytes->remove_prefix(left);
    return false;
  }
  bytes->remove_prefix(length + 1);
  if (!fBegun) {
    // The line lies whole in the bytes: given from them, without a copy.
    *cut = piece.size() > fBound;
    *line = piece.substr(0, fBound);
    return true;
  }
  keep(piece);
  fGiven = true;
  *line = fKept;
  *cut = fCut;
  return true;
}

bool DumpLineReader::finish(std::string_view* line, bool* cut) {
  if (fGiven || !fBegun) {
    return false;
  }
  fGiven = true;
  *line = fKept;
  *cut = fCut;
  return true;
}

void DumpLineReader::keep(std::string_view piece) {
  fBegun = true;
  size_t room = fBound - fKept.size();
  if (piece.size() > room) {
    fCut = true;
    piece = piece.substr(0, room);
  }
  fKept.append(piece);
}

}  // namespace sorv::codec
