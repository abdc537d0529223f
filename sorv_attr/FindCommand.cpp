// find: the files below the paths whose attributes and facts answer a query, on the walk of
// `list -R`.

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "attribute/ShownText.h"
#include "codec/AttrNames.h"
#include "process/Threads.h"
#include "query/Plan.h"
#include "query/Query.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/FindIndex.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/PathSource.h"
#include "sorv_attr/walk/FileQuery.h"
#include "sorv_attr/walk/CommandWalk.h"

namespace sorv::attrtool {
namespace {

int findCommand(int argc, char** argv);

// The table reaches readCommandLine through kFindCommand, and the loop in findCommand then acts on
// each option given. An id added here needs a case in that switch, or it falls to the default,
// where takeWalkOption has to know it.
constexpr OptionSpec kFindOptions[] = {
    kOneFileSystemOption,
    kDereferenceOption,
    {OptionId::kNoDereference, 'P', "no-dereference", nullptr,
     "never follow symbolic links (the default); the last of -L\nand -P counts"},
    {OptionId::kNull, '0', "null", nullptr,
     "end each path or row with NUL instead of newline (xargs -0);\n"
     "the paths of --files-from end in NUL too"},
    {OptionId::kJson, '\0', "json", nullptr,
     "one JSON object per attribute that the query read, as 'list\n"
     "--json -l' writes it but for the origin"},
    {OptionId::kPrint, '\0', "print", "NAME,...",
     "write these attributes of each file that matches instead\n"
     "(PATH<TAB>NAME<TAB>TYPE_NAME (CODE)<TAB>SIZE<TAB>VALUE, or JSON)"},
    {OptionId::kCount, '\0', "count", nullptr, "print only the number of files that match"},
    {OptionId::kQuiet, 'q', "quiet", nullptr, "print nothing; exit 0 at the first match, else 1"},
    {OptionId::kExplain, '\0', "explain", nullptr,
     "tell on standard error how the query is read and evaluated,\n"
     "and at the end what the walk read"},
    {OptionId::kThreads, '\0', "threads", "N",
     "walk with N threads (default: the number of processors)"},
    {OptionId::kIndex, '\0', "index", "[DB]",
     "answer from the index DB (default: the first index of the\n"
     "cache directory that holds the paths) when it holds every\n"
     "path and attribute the query needs, else walk"},
    {OptionId::kMaxAge, '\0', "max-age", "DURATION",
     "with --index, walk instead when the index's last scan is\n"
     "older than DURATION (N with s, m, h, d or w: 10m)"},
    kFilesFromOption,
    kFiles0FromOption,
};

// A query that does not parse: what was expected, the query and a caret under the byte where
// it stopped.
int queryError(const std::string& text, const query::ParseError& error) {
  // Standard output is buffered and standard error is not, so what was already printed is pushed
  // out first to keep the two in order on a shared terminal.
  fflush(stdout);
  std::string message = "find: the query does not parse: " + error.message;
  fprintf(stderr, "sorv_attr: %s\n", sorv::ShownText(message.c_str(), 2).c_str());
  fputs(query::renderError(text, error, "  ").c_str(), stderr);
  fputs("Try 'sorv_attr find --help'.\n", stderr);
  return kExitUsage;
}

// Takes the names of --print, given as NAME,NAME... and as many times as wanted; false after a
// usage error.
bool takePrintNames(const std::string& list, FindFormat* format) {
  // The bound is <= so that the piece after the last comma is seen even when it is empty. "a,b"
  // gives "a" with at = 2, then "b" with at = 4, which ends the loop; "a," gives "a" and then an
  // empty name, which goes to checkName like the others.
  size_t at = 0;
  while (at <= list.size()) {
    // Without a further comma find gives npos, the largest size_t, which min turns into the end of
    // the list.
    size_t comma = std::min(list.find(',', at), list.size());
    std::string name = list.substr(at, comma - at);
    if (!checkName("find", name)) {
      return false;
    }
    // kernelNameFor wants a place for this answer, but only the name it returns is kept. The two
    // lists grow together, so the same position in both is the same attribute: one name to read it
    // by, one as the user wrote it.
    bool typed = false;
    format->printKernelNames.push_back(codec::kernelNameFor(name, &typed));
    format->printNames.push_back(name);
    at = comma + 1;
  }
  return true;
}

// The counts go to standard error, as all of --explain does, so that standard output holds nothing
// but results for a program reading it.
void explainCounts(const query::Counts& counts) {
  fprintf(stderr,
          "files: %" PRIu64 ", matched: %" PRIu64 ", values read: %" PRIu64
          ", lists of names read: %" PRIu64 ", pairs that could not be compared: %" PRIu64
          ", files whose reads failed: %" PRIu64 "\n",
          counts.files, counts.matched, counts.fetches, counts.lists, counts.incomparable,
          counts.errors);
}

// Settles the options and operands first, then parses the query, and only then touches an index or
// the file system, so a usage error costs no reads. An index that answers ends the command;
// otherwise the walk runs with a FindVisitor that judges each file by the plan.
int findCommand(int argc, char** argv) {
  Arguments args;
  // A value of 0 or more is an exit status and the command is over; a negative one means to go on.
  if (int done = readCommandLine(kFindCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  WalkOptions options;
  // Recursion is not an option of find. It and the default thread count are set before the options
  // are read, so that --threads can replace the default.
  options.recursive = true;
  options.threads = sorv::process::processorCount();
  PathSource paths(args.operands);
  FindFormat format;
  bool json = false;
  bool explain = false;
  bool printGiven = false;
  bool follow = false;
  int progress = 0;
  bool useIndex = false;
  FindIndexRequest fromIndex;
  // PathSource is offered each option first, and those it takes never reach the switch. Options
  // that set the same variable override each other in the order given: with --count -q the output
  // is kQuiet, with -q --count it is kCount.
  for (const GivenOption& option : args.options) {
    if (paths.takeOption(option)) {
      continue;
    }
    switch (option.id) {
      case OptionId::kNoDereference:
        follow = false;
        break;
      case OptionId::kJson:
        json = true;
        break;
      case OptionId::kPrint:
        printGiven = true;
        // Names are appended, so a second --print adds to the first instead of replacing it.
        if (!takePrintNames(option.value, &format)) {
          return kExitUsage;
        }
        break;
      case OptionId::kCount:
        format.output = FindFormat::Output::kCount;
        break;
      case OptionId::kQuiet:
        format.output = FindFormat::Output::kQuiet;
        break;
      case OptionId::kExplain:
        explain = true;
        break;
      case OptionId::kIndex:
        // An --index without a DB leaves db empty, which findFromIndex takes as leave to try the
        // indexes it finds itself.
        useIndex = true;
        fromIndex.db = option.value;
        break;
      case OptionId::kMaxAge:
        if (!parseDuration(option.value, &fromIndex.maxAge)) {
          return usageError("find",
                            "--max-age takes a DURATION such as 10m, not '" + option.value + "'");
        }
        break;
      default:
        // -x, -L (the last of -L and -P counts, as for find), -0 and --threads.
        if (!takeWalkOption("find", option, &options, &paths, &progress, &follow)) {
          return kExitUsage;
        }
    }
  }
  // maxAge starts at -1 and parseDuration gives no negative number, so 0 or more means that
  // --max-age was given, even as 0. The test waits for the end of the loop because --index may
  // come after --max-age.
  if (fromIndex.maxAge >= 0 && !useIndex) {
    return usageError("find", "--max-age is for --index");
  }
  // Operand 0 is the query and those after it are paths, which may be absent only when a list
  // supplies them.
  if (args.operands.empty()) {
    return usageError("find", "missing EXPR");
  }
  if (args.operands.size() < 2 && !paths.hasLists()) {
    return usageError("find", "missing PATH");
  }
  // Output is still kPaths only when neither --count nor --quiet was given, so those two win over
  // --json and --print wherever they stand on the command line.
  if (format.output == FindFormat::Output::kPaths && (json || printGiven)) {
    format.output = FindFormat::Output::kRows;
  }
  format.json = json;
  format.end = options.format.end;
  // Records ended by NUL are meant for a program and keep their exact bytes, even when standard
  // output is a terminal.
  format.forTerminal = format.end != '\0' && sorv::outputIsTerminal(1);
  const std::string& text = args.operands[0];
  query::Node root;
  query::ParseError error;
  if (!query::parse(text, &root, &error)) {
    return queryError(text, error);
  }
  // now and today are the time the command started, the same for every file.
  query::Plan plan(root, query::clockAt(int64_t(time(nullptr))));
  if (explain) {
    fflush(stdout);
    fputs(plan.explain().c_str(), stderr);
  }
  // With --index the walk stays the fallback: a reason found here, or a false from findFromIndex,
  // leads on to the code below the block, and --explain tells which it was.
  if (useIndex) {
    fromIndex.explain = explain;
    fromIndex.oneFileSystem = options.oneFileSystem;
    // The query in operand 0 is left out; the paths stay as typed, since matches are to be printed
    // in that form.
    fromIndex.paths.assign(args.operands.begin() + 1, args.operands.end());
    // The index holds paths and values as they were at its scan; the rest of what the walk can
    // give is the walk's.
    const char* why = follow                 ? "-L follows symbolic links"
                      : paths.hasLists()     ? "the paths come from a list"
                      : (json || printGiven) ? "--json and --print show values as they are now"
                                             : nullptr;
    int status = 0;
    if (why != nullptr) {
      if (explain) {
        fprintf(stderr, "index: walking: %s\n", why);
      }
    } else if (findFromIndex(fromIndex, plan, format, &status)) {
      // True means that the results are already written, so walking as well would print them
      // twice.
      return status;
    }
  }
  // The visitor is made once format has its final values, and it lives in this function because
  // its matches and counts are read after the walk has ended.
  FindVisitor visitor(options, plan, format);
  options.visitor = &visitor;
  // The 1 is the position of the first path among the operands, after EXPR.
  int status = walkCommand("find", args, 1, &paths, &options, progress, follow);
  // The number is printed even when the walk reports a failure; the exit status then tells that it
  // may be incomplete.
  if (format.output == FindFormat::Output::kCount) {
    printf("%" PRIu64 "\n", visitor.printedMatches());
  }
  if (explain) {
    fflush(stdout);
    explainCounts(visitor.counts());
  }
  if (format.output == FindFormat::Output::kQuiet) {
    // As grep -q: a match is success whatever failed before it.
    return visitor.printedMatches() > 0 ? kExitSuccess : kExitFailure;
  }
  // Finding no match is no failure here: only the walk's own outcome counts.
  return status;
}

}  // namespace

// Joins the option table and the help text to findCommand. The usage text repeats options, output
// order and exit statuses by hand, so a change to any of them has to be made here too.
constexpr CommandSpec kFindCommand = {
    "find",
    "find [-x] [-L|-P] [-0] [--json] [--print NAME,...] [--count] [-q] [--index[=DB]] EXPR PATH...",
    "print the files below each path whose attributes match EXPR",
    "usage: sorv_attr find [-x] [-L|-P] [-0] [--json] [--print NAME,...] [--count] [-q]\n"
    "                      [--explain] [--threads N] [--index[=DB] [--max-age DURATION]]\n"
    "                      [--] EXPR PATH...\n"
    "   or: sorv_attr find [OPTION...] --files-from FILE [--] EXPR [PATH...]\n"
    "\n"
    "Print each file at and below each path whose attributes and facts match the query\n"
    "EXPR, in the order of 'list -R', reading only the attributes that EXPR names. EXPR is\n"
    "one argument (quote it): comparisons NAME OP VALUE with == != < <= > >= ~ (contains)\n"
    "=~ (regular expression) and in [...], a bare NAME (exists), && || ! and parentheses,\n"
    "file tests @name @path @type @size @mtime @uid; see sorv_attr(1). Symbolic links are\n"
    "never followed below the paths, no file is opened. With --index the paths come from an\n"
    "index of 'sorv_attr index build' that holds them, in the same order, as at its last scan.\n"
    "  sorv_attr find 'Pages >= 10 && Title ~ \"report\"' ~/Documents\n"
    "Exit status: 0 when the walk worked, whether or not a file matched (with -q: 0 for a\n"
    "match, 1 for none), 1 when a path or an attribute could not be read, 2 for a usage\n"
    "error or a query that does not parse.\n"
    "\n",
    kFindOptions,
    findCommand,
};

}  // namespace sorv::attrtool
