// index stats: what each index holds, its size and the age of its last scan.

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "attribute/ShownText.h"
#include "index/Places.h"
#include "index/Store.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/IndexFiles.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Gathers the whole report in one string before any of it is printed, so an index that can't be
// opened or read gives only its error on standard error and never half a report on standard
// output. The caller turns false into the exit status and goes on with the next index.
bool printStats(const std::string& db) {
  index::Store store;
  index::IndexInfo info;
  std::string error;
  index::IndexFigures figures;
  // The chain stops at the first step that fails, so error holds the message of that step when it
  // is reported.
  if (!store.open(db, false, &error) || !store.readInfo(&info, &error) ||
      !store.readFigures(&figures, &error)) {
    reportPathError(db, error.c_str());
    return false;
  }
  std::string out = "index: " + db + "\n";
  for (const std::string& root : info.roots) {
    out += "tree: " + root + "\n";
  }
  for (const std::string& root : info.goneRoots) {
    out += "gone: " + root + "\n";
  }
  // Large enough for the longest use: the labels and newlines of the four figures take 33 bytes
  // and four 64-bit numbers at most 20 each, 114 with the closing NUL. A longer label or a fifth
  // figure must be counted against this size, as snprintf cuts without a word.
  char line[160];
  snprintf(line, sizeof line,
           "files: %" PRId64 "\nnames: %" PRId64 "\nvalues: %" PRId64 "\nbytes: %" PRId64 "\n",
           figures.files, figures.names, figures.values, figures.bytes);
  out += line;
  // An index without files would divide by zero, so the line is left out. The quotient is cut to a
  // whole number: 1000 bytes in 3 files show as 333.
  if (figures.files > 0) {
    snprintf(line, sizeof line, "bytes per file: %" PRId64 "\n", figures.bytes / figures.files);
    out += line;
  }
  out += "holds: " + info.names + "\n";
  if (!info.trigrams.empty()) {
    out += "trigrams: " + info.trigrams + "\n";
  }
  if (info.oneFileSystem) {
    out += "one file system: yes\n";
  }
  if (info.complete && info.scanned > 0) {
    // Both times are in nanoseconds: a difference of 2500000000 shows as 2 s. A clock set back
    // since the scan makes the difference negative, which is shown as 0.
    int64_t age = (index::now() - info.scanned) / 1000000000;
    snprintf(line, sizeof line, "age: %" PRId64 " s\n", age < 0 ? 0 : age);
    out += line;
  } else {
    out += "age: unknown: the last scan did not finish\n";
  }
  fputs(sorv::outputIsTerminal() ? sorv::ShownText(out.c_str()).c_str() : out.c_str(), stdout);
  return true;
}

}  // namespace

int indexStatsCommand(int argc, char** argv) {
  Arguments args;
  // A result of 0 or more is an exit status to return at once; a negative one means that the
  // command goes on with args.
  if (int done = readCommandLine(kIndexStatsCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  std::vector<std::string> given;
  for (const GivenOption& option : args.options) {
    if (option.id == OptionId::kDb) {
      given.push_back(option.value);
    }
  }
  if (!args.operands.empty()) {
    return usageError("index stats", "too many operands: the indexes are named by --db");
  }
  std::vector<std::string> indexes;
  if (!indexesToUse("index stats", given, &indexes)) {
    return kExitFailure;
  }
  bool all = true;
  bool first = true;
  for (const std::string& db : indexes) {
    if (!first) {
      fputs("\n", stdout);
    }
    first = false;
    // printStats stands before && so that it runs for each index; with all first, one failure
    // would skip the indexes after it.
    all = printStats(db) && all;
  }
  return all ? kExitSuccess : kExitFailure;
}

constexpr OptionSpec kIndexStatsOptions[] = {
    {OptionId::kDb, '\0', "db", "DB", "the index (default: every index of the cache directory)"},
};

constexpr CommandSpec kIndexStatsCommand = {
    "index stats",
    "index stats [--db DB]...",
    "tell what each index holds",
    "usage: sorv_attr index stats [--db DB]...\n"
    "\n"
    "Print what each index holds: its trees (and those of them that were gone at the last\n"
    "update), files, names and values, its size on disk and the age of its last scan.\n"
    "\n",
    kIndexStatsOptions,
    indexStatsCommand,
};

}  // namespace sorv::attrtool
