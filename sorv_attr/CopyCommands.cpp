// copy and clear: every attribute of a file, or those whose kernel names match, copied to other
// files or removed. POSIX access lists are permissions, not attributes to carry: never touched.

#include <vector>

#include "attrfile/AttrFile.h"
#include "codec/AttrNames.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/NamePattern.h"
#include "sorv_attr/PathSource.h"
#include "sorv_attr/PathWork.h"
#include "sorv_attr/StoredAttrs.h"

namespace sorv::attrtool {
namespace {

// Reads the options of copy or clear; false after a usage error.
bool readOptions(const char* command, const Arguments& args, NamePattern* pattern, bool* follow,
                 PathSource* paths, unsigned int* threads) {
  *follow = false;
  *threads = defaultWriteThreads();
  // Options are read in the order given, so the last -L or --threads stands. The closing branch
  // tests no id: whatever the branches above leave is taken as -m and its value given to the
  // pattern. An option added to either table needs a branch of its own before that one, or its
  // value would be read as a regular expression.
  for (const GivenOption& option : args.options) {
    // The path source gets the first look at each option; one it takes goes no further.
    if (paths->takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kDereference) {
      *follow = true;
    } else if (option.id == OptionId::kNull) {
      paths->endInNul();
    } else if (option.id == OptionId::kThreads) {
      if (!readWriteThreads(command, option.value, threads)) {
        return false;
      }
    } else if (std::string error; !pattern->set(option.value, &error)) {
      usageError(command, error);
      return false;
    }
  }
  return true;
}

// The rows of a file's attributes, with values when asked; false when they could not be read,
// which is told to messages as tellPathError does.
bool collect(const std::string& path, AttrFile* file, bool values,
             std::vector<platform::AttrRow>* rows, std::string* messages) {
  if (tellUnopened(messages, path, *file)) {
    return false;
  }
  // clear passes false for values, as it needs only the names; copy passes true.
  int32_t collected = file->CollectAttributes(rows, values);
  if (collected != B_OK) {
    tellPathError(messages, path, sorv::status_text(collected));
    return false;
  }
  return true;
}

// Writes the attributes to one destination; false when any failed, each told to messages as
// tellPathError does.
bool copyTo(const std::vector<StoredAttr>& attrs, const std::string& path, bool follow,
            std::string* messages) {
  AttrFile file(path.c_str(), true, follow);
  if (tellUnopened(messages, path, file)) {
    return false;
  }
  bool failed = false;
  // A failed write doesn't end the loop: the attributes after it are still tried, and those
  // written before it stay. One refused attribute therefore costs only itself and the exit status.
  for (const StoredAttr& attr : attrs) {
    // The bytes go under the kernel name, while a failure is told under row->name, the name that
    // users see.
    status_t written = file.WriteKernelAttr(attr.row->kernelName.c_str(), attr.bytes.data(),
                                            attr.bytes.size(), false);
    if (written != B_OK) {
      tellAttrError(messages, path, attr.row->name, sorv::make_error_code(written),
                    file.entry.Identity().isSymlink());
      failed = true;
    }
  }
  return !failed;
}

// Removes the attributes of one path that the pattern matches, or its user attributes without
// one; false when any failed, each told to messages as tellPathError does.
bool clearOne(const std::string& path, const NamePattern& pattern, bool follow,
              std::string* messages) {
  AttrFile file(path.c_str(), true, follow);
  // The rows are gathered in full before the first removal, so the loop goes over a finished list
  // and not over one that shrinks under it.
  std::vector<platform::AttrRow> rows;
  if (!collect(path, &file, false, &rows, messages)) {
    return false;
  }
  bool failed = false;
  for (const platform::AttrRow& row : rows) {
    const std::string& kernelName = row.kernelName;
    // rfind from position 0 can match only at the start, so it is a prefix test: "user.a" passes,
    // "trusted.user.a" does not. A pattern replaces this test rather than narrowing it, so -m
    // reaches other namespaces too.
    bool chosen = pattern.given() ? pattern.matches(kernelName) : kernelName.rfind("user.", 0) == 0;
    if (!chosen || codec::isAccessList(kernelName)) {
      continue;
    }
    status_t removed = file.RemoveKernelAttr(kernelName.c_str());
    // An attribute that went away after it was collected counts as removed, since the path is then
    // as the command wants it.
    if (removed != B_OK && removed != B_ENTRY_NOT_FOUND) {
      tellAttrError(messages, path, row.name, sorv::make_error_code(removed),
                    file.entry.Identity().isSymlink());
      failed = true;
    }
  }
  return !failed;
}

constexpr OptionSpec kCopyOptions[] = {
    kMatchOption,
    {OptionId::kDereference, 'L', "dereference", nullptr,
     "follow SOURCE and each DEST where it is a symbolic link"},
    kPathsNulOption,
    {OptionId::kFilesFrom, '\0', "files-from", "FILE",
     "take more DESTs from FILE ('-' for standard input), one a\n"
     "line, after those of the command line; NUL ends each with -0"},
    {OptionId::kFiles0From, '\0', "files0-from", "FILE",
     "as --files-from, each DEST ended by NUL (find -print0)"},
    kWriteThreadsOption,
};

constexpr OptionSpec kClearOptions[] = {
    {OptionId::kMatch, 'm', "match", "REGEX", "the kernel names to remove, in any namespace"},
    kDereferenceOption,
    kPathsNulOption,
    kFilesFromOption,
    kFiles0FromOption,
    kWriteThreadsOption,
};

// SOURCE is read once into memory, and each destination is then written from that one set of
// attributes.
int copyCommand(int argc, char** argv) {
  Arguments args;
  // Only -1 means go on; 0 after help and 2 after a usage error both end the command here.
  if (int done = readCommandLine(kCopyCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  NamePattern pattern;
  // follow and threads need no initial value: readOptions sets both before it looks at the first
  // option.
  bool follow;
  unsigned int threads;
  PathSource destinations(args.operands);
  if (!readOptions("copy", args, &pattern, &follow, &destinations, &threads)) {
    return kExitUsage;
  }
  if (args.operands.empty()) {
    return usageError("copy",
                      destinations.hasLists() ? "missing SOURCE" : "missing SOURCE and DEST");
  }
  // With a list, SOURCE alone is enough, since the destinations can come from the list; "copy a"
  // without one stops here.
  if (args.operands.size() < 2 && !destinations.hasLists()) {
    return usageError("copy", "missing DEST");
  }
  // Operand 0 is SOURCE, so the destinations start at 1; clear, whose operands are all paths,
  // starts at 0.
  if (!destinations.open(1)) {
    return kExitFailure;
  }
  const std::string& source = args.operands[0];
  AttrFile file(source.c_str(), true, follow);
  std::vector<platform::AttrRow> rows;
  if (!collect(source, &file, true, &rows, nullptr)) {
    return kExitFailure;
  }
  bool failed = false;
  // Each entry points to its row, so rows must stay alive and unchanged until the last destination
  // is written.
  std::vector<StoredAttr> attrs;
  for (StoredAttr& attr : storedAttrs(rows, pattern)) {
    if (codec::isAccessList(attr.row->kernelName)) {
      continue;
    }
    // An attribute whose stored form gave an error is left out and the others are still copied,
    // but the exit status will be 1.
    if (attr.status != B_OK) {
      reportAttrError(source, attr.row->name, sorv::status_text(attr.status));
      failed = true;
      continue;
    }
    attrs.push_back(std::move(attr));
  }
  // forEachPath stands left of the || on purpose: with failed first, one bad attribute of SOURCE
  // would short-circuit the call and no destination would be written.
  failed = !forEachPath(destinations, threads,
                        [&](const std::string& destination, std::string* messages) {
                          // Every destination shares attrs by reference; copyTo only reads it,
                          // which the work on several threads relies on.
                          return copyTo(attrs, destination, follow, messages);
                        }) ||
           failed;
  return failed || destinations.failed() ? kExitFailure : kExitSuccess;
}

int clearCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kClearCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  NamePattern pattern;
  bool follow;
  unsigned int threads;
  PathSource paths(args.operands);
  if (!readOptions("clear", args, &pattern, &follow, &paths, &threads)) {
    return kExitUsage;
  }
  // Unlike copy, no operand is required once a list is given.
  if (args.operands.empty() && !paths.hasLists()) {
    return usageError("clear", "missing PATH");
  }
  if (!paths.open(0)) {
    return kExitFailure;
  }
  bool failed = !forEachPath(paths, threads, [&](const std::string& path, std::string* messages) {
    return clearOne(path, pattern, follow, messages);
  });
  // failed() is asked once forEachPath has returned, so that trouble met while the paths were
  // being taken counts as well.
  return failed || paths.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace

// The extern declaration in Commands.h lets copyCommand name this object before its definition and
// gives it external linkage, which a constexpr at namespace scope would otherwise lack.
constexpr CommandSpec kCopyCommand = {
    "copy",
    "copy [-m REGEX] [-L] SOURCE DEST...",
    "copy every attribute of SOURCE to each DEST",
    "usage: sorv_attr copy [-m REGEX] [-L] [--] SOURCE DEST...\n"
    "   or: sorv_attr copy [-m REGEX] [-L] [-0] --files-from FILE [--] SOURCE [DEST...]\n"
    "\n"
    "Copy every attribute of SOURCE, typed and raw, of every namespace, to each DEST,\n"
    "replacing those of the same names. POSIX access lists are never copied.\n"
    "\n",
    kCopyOptions,
    copyCommand,
};

constexpr CommandSpec kClearCommand = {
    "clear",
    "clear [-m REGEX] [-L] PATH...",
    "remove every user attribute of each path",
    "usage: sorv_attr clear [-m REGEX] [-L] [--] PATH...\n"
    "   or: sorv_attr clear [-m REGEX] [-L] [-0] --files-from FILE [--] [PATH...]\n"
    "\n"
    "Remove every user attribute (user.*, typed ones included) of each path, or with -m every\n"
    "attribute whose kernel name matches. POSIX access lists are never removed.\n"
    "\n",
    kClearOptions,
    clearCommand,
};

}  // namespace sorv::attrtool
