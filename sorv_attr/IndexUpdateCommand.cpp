// index update: each index brought up to date with its trees.

#include <string>
#include <vector>

#include "attribute/ShownText.h"
#include "index/Places.h"
#include "index/Store.h"
#include "index/Writer.h"
#include "process/Threads.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/IndexFiles.h"
#include "sorv_attr/IndexRuns.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/IndexScan.h"

namespace sorv::attrtool {

// On false the command returns kExitUsage without a message of its own.
bool readScanOption(const char* command, const GivenOption& option, IndexScanOptions* scan,
                    int* progress);

// What the index holds is decided by the index itself: the file system limit, the name patterns
// and the trigram patterns come from its stored info, and only the other scan options are the
// caller's. An update thus keeps to the rules already recorded, whatever given says of them.
bool updateIndex(const std::string& db, const IndexScanOptions& given, const WriterHooks& hooks) {
  index::Store store;
  std::string error;
  index::IndexInfo info;
  if (!store.open(db, true, &error) || !store.readInfo(&info, &error)) {
    reportPathError(db, error.c_str());
    return false;
  }
  IndexScanOptions scan = given;
  scan.oneFileSystem = info.oneFileSystem;
  index::WriterOptions writing;
  // Taken before the walk begins, so the recorded start is not later than the reading of the
  // entries.
  writing.scanStart = index::now();
  writing.filesPerTransaction = hooks.filesPerTransaction;
  writing.afterFile = hooks.afterFile;
  // An empty pattern string means an index without trigrams; the parse below is then skipped.
  writing.searchTrigrams = !info.trigrams.empty();
  // The patterns were stored in the index, so one that doesn't parse is reported as damage to it,
  // in place of the parser's own text. This comes before the writer exists, so nothing has been
  // started yet.
  if (!scan.names.parse(info.names, &error) ||
      (writing.searchTrigrams && !writing.trigrams.parse(info.trigrams, &error))) {
    reportPathError(db, "the index is damaged: its patterns of names do not read");
    return false;
  }
  // The options are moved into the writer: each field must be set above this line, and writing is
  // not to be read after it.
  index::Writer writer(store, std::move(writing));
  if (!writer.start(&error)) {
    reportPathError(db, error.c_str());
    return false;
  }
  // Kept apart from the state of the writer: when the scan reports a failure but the writer has
  // none, finish still runs, and the failure shows only in the value returned.
  bool read = updateScan(writer, db, scan);
  // A writer that has already failed is not finished. The message is the writer's own when it has
  // failed, otherwise the one that finish left in error.
  if (writer.failed() || !writer.finish(&error)) {
    reportPathError(db, (writer.failed() ? writer.error() : error).c_str());
    return false;
  }
  return read;
}

int indexUpdateCommand(int argc, char** argv) {
  const char* command = "index update";
  Arguments args;
  if (int done = readCommandLine(kIndexUpdateCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  IndexScanOptions scan;
  // Set before the options are read, so that --threads can replace it.
  scan.threads = process::processorCount();
  std::vector<std::string> given;
  // Stays negative when neither progress option is given; the choice then falls to whether
  // standard error is a terminal.
  int progress = -1;
  for (const GivenOption& option : args.options) {
    if (option.id == OptionId::kDb) {
      given.push_back(option.value);
    } else if (!readScanOption(command, option, &scan, &progress)) {
      return kExitUsage;
    }
  }
  // Usage errors are all found before the first index is opened, so a mistyped command changes no
  // index.
  if (!args.operands.empty()) {
    return usageError(command, "too many operands: the indexes are named by --db");
  }
  std::vector<std::string> indexes;
  if (!indexesToUse(command, given, &indexes)) {
    return kExitFailure;
  }
  scan.progress = progress < 0 ? sorv::outputIsTerminal(2) : progress == 1;
  // Comes before the first update, whose scan uses the threads that this size is meant for.
  process::setThreadStackSize(process::kListingThreadStack);
  bool all = true;
  for (const std::string& db : indexes) {
    // The update stands before && so that an index that fails doesn't keep the later ones from
    // being updated; it only turns the exit status into a failure.
    all = updateIndex(db, scan) && all;
  }
  return all ? kExitSuccess : kExitFailure;
}

constexpr OptionSpec kIndexUpdateOptions[] = {
    {OptionId::kDb, '\0', "db", "DB",
     "the index to update (default: every index of the cache\n"
     "directory); may be given more than once"},
    {OptionId::kThreads, '\0', "threads", "N",
     "read with N threads (default: the number of processors)"},
    {OptionId::kProgress, '\0', "progress", nullptr,
     "count the entries read on standard error (the default when it\n"
     "is a terminal)"},
    {OptionId::kNoProgress, '\0', "no-progress", nullptr, "never"},
};

constexpr CommandSpec kIndexUpdateCommand = {
    "index update",
    "index update [--db DB]... [--threads N]",
    "bring each index up to date with its trees",
    "usage: sorv_attr index update [--db DB]... [--threads N] [--progress|--no-progress]\n"
    "\n"
    "Bring each index up to date with its trees: one statx per entry; a directory whose\n"
    "times did not change is not read again, and an entry is read again only where it is\n"
    "another file or its change time moved; a file moved from a directory to a later one\n"
    "keeps its rows. A tree that is gone is told, with exit status 1. Queries go on\n"
    "meanwhile.\n"
    "\n",
    kIndexUpdateOptions,
    indexUpdateCommand,
};

}  // namespace sorv::attrtool
