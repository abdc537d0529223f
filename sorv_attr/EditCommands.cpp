// rm and rename.

#include "codec/AttrNames.h"
#include "platform/Storage.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/PathSource.h"

namespace sorv::attrtool {
namespace {

// Removes the attribute from one path; false when it failed, which is reported.
bool removeOne(const std::string& name, const std::string& path, sorv::links links) {
  // Mostly the one removal of the kernel's (and for a typed name a look at what it removes): the
  // file is set up only where that does not tell the outcome, and then tells what failed.
  status_t told =
      platform::storage().removeAttrAtPath(path, name.c_str(), links == sorv::links::follow);
  if (told == B_OK) {
    return true;
  }
  if (told != B_ENTRY_NOT_CONFIRMED) {
    // Only a regular file or a directory is told to have no such attribute: no link.
    reportAttrError(path, name, told, false);
    return false;
  }
  sorv::result<sorv::file> file = sorv::file::open(path, links);
  if (!file) {
    reportPathError(path, file.error());
    return false;
  }
  if (std::error_code error = file->remove(name)) {
    reportAttrError(path, name, error, file->is_symlink());
    return false;
  }
  return true;
}

// Renames the attribute of one path; false when it failed, which is reported.
bool renameOne(const std::string& oldName, const std::string& newName, const std::string& path,
               sorv::links links) {
  sorv::result<sorv::file> file = sorv::file::open(path, links);
  if (!file) {
    reportPathError(path, file.error());
    return false;
  }
  std::error_code moved = file->rename(oldName, newName);
  if (!moved) {
    return true;
  }
  if (moved == std::errc::operation_not_permitted &&
      (codec::isAccessList(oldName) || codec::isAccessList(newName))) {
    reportAttrError(path, oldName, "POSIX access lists are never renamed");
  } else if (moved == std::errc::file_exists) {
    reportAttrError(path, newName, moved, file->is_symlink());
  } else if (moved == std::errc::invalid_argument && !file->is_symlink()) {
    // The names are valid ones, so it is the kinds that do not match.
    reportAttrError(path, oldName, "a typed attribute takes no name with a namespace");
  } else {
    reportAttrError(path, oldName, moved, file->is_symlink());
  }
  return false;
}

constexpr OptionSpec kEditOptions[] = {kDereferenceOption, kPathsNulOption, kFilesFromOption,
                                       kFiles0FromOption};

// Reads the options of rm and rename: whether to follow links, and the lists of paths.
sorv::links readOptions(const Arguments& args, PathSource* paths) {
  sorv::links links = sorv::links::own;
  for (const GivenOption& option : args.options) {
    if (paths->takeOption(option)) {
      continue;
    }
    if (option.id == OptionId::kDereference) {
      links = sorv::links::follow;
    } else if (option.id == OptionId::kNull) {
      paths->endInNul();
    }
  }
  return links;
}

int rmCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRmCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  PathSource paths(args.operands);
  sorv::links links = readOptions(args, &paths);
  if (args.operands.empty()) {
    return usageError("rm", paths.hasLists() ? "missing NAME" : "missing NAME and PATH");
  }
  if (args.operands.size() < 2 && !paths.hasLists()) {
    return usageError("rm", "missing PATH");
  }
  const std::string& name = args.operands[0];
  if (!checkName("rm", name)) {
    return kExitUsage;
  }
  if (!paths.open(1)) {
    return kExitFailure;
  }
  bool failed = false;
  std::string path;
  while (paths.next(&path)) {
    failed = !removeOne(name, path, links) || failed;
  }
  return failed || paths.failed() ? kExitFailure : kExitSuccess;
}

int renameCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRenameCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  PathSource paths(args.operands);
  sorv::links links = readOptions(args, &paths);
  if (args.operands.size() < (paths.hasLists() ? 2 : 3)) {
    return usageError("rename", paths.hasLists() ? "missing operands: OLD NEW"
                                                 : "missing operands: OLD NEW PATH...");
  }
  const std::string& oldName = args.operands[0];
  const std::string& newName = args.operands[1];
  if (!checkName("rename", oldName) || !checkName("rename", newName)) {
    return kExitUsage;
  }
  if (!paths.open(2)) {
    return kExitFailure;
  }
  bool failed = false;
  std::string path;
  while (paths.next(&path)) {
    failed = !renameOne(oldName, newName, path, links) || failed;
  }
  return failed || paths.failed() ? kExitFailure : kExitSuccess;
}

}  // namespace

constexpr CommandSpec kRmCommand = {
    "rm",
    "rm [-L] NAME PATH...",
    "remove one attribute from each path",
    "usage: sorv_attr rm [-L] [--] NAME PATH...\n"
    "   or: sorv_attr rm [-L] [-0] --files-from FILE [--] NAME [PATH...]\n"
    "\n"
    "Remove the attribute NAME from each path.\n"
    "\n",
    kEditOptions,
    rmCommand,
};

constexpr CommandSpec kRenameCommand = {
    "rename",
    "rename [-L] OLD NEW PATH...",
    "rename one attribute of each path, leaving it as it was on failure",
    "usage: sorv_attr rename [-L] [--] OLD NEW PATH...\n"
    "   or: sorv_attr rename [-L] [-0] --files-from FILE [--] OLD NEW [PATH...]\n"
    "\n"
    "Rename the attribute OLD of each path to NEW, which must not exist yet; each file ends\n"
    "either renamed or as it was. POSIX access lists are never renamed.\n"
    "\n",
    kEditOptions,
    renameCommand,
};

}  // namespace sorv::attrtool
