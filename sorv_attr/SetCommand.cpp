// set: one value, read by its type from the command line or a file, written to each path.

#include <string_view>

#include "attrfile/AttrFile.h"
#include "attribute/TypeNames.h"
#include "codec/AttrNames.h"
#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueTypes.h"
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
};

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether the type reads a value as a number, a truth value or a time.
bool hasOwnReading(type_code type) {
  return codec::numberType(type) != nullptr;
}

// Whether the text is in the double quotes that get and list -l show a printable value in.
bool isQuoted(std::string_view text) {
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Whether the type has no text form: one that the system has no name for.
bool hasNoTextForm(type_code type) {
  return !codec::isStringType(type) && sorv::lookupType(type) == nullptr;
}

// The bytes to store for a value in its text; false after a usage error.
bool valueFromText(type_code type, const std::string& text, const SetOptions& options,
                   std::string* bytes) {
  std::string problem;
  std::string typeText = codec::typeCodeText(type);
  if (options.text && !codec::isStringType(type)) {
    bytes->assign(text);
    return true;
  }
  // A type that the system has no name for has no text form either: only bytes written out
  // in full, or the quoted text that get shows a printable value in, so that no bare text is
  // stored where a number or other binary value belongs.
  if (hasNoTextForm(type) && !startsWith(text, "0x") && !startsWith(text, "0X") &&
      !startsWith(text, "0s") && !startsWith(text, "0S") && !isQuoted(text)) {
    usageError("set", "invalid " + typeText + " value '" + text + "': " + typeText +
                          " has no text form: give 0x and hex digits, 0s and base64, "
                          "\"quoted text\", --value-file, or --text for the text's bytes");
    return false;
  }
  if (!codec::parseValue(type, text, bytes, &problem)) {
    usageError("set", "invalid " + typeText + " value '" + text + "': " + problem);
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
  std::string content;
  std::string error;
  if (!readWholeFile(options.valueFile, &content, &error)) {
    reportPathError(options.valueFile, error.c_str());
    *status = kExitFailure;
    return false;
  }
  // A file for a type without a text form holds the value's bytes.
  if (!options.raw && (options.text || !hasNoTextForm(type))) {
    // A text file's last line ends with a newline that is no part of the value.
    if (!content.empty() && content.back() == '\n') {
      content.pop_back();
    }
    return valueFromText(type, content, options, bytes);
  }
  size_t width = codec::numberWidth(type);
  if (width != 0 && content.size() != width) {
    usageError("set", "a " + codec::typeCodeText(type) + " value is " + std::to_string(width) +
                          " bytes, not the " + std::to_string(content.size()) + " of '" +
                          options.valueFile + "'");
    return false;
  }
  *bytes = std::move(content);
  return true;
}

// Writes the value to one path; false when it failed, which is reported.
bool setOne(const std::string& name, type_code type, const std::string& bytes,
            const std::string& path, const SetOptions& options) {
  AttrFile file(path.c_str(), true);
  if (reportUnopened(path, file.status)) {
    return false;
  }
  status_t written = file.WriteAttr(name.c_str(), type, bytes.data(), bytes.size(), options.create);
  if (written != B_OK) {
    reportAttrError(path, name, attrStatusText(written));
    return false;
  }
  return true;
}

}  // namespace

int setCommand(int argc, char** argv) {
  enum { kCreate, kText, kValueFile, kEncoding };
  Arguments args;
  if (int done = readCommandLine({{'\0', "create", false},
                                  {'\0', "text", false},
                                  {'\0', "value-file", true},
                                  {'e', "encoding", true}},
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
  if (!codec::parseTypeCode(typeText, &type)) {
    return usageError("set", "invalid TYPE '" + typeText +
                                 "': a four-character code or 0x and 1 to 8 hex digits");
  }
  bool typed;
  std::string kernelName = codec::kernelNameFor(name, &typed);
  if (!typed && type != B_RAW_TYPE) {
    return usageError("set", "'" + name +
                                 "' has a namespace, so it is a kernel attribute and takes only "
                                 "the type RAWT");
  }
  if (options.text && hasOwnReading(type)) {
    return usageError("set", "--text is for types without a reading of their own, not " +
                                 codec::typeCodeText(type));
  }
  std::string bytes;
  int status;
  if (!readValue(type, fromFile ? nullptr : &args.operands[2], options, &bytes, &status)) {
    return status;
  }
  // A raw value of four bytes or more under user.beos.N would be read as the typed attribute N.
  std::string_view typedName = codec::typedNameOf(kernelName);
  if (!typed && !typedName.empty() && bytes.size() >= codec::kTypeHeaderSize) {
    return usageError("set", "'" + name + "' with " + std::to_string(bytes.size()) +
                                 " bytes would be the typed attribute '" + std::string(typedName) +
                                 "': set that name with its type");
  }
  bool failed = false;
  for (size_t i = fromFile ? 2 : 3; i < args.operands.size(); ++i) {
    failed = !setOne(name, type, bytes, args.operands[i], options) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace sorv::attrtool
