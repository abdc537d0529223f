// rm and rename.

#include "attrfile/AttrFile.h"
#include "codec/AttrNames.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {

int rmCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({}, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() < 2) {
    return usageError("rm", args.operands.empty() ? "missing PATH and NAME" : "missing NAME");
  }
  const std::string& name = args.operands.back();
  if (name.empty()) {
    return usageError("rm", "NAME is empty");
  }
  bool failed = false;
  for (size_t i = 0; i + 1 < args.operands.size(); ++i) {
    const std::string& path = args.operands[i];
    AttrFile file(path.c_str(), true);
    if (reportUnusable(path, file.status, file.knowsAttr)) {
      failed = true;
      continue;
    }
    status_t removed = file.RemoveAttr(name.c_str());
    if (removed != B_OK) {
      reportAttrError(path, name, attrStatusText(removed));
      failed = true;
    }
  }
  return failed ? kExitFailure : kExitSuccess;
}

int renameCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine({}, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() != 3) {
    return usageError("rename", args.operands.size() < 3 ? "missing operands: PATH OLD NEW"
                                                         : "too many operands: PATH OLD NEW");
  }
  const std::string& path = args.operands[0];
  const std::string& oldName = args.operands[1];
  const std::string& newName = args.operands[2];
  for (const std::string* name : {&oldName, &newName}) {
    std::string kernelName = sorv::codec::kernelNameFor(*name, nullptr);
    if (kernelName.empty()) {
      return usageError("rename", "'" + *name + "' is no attribute name");
    }
    if (kernelName.size() > sorv::codec::kMaxNameLength) {
      return usageError("rename", "'" + *name + "' is too long for an attribute name");
    }
  }
  AttrFile file(path.c_str(), true);
  if (reportUnusable(path, file.status, file.knowsAttr)) {
    return kExitFailure;
  }
  status_t moved = file.MoveAttr(oldName.c_str(), newName.c_str());
  if (moved == B_OK) {
    return kExitSuccess;
  }
  if (moved == B_NOT_ALLOWED &&
      (sorv::codec::isAccessList(oldName) || sorv::codec::isAccessList(newName))) {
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
  return kExitFailure;
}

}  // namespace sorv::attrtool
