// restore: the attributes of a dump, as getfattr --dump or dump writes it, written back.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "codec/AttrDump.h"
#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/DumpRestore.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/ParallelRestore.h"

namespace sorv::attrtool {
namespace {

// The input is read in blocks of this size.
constexpr size_t kBlockSize = 65536;

// The directories and the mount table that a thread's restore keeps open.
constexpr unsigned int kFilesPerThread = 4;

// Reads the stream to its end, line by line; false when it could not be read, with the reason
// in error.
bool restoreFrom(FILE* stream, DumpRestore* restore, int* error) {
  // The block, the reader and the line view are reused for the whole stream. line is handed to
  // apply at once, before the next read overwrites the block.
  std::unique_ptr<char[]> block(new char[kBlockSize]);
  codec::DumpLineReader reader;
  std::string_view line;
  bool cut;
  size_t read;
  // A block can end in the middle of a line, so the inner loop takes from bytes until next has no
  // more whole line to give, and only then is the block refilled.
  while ((read = fread(block.get(), 1, kBlockSize, stream)) > 0) {
    std::string_view bytes(block.get(), read);
    while (reader.next(&bytes, &line, &cut)) {
      restore->apply(line, cut);
    }
  }
  *error = errno;
  // fread gives 0 both at the end and on an error; ferror tells them apart, and errno, saved
  // before any other call can change it, matters only for an error. The unfinished last line is
  // then not applied, while the lines before it stay written.
  if (ferror(stream) != 0) {
    return false;
  }
  // A last line without a newline is still held by the reader when the stream ends.
  if (reader.finish(&line, &cut)) {
    restore->apply(line, cut);
  }
  return true;
}

constexpr OptionSpec kRestoreOptions[] = {
    {OptionId::kAbsoluteNames, 'P', "absolute-names", nullptr,
     "also write to absolute paths and above the working directory,\n"
     "still through no symbolic link"},
    {OptionId::kThreads, '\0', "threads", "N",
     "write with N threads (default: the number of processors)"},
};

int restoreCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kRestoreCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  if (args.operands.size() > 1) {
    return usageError("restore", "too many operands: [FILE]");
  }
  RestoreOptions options;
  // The defaults come before the loop, so a given option replaces them, and of several --threads
  // the last one counts.
  options.threads = sorv::process::processorCount();
  options.window = kRestoreWindow;
  for (const GivenOption& option : args.options) {
    if (option.id == OptionId::kAbsoluteNames) {
      options.scope = linuxos::PathScope::kAnywhere;
    } else if (option.id == OptionId::kThreads &&
               !process::parseThreadCount(option.value, &options.threads)) {
      return usageError("restore", "--threads takes a number from 1 to " +
                                       std::to_string(process::kMaxThreads) + ", not '" +
                                       option.value + "'");
    }
  }
  // Each thread keeps kFilesPerThread files open, so a given count is capped like the default one:
  // with --threads 16 and room for 6, 6 run. The outer max keeps one thread when the room is 0.
  options.threads =
      std::max(1u, std::min(options.threads, process::threadsForOpenFiles(kFilesPerThread)));
  // No operand means the same as "-", and the messages then name the source "-" too.
  options.source = args.operands.empty() ? "-" : args.operands[0];
  bool standardInput = options.source == "-";
  FILE* stream = standardInput ? stdin : fopen(options.source.c_str(), "rb");
  if (stream == nullptr) {
    reportPathError(options.source, strerror(errno));
    return kExitFailure;
  }
  // restoreFrom stores errno even when the read went well, so readFailed is what tells a failure,
  // and error is looked at only after it.
  int error = 0;
  bool failed;
  bool readFailed;
  if (options.threads > 1) {
    // The stack size has to be set before restoreInParallel starts the threads that are to have
    // it.
    process::setThreadStackSize(process::kListingThreadStack);
    failed = !restoreInParallel(stream, options, &readFailed, &error);
  } else {
    DumpRestore restore(options.source, options.scope);
    readFailed = !restoreFrom(stream, &restore, &error);
    failed = restore.failed();
  }
  // A failed read makes the whole run fail even when every line before it was applied.
  if (readFailed) {
    reportPathError(options.source, strerror(error));
    failed = true;
  }
  if (!standardInput) {
    fclose(stream);
  }
  return failed ? kExitFailure : kExitSuccess;
}

}  // namespace

constexpr CommandSpec kRestoreCommand = {
    "restore",
    "restore [-P] [--threads N] [FILE|-]",
    "write back the attributes of a dump of getfattr or sorv_attr",
    "usage: sorv_attr restore [-P] [--threads N] [--] [FILE|-]\n"
    "\n"
    "Write back every attribute of a dump read from FILE or standard input, byte for byte,\n"
    "to the paths below the working directory, never through a symbolic link: a path that\n"
    "is absolute, climbs out with '..' or has a link among its directories is refused. Each\n"
    "line that cannot be applied is reported with its number, and the rest go on. The\n"
    "files of a large dump are written side by side on several threads, each file's lines\n"
    "by one of them, the messages in the dump's order.\n"
    "\n",
    kRestoreOptions,
    restoreCommand,
};

}  // namespace sorv::attrtool
