// set: one value, read by its type from the command line or a file, written to each path.

#include <string_view>

#include "attribute/TypeNames.h"
#include "codec/TypeCode.h"
#include "codec/ValueTypes.h"
#include "codec/WriteCheck.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/ValueInput.h"

namespace sorv::attrtool {
namespace {

struct SetOptions {
  bool create = false;
  /// --text: VALUE is the bytes of its text.
  bool text = false;
  /// --value-file: where VALUE comes from; empty for the command line.
  std::string valueFile;
  /// -e raw: the file holds the value's bytes.
  bool raw = false;
  /// -L: a symbolic link given as a path is followed.
  sorv::links links = sorv::links::own;
};

// Whether the type reads a value as a number, a truth value or a time.
bool hasOwnReading(type_code type) {
  return codec::numberType(type) != nullptr;
}

// The bytes to store for a value in its text; false after a usage error.
bool valueFromText(type_code type, const std::string& text, const SetOptions& options,
                   std::string* bytes) {
  codec::TextReading reading = options.text               ? codec::TextReading::kAsText
                               : !sorv::hasTextForm(type) ? codec::TextReading::kBytesOnly
                                                          : codec::TextReading::kByType;
  std::string problem;
  // The command line has two more ways to give a value without a text form.
  if (codec::parseWrittenValue(type, text, reading, bytes, &problem,
                               "--value-file, or --text for the text's bytes") !=
      codec::WriteRefusal::kNone) {
    usageError("set", problem);
    return false;
  }
  return true;
}

// The bytes to store, from the command line or the value file; false after a usage error or
// a file that cannot be read, which give the exit status in status.
bool readValue(type_code type, const std::string* operand, const SetOptions& options,
               std::string* bytes, int* status) {
  *status = kExitUsage;
  if (operand != nullptr) {
    return valueFromText(type, *operand, options, bytes);
  }
  // A file for a type without a text form holds the value's bytes.
  bool textLine = !options.raw && (options.text || sorv::hasTextForm(type));
  std::string content;
  std::string error;
  if (!readValueFile(options.valueFile, textLine, &content, &error)) {
    reportPathError(options.valueFile, error.c_str());
    *status = kExitFailure;
    return false;
  }
  if (textLine) {
    // A text file's last line ends with a newline that is no part of the value.
    if (!content.empty() && content.back() == '\n') {
      content.pop_back();
    }
    return valueFromText(type, content, options, bytes);
  }
  size_t width = codec::numberWidth(type);
  if (width != 0 && !codec::isNumberSize(type, content.size())) {
    std::string sizes = type == B_TIME_TYPE ? "4 or 8" : std::to_string(width);
    usageError("set", "a " + codec::typeCodeText(type) + " value is " + sizes + " bytes, not the " +
                          std::to_string(content.size()) + " of '" + options.valueFile + "'");
    return false;
  }
  *bytes = std::move(content);
  return true;
}

// Writes the value to one path; false when it failed, which is reported.
bool setOne(const std::string& name, const sorv::value& written, const std::string& path,
            const SetOptions& options) {
  sorv::result<sorv::file> file = sorv::file::open(path, options.links);
  if (!file) {
    reportPathError(path, file.error());
    return false;
  }
  if (std::error_code error = file->set(
          name, written, options.create ? sorv::existing::refuse : sorv::existing::replace)) {
    reportAttrError(path, name, error, file->is_symlink());
    return false;
  }
  return true;
}

}  // namespace

int setCommand(int argc, char** argv) {
  enum { kCreate, kText, kValueFile, kEncoding, kDereference };
  Arguments args;
  if (int done = readCommandLine({{'\0', "create", false},
                                  {'\0', "text", false},
                                  {'\0', "value-file", true},
                                  {'e', "encoding", true},
                                  {'L', "dereference", false}},
                                 argc, argv, &args);
      done >= 0) {
    return done;
  }
  SetOptions options;
  bool fromFile = false;
  for (const GivenOption& option : args.options) {
    if (option.spec == kCreate) {
      options.create = true;
    } else if (option.spec == kText) {
      options.text = true;
    } else if (option.spec == kDereference) {
      options.links = sorv::links::follow;
    } else if (option.spec == kValueFile) {
      options.valueFile = option.value;
      fromFile = true;
    } else if (option.value == "raw" || option.value == "text") {
      options.raw = option.value == "raw";
    } else {
      return usageError("set", "-e takes text or raw, not '" + option.value + "'");
    }
  }
  if (options.raw && !fromFile) {
    return usageError("set", "-e raw reads the bytes of --value-file FILE");
  }
  const char* operands = fromFile ? "NAME TYPE PATH..." : "NAME TYPE VALUE PATH...";
  size_t least = fromFile ? 3 : 4;
  if (args.operands.size() < least) {
    return usageError("set", std::string("missing operands: ") + operands);
  }
  const std::string& name = args.operands[0];
  const std::string& typeText = args.operands[1];
  if (!checkName("set", name)) {
    return kExitUsage;
  }
  type_code type;
  if (!sorv::parseTypeName(typeText.data(), typeText.size(), &type)) {
    return usageError("set", "invalid TYPE '" + typeText + "': a name (" + sorv::typeNameList() +
                                 "), a four-character code or 0x and 1 to 8 hex digits");
  }
  codec::Write write;
  std::string problem;
  if (codec::checkWriteName(name, type, &write, &problem) != codec::WriteRefusal::kNone) {
    return usageError("set", problem);
  }
  if (options.text && hasOwnReading(type)) {
    return usageError("set", "--text is for types without a reading of their own, not " +
                                 codec::typeCodeText(type));
  }
  int status;
  if (!readValue(type, fromFile ? nullptr : &args.operands[2], options, &write.bytes, &status)) {
    return status;
  }
  sorv::value written(type, std::move(write.bytes));
  bool failed = false;
  for (size_t i = fromFile ? 2 : 3; i < args.operands.size(); ++i) {
    failed = !setOne(name, written, args.operands[i], options) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace sorv::attrtool
