// set: one value, read by its type from the command line or a file, written to each path.

#include <string_view>

#include "attribute/TypeNames.h"
#include "codec/TypeCode.h"
#include "codec/ValueTypes.h"
#include "codec/WriteCheck.h"
#include "platform/Storage.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/PathSource.h"
#include "sorv_attr/PathWork.h"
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

// Writes the value to one path; false when it failed, which is told to messages as
// tellPathError does.
bool setOne(const std::string& name, const sorv::value& written, const std::string& path,
            const SetOptions& options, std::string* messages) {
  // Mostly the one write of the kernel's (and for a typed name a look at what it replaces): the
  // file is set up only where that does not tell the outcome, and then tells what failed.
  if (platform::storage().writeAttrAtPath(path, name.c_str(), written.type(), written.bytes(),
                                          options.create,
                                          options.links == sorv::links::follow) == B_OK) {
    return true;
  }
  sorv::result<sorv::file> file = sorv::file::open(path, options.links);
  if (!file) {
    tellPathError(messages, path, file.error());
    return false;
  }
  if (std::error_code error = file->set(
          name, written, options.create ? sorv::existing::refuse : sorv::existing::replace)) {
    tellAttrError(messages, path, name, error, file->is_symlink());
    return false;
  }
  return true;
}

constexpr OptionSpec kSetOptions[] = {
    {OptionId::kCreate, '\0', "create", nullptr, "refuse to replace an existing attribute"},
    {OptionId::kText, '\0', "text", nullptr,
     "store VALUE's text as it is, for a type that is no number"},
    {OptionId::kValueFile, '\0', "value-file", "FILE",
     "read VALUE from FILE ('-' for standard input), without its\n"
     "last newline; a type without a text form takes its bytes; at\n"
     "most 65536 bytes, the kernel's largest value"},
    {OptionId::kEncoding, 'e', "encoding", "raw",
     "with --value-file: the file holds the value's bytes"},
    kDereferenceOption,
    {OptionId::kFilesFrom, '\0', "files-from", "FILE",
     "take more paths from FILE ('-' for standard input), one a\n"
     "line, after those of the command line; NUL ends each with --null"},
    kFiles0FromOption,
    // No -0: a VALUE such as -0.5 begins so.
    {OptionId::kNull, '\0', "null", nullptr, "the paths of --files-from end in NUL, not newline"},
    kWriteThreadsOption,
};

int setCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kSetCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  SetOptions options;
  unsigned int threads = defaultWriteThreads();
  bool fromFile = false;
  PathSource paths(args.operands);
  for (const GivenOption& option : args.options) {
    if (paths.takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kNull) {
      paths.endInNul();
    } else if (option.id == OptionId::kCreate) {
      options.create = true;
    } else if (option.id == OptionId::kText) {
      options.text = true;
    } else if (option.id == OptionId::kDereference) {
      options.links = sorv::links::follow;
    } else if (option.id == OptionId::kThreads) {
      if (!readWriteThreads("set", option.value, &threads)) {
        return kExitUsage;
      }
    } else if (option.id == OptionId::kValueFile) {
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
  // The paths may all come from the lists.
  size_t leading = fromFile ? 2 : 3;
  if (args.operands.size() < leading + (paths.hasLists() ? 0 : 1)) {
    return usageError("set", std::string("missing operands: ") +
                                 (fromFile ? "NAME TYPE" : "NAME TYPE VALUE") +
                                 (paths.hasLists() ? "" : " PATH..."));
  }
  if (fromFile && options.valueFile == "-" && paths.readsStandardInput()) {
    return usageError("set", "standard input cannot give both the value and the paths");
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
  if (!paths.open(leading)) {
    return kExitFailure;
  }
  int status;
  if (!readValue(type, fromFile ? nullptr : &args.operands[2], options, &write.bytes, &status)) {
    return status;
  }
  sorv::value written(type, std::move(write.bytes));
  bool failed = !forEachPath(paths, threads, [&](const std::string& path, std::string* messages) {
    return setOne(name, written, path, options, messages);
  });
  failed = failed || paths.failed();
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

constexpr CommandSpec kSetCommand = {
    "set",
    "set [--create] [--text] [-L] NAME TYPE VALUE PATH...\n"
    "set [--create] [-e raw] [-L] --value-file FILE NAME TYPE PATH...",
    "write one typed attribute to each path",
    "usage: sorv_attr set [--create] [--text] [-L] [--] NAME TYPE VALUE PATH...\n"
    "   or: sorv_attr set [--create] [-e raw] [-L] --value-file FILE [--] NAME TYPE PATH...\n"
    "   or: sorv_attr set [OPTION...] --files-from FILE [--] NAME TYPE [VALUE] [PATH...]\n"
    "\n"
    "Write the attribute NAME of type TYPE to each path. TYPE is a name, of any case (int8 to\n"
    "int64, uint8 to uint64, float, double, bool, time, text, mime, raw, or one that list\n"
    "shows: Int-32, Text, MIME str...), a four-character code (CSTR, LONG, DBLE...) or 0x and\n"
    "hex digits; a name wins over a code of the same letters (TEXT is CSTR). VALUE is read by\n"
    "the type:\n"
    "  CSTR MIME MIMS             text, stored with a closing NUL\n"
    "  BYTE SHRT LONG LLNG        decimal or 0x numbers, in the machine's byte order\n"
    "  UBYT USHT ULNG ULLG        the same, unsigned\n"
    "  FLOT DBLE                  a decimal number, inf, -inf or nan (of any case), read to\n"
    "                             the nearest float; out of range is refused; 0x and the\n"
    "                             stored bytes' hex digits for a NaN with a payload\n"
    "  BOOL                       true, false, yes, no, on, off (of any case), or a number\n"
    "                             from 0 to 255\n"
    "  TIME                       now, seconds since 1970, YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]\n"
    "                             or YYYY/MM/DD, HH:MM:SS; a local time that occurs twice\n"
    "                             needs its offset; stored in 4 bytes when it fits a signed\n"
    "                             32-bit count (1901 to 2038), else in 8\n"
    "  RAWT and the other named   text, \"quoted text\" with escapes, 0x hex or 0s base64\n"
    "  types\n"
    "  any other type             only 0x hex, 0s base64 or \"quoted text\" (or --text,\n"
    "                             --value-file)\n"
    "A name with a namespace (user.xdg.origin.url) is a kernel attribute: it takes only RAWT\n"
    "and stores the bytes as they are (under user.beos.N, a typed N from four bytes on).\n"
    "\n",
    kSetOptions,
    setCommand,
};

}  // namespace sorv::attrtool
