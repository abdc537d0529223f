// index build: a new index of the trees.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "attribute/ShownText.h"
#include "index/Places.h"
#include "index/Store.h"
#include "index/Tree.h"
#include "index/Writer.h"
#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/IndexFiles.h"
#include "sorv_attr/IndexRuns.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/IndexScan.h"

namespace sorv::attrtool {

// Makes a new index database from the trees named on the command line. indexBuildCommand turns
// options and operands into a BuildRequest, and buildIndex carries it out: it creates the store,
// writes its metadata, starts the writer, scans the trees into it and finishes it. Usage errors
// return before the store is created, so a mistyped option leaves the file at DB alone.
// readScanOption takes the thread and progress options; it returns false only after reporting a
// bad thread count, and passes over an id it does not handle with true.
bool readScanOption(const char* command, const GivenOption& option, IndexScanOptions* scan,
                    int* progress) {
  if (option.id == OptionId::kThreads) {
    if (!process::parseThreadCount(option.value, &scan->threads)) {
      usageError(command, "--threads takes a number from 1 to " +
                              std::to_string(process::kMaxThreads) + ", not '" + option.value +
                              "'");
      return false;
    }
  } else if (option.id == OptionId::kProgress || option.id == OptionId::kNoProgress) {
    *progress = option.id == OptionId::kProgress;
  }
  return true;
}

int indexBuildCommand(int argc, char** argv) {
  const char* command = "index build";
  Arguments args;
  // A result of 0 or more is the exit status of a run that is already over; a negative one means
  // the arguments were read and the work goes on.
  if (int done = readCommandLine(kIndexBuildCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  IndexScanOptions scan;
  scan.threads = process::processorCount();
  std::string db;
  std::string trigramList;
  bool force = false;
  // -1 stands for neither progress option given, which leaves the choice to whether standard error
  // is a terminal; of several given, the last one wins.
  int progress = -1;
  for (const GivenOption& option : args.options) {
    std::string error;
    switch (option.id) {
      case OptionId::kDb:
        db = option.value;
        break;
      case OptionId::kOneFileSystem:
        scan.oneFileSystem = true;
        break;
      case OptionId::kNames:
        if (!scan.names.parse(option.value, &error)) {
          return usageError(command, "--names: " + error);
        }
        break;
      case OptionId::kTrigrams: {
        // This filter only checks the patterns, so that a bad one ends as a usage error; the
        // request carries the text, which buildIndex parses again and stores.
        index::NameFilter check;
        if (!check.parse(option.value, &error)) {
          return usageError(command, "--trigrams: " + error);
        }
        trigramList = option.value;
        break;
      }
      case OptionId::kForce:
        force = true;
        break;
      default:
        if (!readScanOption(command, option, &scan, &progress)) {
          return kExitUsage;
        }
        break;
    }
  }
  if (args.operands.empty()) {
    return usageError(command, "missing PATH");
  }
  // The trees, each once: a path below another is in that one's tree.
  std::vector<std::string> roots;
  for (const std::string& path : args.operands) {
    std::string absolute = absoluteOf(path);
    if (absolute.empty()) {
      return kExitFailure;
    }
    roots.push_back(std::move(absolute));
  }
  std::sort(roots.begin(), roots.end());
  std::vector<std::string> kept;
  for (const std::string& root : roots) {
    if (kept.empty() || !index::isWithin(root, kept.back())) {
      kept.push_back(root);
    }
  }
  roots = std::move(kept);
  if (db.empty()) {
    db = index::defaultIndexPath(roots);
    if (db.empty()) {
      return usageError(command,
                        "no --db given, and no cache directory: set HOME or XDG_CACHE_HOME");
    }
    // The directory is made for the default place only; with --db this block is skipped. For
    // /c/index/x.db the part before the last slash is /c/index.
    status_t made = index::makeIndexDirectory(db.substr(0, db.rfind('/')));
    if (made != B_OK) {
      reportPathError(db.substr(0, db.rfind('/')), platform::strerror(made));
      return kExitFailure;
    }
  }
  scan.progress = progress < 0 ? sorv::outputIsTerminal(2) : progress == 1;
  process::setThreadStackSize(process::kListingThreadStack);

  BuildRequest request;
  request.db = db;
  request.roots = std::move(roots);
  request.force = force;
  request.trigrams = trigramList;
  request.scan = std::move(scan);
  return buildIndex(request) ? kExitSuccess : kExitFailure;
}

// Returns true only when the writer finished and the scan succeeded as well. Each failure of the
// store or the writer is reported here against the database's path, so the caller only has to turn
// false into an exit status.
bool buildIndex(const BuildRequest& request, const WriterHooks& hooks) {
  const std::string& db = request.db;
  index::Store store;
  std::string error;
  if (!store.create(db, request.force, &error)) {
    reportPathError(db, error.c_str());
    return false;
  }
  index::WriterOptions writing;
  writing.scanStart = index::now();
  writing.filesPerTransaction = hooks.filesPerTransaction;
  writing.afterFile = hooks.afterFile;
  writing.searchTrigrams = !request.trigrams.empty();
  if (writing.searchTrigrams) {
    writing.trigrams.parse(request.trigrams, &error);
  }
  const IndexScanOptions& scan = request.scan;
  // The patterns and the file system choice are stored with the index, and complete is set to 0
  // before the first entry is read, so a build that breaks off does not leave an index marked as
  // complete.
  if (store.setMeta("names", scan.names.text()) != 0 ||
      store.setMeta("trigrams", request.trigrams) != 0 ||
      store.setMeta("one_file_system", int64_t(scan.oneFileSystem)) != 0 ||
      store.setMeta("complete", int64_t(0)) != 0) {
    reportPathError(db, store.db().message().c_str());
    return false;
  }
  index::Writer writer(store, std::move(writing));
  if (!writer.start(&error)) {
    reportPathError(db, error.c_str());
    return false;
  }
  bool read = buildScan(writer, request.roots, scan);
  // finish is not called on a writer that has failed, and the message then comes from the writer,
  // since error holds only what finish would have set.
  if (writer.failed() || !writer.finish(&error)) {
    reportPathError(db, (writer.failed() ? writer.error() : error).c_str());
    return false;
  }
  // A scan that returned false still had its index finished above; the command then exits with
  // failure although the database is there.
  return read;
}

// commandHelp prints these in this order, with the help text in column 25. The head of --names is
// 22 characters, and with a gap of 2 it fits beside its text; that of --trigrams is 25, so its
// text starts on the next line.
constexpr OptionSpec kIndexBuildOptions[] = {
    {OptionId::kDb, '\0', "db", "DB",
     "the index's file (default: one in the cache directory, named\n"
     "after the paths), made readable by its owner alone"},
    {OptionId::kOneFileSystem, 'x', "one-file-system", nullptr,
     "stay on the file system of each path"},
    {OptionId::kNames, '\0', "names", "GLOB,...",
     "the attributes to hold, by kernel or shown name (default:\n"
     "user.*); * and ? are wildcards, \\ quotes * ? , and \\"},
    {OptionId::kTrigrams, '\0', "trigrams", "GLOB,...",
     "the attributes whose texts '~' finds by their trigrams, for\n"
     "large trees (default: none; '~' then reads every text)"},
    {OptionId::kForce, '\0', "force", nullptr,
     "replace a file at DB that is no index, or a damaged one"},
    {OptionId::kThreads, '\0', "threads", "N",
     "read with N threads (default: the number of processors)"},
    {OptionId::kProgress, '\0', "progress", nullptr,
     "count entries and attributes on standard error (the default\n"
     "when it is a terminal)"},
    {OptionId::kNoProgress, '\0', "no-progress", nullptr, "never"},
};

constexpr CommandSpec kIndexBuildCommand = {
    "index build",
    "index build [--db DB] [-x] [--threads N] [--names GLOB,...] PATH...",
    "make an index of trees",
    "usage: sorv_attr index build [--db DB] [-x] [--threads N] [--names GLOB,...]\n"
    "                             [--trigrams GLOB,...] [--force] [--] PATH...\n"
    "\n"
    "Make a new index of the trees of the paths: every entry, its inode, times, mode and\n"
    "owner, and the values of the attributes that the patterns of --names match. Symbolic\n"
    "links are never followed. An index of the same file is replaced.\n"
    "\n",
    kIndexBuildOptions,
    indexBuildCommand,
};

}  // namespace sorv::attrtool
