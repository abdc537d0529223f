// get and set: one value out as text, hexadecimal or base64; one value in, read by its type.

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "attribute/ShownText.h"
#include "codec/Encoding.h"
#include "codec/TypeCode.h"
#include "codec/ValueText.h"
#include "codec/ValueTypes.h"
#include "codec/WriteCheck.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

enum class Encoding { kText, kHex, kBase64 };

// Prints one value; false when no memory was left to render it.
bool printValue(const std::string* path, const Attribute& record, size_t length,
                Encoding encoding) try {
  // A record without data is shown as an empty value, whatever length came with it.
  std::string_view bytes(static_cast<const char*>(record.data),
                         record.data != nullptr ? length : 0);
  // The line is built in full before anything is written, so running out of memory on the way
  // prints no part of it.
  std::string line;
  if (path != nullptr) {
    line.append(sorv::ShownText(path->c_str()).c_str());
    line.push_back('\t');
  }
  if (encoding == Encoding::kHex) {
    codec::appendHexValue(&line, bytes);
  } else if (encoding == Encoding::kBase64) {
    // The prefix marks the digits as base64.
    line.append("0s");
    codec::appendBase64(&line, bytes);
  } else if (path == nullptr && codec::isStringType(record.type)) {
    // The value of one path alone is the text itself, as set takes it back; a terminal shows
    // its control characters as '?'.
    std::string text(bytes.substr(0, bytes.find('\0')));
    // The text ends at its first NUL: the four bytes "abc" and NUL print as abc. Without a NUL,
    // find gives npos and substr keeps all the bytes.
    line.append(sorv::ShownText(text.c_str()).c_str());
  } else {
    codec::appendValueText(&line, record.type, bytes);
  }
  line.push_back('\n');
  // Written by its length, so a NUL within the line would not cut it short.
  fwrite(line.data(), 1, line.size(), stdout);
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

}  // namespace

// The last operand is NAME and all before it are paths, so "a b NAME" reads NAME from a and from
// b. A path that fails is reported and the next one is still tried; one failure is enough for
// kExitFailure at the end.
int getCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({{'e', "encoding", true}}, argc, argv, &args); done >= 0) {
    return done;
  }
  Encoding encoding = Encoding::kText;
  for (const GivenOption& option : args.options) {
    // Each -e is checked, and the last one decides.
    if (option.value == "text") {
      encoding = Encoding::kText;
    } else if (option.value == "hex") {
      encoding = Encoding::kHex;
    } else if (option.value == "base64") {
      encoding = Encoding::kBase64;
    } else {
      return usageError("get", "-e takes text, hex or base64, not '" + option.value + "'");
    }
  }
  if (args.operands.size() < 2) {
    return usageError("get", args.operands.empty() ? "missing PATH and NAME" : "missing NAME");
  }
  const std::string& name = args.operands.back();
  if (name.empty()) {
    return usageError("get", "NAME is empty");
  }
  size_t paths = args.operands.size() - 1;
  bool failed = false;
  for (size_t i = 0; i < paths; ++i) {
    const std::string& path = args.operands[i];
    AttrFile file(path.c_str(), true);
    if (reportUnusable(path, file.status, file.knowsAttr)) {
      failed = true;
      continue;
    }
    Attribute* record = nullptr;
    int32_t read = file.FetchAttr(name.c_str(), &record);
    // A null record means failure, and read then holds the status; otherwise read is the length of
    // the value.
    if (record == nullptr) {
      reportAttrError(path, name, attrStatusText(read));
      failed = true;
      continue;
    }
    // The path is printed before the value only when there are several, so a single value comes
    // out alone.
    if (!printValue(paths > 1 ? &path : nullptr, *record, size_t(read), encoding)) {
      reportAttrError(path, name, platform::strerror(B_NO_MEMORY));
      failed = true;
    }
    // The record belongs to this loop. It is freed after a failed print too, since printValue
    // returns false for lack of memory instead of throwing.
    delete record;
  }
  return failed ? kExitFailure : kExitSuccess;
}

int setCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({{'\0', "create", false}}, argc, argv, &args); done >= 0) {
    return done;
  }
  // --create is the one option declared above, so the presence of an option means it was given.
  bool create = !args.options.empty();
  if (args.operands.size() != 4) {
    return usageError("set", args.operands.size() < 4 ? "missing operands: PATH NAME TYPE VALUE"
                                                      : "too many operands: PATH NAME TYPE VALUE");
  }
  const std::string& path = args.operands[0];
  const std::string& name = args.operands[1];
  const std::string& typeText = args.operands[2];
  const std::string& valueText = args.operands[3];
  if (name.empty()) {
    return usageError("set", "NAME is empty");
  }
  type_code type;
  if (!codec::parseTypeCode(typeText, &type)) {
    return usageError("set", "invalid TYPE '" + typeText +
                                 "': a four-character code or 0x and 1 to 8 hex digits");
  }
  codec::Write write;
  std::string problem;
  // The name, type and value are checked and turned into bytes before the file is opened, so a
  // mistake in them ends as a usage error with the file untouched.
  if (codec::prepareWrite(name, type, valueText, &write, &problem) != codec::WriteRefusal::kNone) {
    return usageError("set", problem);
  }
  AttrFile file(path.c_str(), true);
  if (reportUnusable(path, file.status, file.knowsAttr)) {
    return kExitFailure;
  }
  // The bytes are passed with their size and may therefore contain NULs. create goes along with
  // the write, so no separate look for an existing attribute is made here.
  status_t written =
      file.WriteAttr(name.c_str(), type, write.bytes.data(), write.bytes.size(), create);
  if (written != B_OK) {
    reportAttrError(path, name, attrStatusText(written));
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace sorv::attrtool
