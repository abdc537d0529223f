// rm and rename.

#include "attrfile/AttrFile.h"
#include "codec/AttrNames.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Removes the attribute from one path; false when it failed, which is reported.
bool removeOne(const std::string& name, const std::string& path) {
  AttrFile file(path.c_str(), true);
  if (reportUnopened(path, file.status)) {
    return false;
  }
  status_t removed = file.RemoveAttr(name.c_str());
  if (removed != B_OK) {
    reportAttrError(path, name, attrStatusText(removed));
    return false;
  }
  return true;
}

// Renames the attribute of one path; false when it failed, which is reported.
bool renameOne(const std::string& oldName, const std::string& newName, const std::string& path) {
  AttrFile file(path.c_str(), true);
  if (reportUnopened(path, file.status)) {
    return false;
  }
  status_t moved = file.MoveAttr(oldName.c_str(), newName.c_str());
  if (moved == B_OK) {
    return true;
  }
  if (moved == B_NOT_ALLOWED && (codec::isAccessList(oldName) || codec::isAccessList(newName))) {
    reportAttrError(path, oldName, "POSIX access lists are never renamed");
  } else if (moved == B_NAME_IN_USE) {
    reportAttrError(path, newName, attrStatusText(moved));
  } else if (moved == B_BAD_VALUE) {
    // The names are valid ones, so it is the kinds that do not match.
    reportAttrError(path, oldName,
                    "a typed attribute takes no name with a namespace, and a raw value of four "
                    "bytes or more no typed name");
  } else {
    reportAttrError(path, oldName, attrStatusText(moved));
  }
  return false;
}

}  // namespace

int rmCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({}, argc, argv, &args); done >= 0) {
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
    failed = !removeOne(name, args.operands[i]) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

int renameCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({}, argc, argv, &args); done >= 0) {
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
    failed = !renameOne(oldName, newName, args.operands[i]) || failed;
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace sorv::attrtool
