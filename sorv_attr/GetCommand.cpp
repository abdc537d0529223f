// get: the value of one attribute of each path, as text, hexadecimal, base64 or its raw bytes
// (one value alone, or with --only-values each value ended by a newline or NUL).

#include <cstdio>
#include <new>
#include <string_view>

#include "attribute/ShownText.h"
#include "codec/Encoding.h"
#include "codec/Utf8.h"
#include "codec/ValueText.h"
#include "codec/ValueTypes.h"
#include "platform/Storage.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/PathSource.h"

namespace sorv::attrtool {
namespace {

enum class Encoding { kText, kHex, kBase64, kRaw };

struct GetOptions {
  Encoding encoding = Encoding::kText;
  bool withFilename = false;
  char end = '\n';
  /// --only-values: each value's bytes and the end byte, as getfattr --only-values.
  bool onlyValues = false;
  /// Standard output is a terminal, which is shown no control character of a value.
  bool toTerminal = false;
  /// -L: a symbolic link given as a path is followed.
  sorv::links links = sorv::links::own;
};

// The record of one value as get prints it.
void appendRecord(std::string* out, const std::string& path, type_code type, std::string_view bytes,
                  const GetOptions& options) {
  if (options.encoding == Encoding::kRaw) {
    out->append(bytes);
    return;
  }
  if (options.onlyValues) {
    if (options.toTerminal) {
      // As get shows a text there: each control character, a NUL included, as '?'.
      size_t start = out->size();
      out->resize(start + bytes.size());
      out->resize(start + codec::writeShownForm(bytes, out->data() + start));
    } else {
      out->append(bytes);
    }
    out->push_back(options.end);
    return;
  }
  if (options.withFilename) {
    out->append(sorv::ShownText(path.c_str()).c_str());
    out->push_back('\t');
  }
  if (options.encoding == Encoding::kHex) {
    codec::appendHexValue(out, bytes);
  } else if (options.encoding == Encoding::kBase64) {
    out->append("0s");
    codec::appendBase64(out, bytes);
  } else if (!options.withFilename && codec::isStringType(type)) {
    // A value on a record of its own is the text itself, as set takes it back; a terminal
    // shows its control characters as '?'.
    std::string text(bytes.substr(0, bytes.find('\0')));
    out->append(sorv::ShownText(text.c_str()).c_str());
  } else {
    codec::appendValueText(out, type, bytes);
  }
  out->push_back(options.end);
}

// Prints the record of one value; false when memory ran out, which is reported.
bool printRecord(const std::string& name, const std::string& path, type_code type,
                 std::string_view bytes, const GetOptions& options) {
  try {
    std::string out;
    appendRecord(&out, path, type, bytes, options);
    fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::bad_alloc&) {
    reportAttrError(path, name, platform::strerror(B_NO_MEMORY));
    return false;
  }
  return true;
}

// Prints the value of one path; false when it failed, which is reported.
bool getOne(const std::string& name, const std::string& path, const GetOptions& options) {
  // Mostly one read of the kernel's: the file is set up only where that does not tell the
  // outcome, and then tells whether the path or the attribute failed.
  platform::AttrRow quick;
  status_t told = platform::storage().fetchAttrAtPath(path, name.c_str(),
                                                      options.links == sorv::links::follow, &quick);
  if (told == B_OK) {
    return printRecord(name, path, quick.info.type, quick.value, options);
  }
  if (told != B_ENTRY_NOT_CONFIRMED) {
    // Only a regular file or a directory is told to have no such attribute: no link.
    reportAttrError(path, name, told, false);
    return false;
  }
  sorv::result<sorv::file> file = sorv::file::open(path, options.links);
  if (!file) {
    reportPathError(path, file.error());
    return false;
  }
  sorv::result<sorv::value> got = file->get(name);
  if (!got) {
    reportAttrError(path, name, got.error(), file->is_symlink());
    return false;
  }
  return printRecord(name, path, got->type(), got->bytes(), options);
}

constexpr OptionSpec kGetOptions[] = {
    {OptionId::kEncoding, 'e', "encoding", "ENC",
     "text (as 'list -l' shows it, the default; a string's text\n"
     "itself without a file name), hex (0x...), base64 (0s...) or\n"
     "raw (the value's bytes alone, for one path)"},
    {OptionId::kWithFilename, 'H', "with-filename", nullptr,
     "name the path on each line (the default with several paths)"},
    {OptionId::kNoFilename, '\0', "no-filename", nullptr,
     "never name the path (the default with one)"},
    {OptionId::kNull, '0', "null", nullptr,
     "end each line with NUL instead of newline; the paths of\n--files-from end in NUL too"},
    {OptionId::kOnlyValues, '\0', "only-values", nullptr,
     "write each value's bytes alone, each followed by a newline\n"
     "(NUL with -0), for any number of paths"},
    kDereferenceOption,
    kFilesFromOption,
    kFiles0FromOption,
};

int getCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kGetCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  GetOptions options;
  int filename = -1;  // as grep: named when several paths are given
  bool encodingGiven = false;
  PathSource paths(args.operands);
  for (const GivenOption& option : args.options) {
    encodingGiven = encodingGiven || option.id == OptionId::kEncoding;
    if (paths.takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kWithFilename || option.id == OptionId::kNoFilename) {
      filename = option.id == OptionId::kWithFilename;
    } else if (option.id == OptionId::kNull) {
      options.end = '\0';
    } else if (option.id == OptionId::kDereference) {
      options.links = sorv::links::follow;
    } else if (option.id == OptionId::kOnlyValues) {
      options.onlyValues = true;
    } else if (option.value == "text") {
      options.encoding = Encoding::kText;
    } else if (option.value == "hex") {
      options.encoding = Encoding::kHex;
    } else if (option.value == "base64") {
      options.encoding = Encoding::kBase64;
    } else if (option.value == "raw") {
      options.encoding = Encoding::kRaw;
    } else {
      return usageError("get", "-e takes text, hex, base64 or raw, not '" + option.value + "'");
    }
  }
  if (args.operands.empty()) {
    return usageError("get", paths.hasLists() ? "missing NAME" : "missing NAME and PATH");
  }
  if (args.operands.size() < 2 && !paths.hasLists()) {
    return usageError("get", "missing PATH");
  }
  const std::string& name = args.operands[0];
  if (!checkName("get", name)) {
    return kExitUsage;
  }
  if (options.onlyValues && (filename == 1 || encodingGiven)) {
    return usageError("get", "--only-values writes the bytes of each value alone: no -H, no -e");
  }
  // A list may hold any number of paths: each is named, as with several.
  bool several = args.operands.size() > 2 || paths.hasLists();
  options.withFilename = !options.onlyValues && (filename < 0 ? several : filename == 1);
  options.toTerminal = sorv::outputIsTerminal(1);
  if (options.encoding == Encoding::kRaw && paths.hasLists()) {
    return usageError("get", "-e raw writes the bytes of one value alone: no --files-from");
  }
  if (options.encoding == Encoding::kRaw && (several || options.withFilename)) {
    return usageError("get", "-e raw writes the bytes of one value alone: one PATH, without -H");
  }
  if (options.end == '\0') {
    paths.endInNul();
  }
  if (!paths.open(1)) {
    return kExitFailure;
  }
  bool failed = false;
  std::string path;
  while (paths.next(&path)) {
    failed = !getOne(name, path, options) || failed;
  }
  failed = failed || paths.failed();
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

constexpr CommandSpec kGetCommand = {
    "get",
    "get [-e text|hex|base64|raw] [--only-values] [-H|--no-filename] [-L] [-0] NAME PATH...",
    "print the value of one attribute of each path",
    "usage: sorv_attr get [-e text|hex|base64|raw] [-H|--no-filename] [-L] [-0] [--] NAME\n"
    "                      PATH...\n"
    "   or: sorv_attr get --only-values [-L] [-0] [--] NAME PATH...\n"
    "   or: sorv_attr get [OPTION...] --files-from FILE [--] NAME [PATH...]\n"
    "\n"
    "Print the value of the attribute NAME of each path, one line each; with a file name the\n"
    "line is PATH<TAB>VALUE.\n"
    "\n",
    kGetOptions,
    getCommand,
};

}  // namespace sorv::attrtool
