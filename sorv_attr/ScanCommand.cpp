/*
 * Runs the scan of one path: the command line must leave exactly one operand, AttrFile opens it
 * and ReadAttributes does the scan, and its status becomes the exit status. The code here writes
 * messages only for failures.
 */
#include "attrfile/AttrFile.h"
#include "sorv/errors.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

int scanCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kScanCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() != 1) {
    return usageError("scan", args.operands.empty() ? "missing PATH" : "too many operands: PATH");
  }
  const std::string& path = args.operands[0];
  AttrFile file(path.c_str(), true);
  if (reportUnopened(path, file)) {
    return kExitFailure;
  }
  int32_t scanned = file.ReadAttributes();
  if (scanned == B_OK) {
    return kExitSuccess;
  }
  // This status gets its own message, which names the attribute that the scan needs; the other
  // failures show the library's text for their status.
  if (scanned == kInvalidMimeType) {
    reportPathError(path, "no valid MIME type in BEOS:TYPE to scan against");
  } else {
    reportPathError(path, sorv::status_text(scanned));
  }
  return kExitFailure;
}

}  // namespace

constexpr CommandSpec kScanCommand = {
    "scan",
    "scan PATH",
    "print the scan of the attributes against the file type's schema",
    "usage: sorv_attr scan [--] PATH\n"
    "\n"
    "Print the report of the scan that matches the attributes of PATH against the schema of\n"
    "its MIME type (its attribute BEOS:TYPE).\n"
    "\n",
    {},
    scanCommand,
};

}  // namespace sorv::attrtool
