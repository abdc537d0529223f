// rm and rename.

#include "codec/AttrNames.h"
#include "sorv/attributes.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Removes the attribute from one path; false when it failed, which is reported.
bool removeOne(const std::string& name, const std::string& path, sorv::links links) {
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

// Reads -L, the only option of rm and rename.
sorv::links linksOf(const Arguments& args) {
  return args.options.empty() ? sorv::links::own : sorv::links::follow;
}

constexpr OptionSpec kEditOptions[] = {kDereferenceOption};

int rmCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRmCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() < 2) {
    return usageError("rm", args.operands.empty() ? "missing NAME and PATH" : "missing PATH");
  }
  const std::string& name = args.operands[0];
  if (!checkName("rm", name)) {
    return kExitUsage;
  }
  bool failed = false;
  for (size_t i = 1; i < args.operands.size(); ++i) {
    failed = !removeOne(name, args.operands[i], linksOf(args)) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

int renameCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRenameCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() < 3) {
    return usageError("rename", "missing operands: OLD NEW PATH...");
  }
  const std::string& oldName = args.operands[0];
  const std::string& newName = args.operands[1];
  if (!checkName("rename", oldName) || !checkName("rename", newName)) {
    return kExitUsage;
  }
  bool failed = false;
  for (size_t i = 2; i < args.operands.size(); ++i) {
    failed = !renameOne(oldName, newName, args.operands[i], linksOf(args)) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

constexpr CommandSpec kRmCommand = {
    "rm",
    "rm [-L] NAME PATH...",
    "remove one attribute from each path",
    "usage: sorv_attr rm [-L] [--] NAME PATH...\n"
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
    "\n"
    "Rename the attribute OLD of each path to NEW, which must not exist yet; each file ends\n"
    "either renamed or as it was. POSIX access lists are never renamed.\n"
    "\n",
    kEditOptions,
    renameCommand,
};

}  // namespace sorv::attrtool
