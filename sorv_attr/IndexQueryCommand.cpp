// index query: a query of find's language answered from indexes.

#include <charconv>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/Encoding.h"
#include "codec/Json.h"
#include "codec/TypeCode.h"
#include "codec/TypedJson.h"
#include "codec/ValueText.h"
#include "index/Coverage.h"
#include "index/Places.h"
#include "index/Search.h"
#include "index/Store.h"
#include "index/Tree.h"
#include "query/Plan.h"
#include "query/PlanData.h"
#include "query/Query.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/IndexFiles.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Answers one query from one or more index files. indexQueryCommand reads the options, parses the
// expression into a single plan and runs a search with it over each index in turn; the hits go
// through callbacks into one text buffer, which is written to standard output in blocks. With
// --json or --print a hit becomes attribute rows, read from the file itself and not from the
// index. An index that fails is reported and the next one is still tried, so the exit status can
// tell of a failure after good output.
constexpr const char* kCommand = "index query";

struct Output {
  char end = '\n';
  bool json = false;
  bool count = false;
  /// The shown names that --print gives, or none for the attributes the query reads.
  std::vector<std::string> print;
  bool printGiven = false;
  /// Whether standard output is a terminal, where control characters of names show as '?'.
  bool terminal = false;
  // Not owned: it points at the plan in indexQueryCommand, and must be set before shown is called
  // without --print.
  const query::Plan* plan = nullptr;
};

// Only a terminal gets the altered form; a pipe or file receives the name's exact bytes, so that
// other programs can use it as a path.
void appendShown(std::string* out, const Output& output, const std::string& text) {
  out->append(output.terminal ? sorv::ShownText(text.c_str()).c_str() : text);
}

void appendNumber(std::string* out, int64_t number) {
  // The longest 64-bit number, the lowest negative one, takes 20 characters. to_chars writes no
  // closing NUL, so the length comes from its end pointer.
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
  out->append(text, end.ptr);
}

// Whether the output shows this attribute of a hit: one that --print names, or one that the
// query reads.
bool shown(const Output& output, const std::string& name) {
  // --print replaces the query's own choice of attributes instead of adding to it, and its names
  // are compared whole, without wildcards.
  if (output.printGiven) {
    for (const std::string& wanted : output.print) {
      if (wanted == name) {
        return true;
      }
    }
    return false;
  }
  const query::PlanData& data = output.plan->data();
  for (const query::PlanTest& test : data.tests) {
    // A test on a plain name must equal the shown name, while a test on a pattern lets in each
    // attribute that the pattern matches, whether or not its value met the test.
    if ((test.subject == query::Subject::Kind::kName && test.shown == name) ||
        (test.subject == query::Subject::Kind::kGlob && query::matches(test.glob, name))) {
      return true;
    }
  }
  return false;
}

// The rows of a hit as `list --json -l` or `list -l` writes them, for the attributes shown, read
// from the file as list reads them; a hit with none of them is its path alone.
void appendRows(std::string* out, const Output& output, const std::string& path,
                const std::string& absolute) {
  AttrFile file(absolute.c_str(), true);
  std::vector<platform::AttrRow> rows;
  // A file that cannot be opened leaves rows empty, so it falls through to the path-only output
  // below without a message.
  if (file.status == B_OK) {
    file.CollectAttributes(&rows, true);
  }
  // The length before the rows tells afterwards whether one was written; rows itself cannot, as
  // those that failed or are not shown are skipped.
  size_t before = out->size();
  for (const platform::AttrRow& row : rows) {
    if (row.status != B_OK || !shown(output, row.name)) {
      continue;
    }
    char typeName[sorv::kTypeTextSize];
    sorv::typeText(row.info.type, typeName);
    if (output.json) {
      out->push_back('{');
      codec::appendJsonTextField(out, "path", path);
      out->push_back(',');
      codec::appendJsonTextField(out, "name", row.name);
      out->append(",\"type\":");
      codec::appendJsonString(out, codec::typeCodeText(row.info.type));
      out->append(",\"type_name\":");
      codec::appendJsonString(out, typeName);
      out->append(",\"size\":");
      appendNumber(out, row.info.size);
      out->append(",\"origin\":\"");
      out->append(sorv::originWord(row.origin));
      out->push_back('"');
      // Without a value both fields are left out of the object. The tab-separated form keeps its
      // last tab instead, so the number of columns stays the same.
      if (row.hasValue) {
        out->append(",\"value\":");
        codec::appendJsonValue(out, row.info.type, row.value);
        out->append(",\"bytes\":\"");
        codec::appendBase64(out, row.value);
        out->push_back('"');
      }
      out->push_back('}');
    } else {
      appendShown(out, output, path);
      out->push_back('\t');
      appendShown(out, output, row.name);
      out->push_back('\t');
      out->append(typeName);
      out->append(" (");
      out->append(codec::typeCodeText(row.info.type));
      out->append(")\t");
      appendNumber(out, row.info.size);
      out->push_back('\t');
      out->append(sorv::originWord(row.origin));
      out->push_back('\t');
      if (row.hasValue) {
        codec::appendValueText(out, row.info.type, row.value);
      }
    }
    // Each row gets the chosen end, so with -0 it is rows, not files, that are separated by NUL.
    out->push_back(output.end);
  }
  if (out->size() == before) {
    if (output.json) {
      out->push_back('{');
      codec::appendJsonTextField(out, "path", path);
      out->push_back('}');
    } else {
      appendShown(out, output, path);
    }
    out->push_back(output.end);
  }
}

std::vector<std::string> splitNames(const std::string& list) {
  std::vector<std::string> names;
  std::string name;
  // The loop runs one step past the last character so that the final name is stored too. A
  // backslash takes the next character as it is: "a\,b,c" gives "a,b" and "c". One at the very end
  // stays in the name, and an empty list gives one empty name.
  for (size_t at = 0; at <= list.size(); ++at) {
    if (at == list.size() || list[at] == ',') {
      names.push_back(std::move(name));
      // A moved-from string has no promised content, so it is cleared before the next name is
      // gathered.
      name.clear();
    } else if (list[at] == '\\' && at + 1 < list.size()) {
      name.push_back(list[++at]);
    } else {
      name.push_back(list[at]);
    }
  }
  return names;
}

}  // namespace

// Checks the whole command line and the query before it opens an index, so usage errors come
// before any output of hits. The first operand is the expression and the rest are paths that
// narrow the search.
int indexQueryCommand(int argc, char** argv) {
  Arguments args;
  if (int done = readCommandLine(kIndexQueryCommand, argc, argv, &args); done >= 0) {
    return done;
  }
  Output output;
  std::vector<std::string> given;
  index::SearchOptions options;
  bool explain = false;
  for (const GivenOption& option : args.options) {
    switch (option.id) {
      case OptionId::kDb:
        given.push_back(option.value);
        break;
      case OptionId::kNull:
        output.end = '\0';
        break;
      case OptionId::kJson:
        output.json = true;
        break;
      case OptionId::kPrint:
        output.print = splitNames(option.value);
        output.printGiven = true;
        for (const std::string& name : output.print) {
          if (!checkName(kCommand, name)) {
            return kExitUsage;
          }
        }
        break;
      case OptionId::kCount:
        output.count = true;
        // Counting needs no paths in itself; they are turned on again below when several indexes
        // are searched, to tell repeated files apart.
        options.wantPaths = false;
        break;
      case OptionId::kLimit: {
        const std::string& text = option.value;
        unsigned long long limit = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
        // The whole text has to be one number in range: "10x" stops before its end, "-1" has a
        // sign that an unsigned number may not have, and one too large sets the error.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
          return usageError(kCommand, "--limit takes a number of paths, not '" + text + "'");
        }
        options.limit = size_t(limit);
        break;
      }
      case OptionId::kCheck:
        options.check = true;
        break;
      case OptionId::kExplain:
        explain = true;
        break;
      default:
        break;
    }
  }
  if (args.operands.empty()) {
    return usageError(kCommand, "missing EXPR");
  }
  const std::string& text = args.operands[0];
  query::Node root;
  query::ParseError parseError;
  if (!query::parse(text, &root, &parseError)) {
    reportUsage(std::string(kCommand) + ": the query does not parse: " + parseError.message,
                nullptr);
    fputs(query::renderError(text, parseError, "  ").c_str(), stderr);
    return kExitUsage;
  }
  output.terminal = sorv::outputIsTerminal();
  // The plan is made once, with one clock, so tests that depend on the time use the same moment in
  // each index.
  query::Plan plan(root, query::clockAt(index::now() / 1000000000));
  output.plan = &plan;
  std::vector<std::string> paths(args.operands.begin() + 1, args.operands.end());
  if (index::workingDirectory(&options.workingDirectory) != B_OK && !paths.empty()) {
    reportPathError(".", platform::strerror(B_ENTRY_NOT_FOUND));
    return kExitFailure;
  }
  std::vector<std::string> indexes;
  if (!indexesToUse(kCommand, given, &indexes)) {
    return kExitFailure;
  }
  // Only the cache directory can give an empty list, since a --db is taken without looking for it.
  if (indexes.empty()) {
    reportUsage("no index (sorv_attr index build makes one)", nullptr);
    return kExitFailure;
  }
  if (explain) {
    fputs(plan.explain().c_str(), stdout);
  }
  bool failed = false;
  std::vector<bool> held(paths.size(), false);
  std::set<std::string> printed;
  uint64_t count = 0;
  std::string out;
  for (const std::string& db : indexes) {
    index::Store store;
    index::IndexInfo info;
    std::string error;
    // One index that cannot be opened or read does not end the run; the others still answer, and
    // the exit status becomes a failure.
    if (!store.open(db, false, &error) || !store.readInfo(&info, &error)) {
      reportPathError(db, error.c_str());
      failed = true;
      continue;
    }
    // The paths of the command line that lie in this index's trees; none of them, none asked.
    index::SearchOptions each = options;
    if (!paths.empty()) {
      each.paths.clear();
      for (size_t i = 0; i < paths.size(); ++i) {
        std::string absolute = index::absolutePath(options.workingDirectory, paths[i]);
        for (const std::string& tree : info.roots) {
          if (index::isWithin(absolute, tree)) {
            // The path goes in as it was typed, not in its absolute form. Leaving the loop at the
            // first tree that holds it keeps it from being added twice.
            each.paths.push_back(paths[i]);
            // Marked before the check of the attribute names below, so a path whose index lacks an
            // attribute is not also reported as held by none.
            held[i] = true;
            break;
          }
        }
      }
      // This must skip the index: with an empty list of paths the search would not be narrowed at
      // all.
      if (each.paths.empty()) {
        continue;
      }
    }
    std::string missing;
    // An index that does not hold an attribute of the query cannot answer it, so it is refused
    // with a message instead of seeming to have no matches.
    if (!index::holdsNames(info, plan, &missing)) {
      reportPathError(
          db,
          ("the index holds no attribute " + missing + " (it holds " + info.names + ")").c_str());
      failed = true;
      continue;
    }
    // An unfinished index is still searched, as there is no continue here, but its answer may lack
    // files and so counts as a failure.
    if (!info.complete) {
      reportPathError(db,
                      "the index's last scan did not finish: 'sorv_attr index update' "
                      "completes it");
      failed = true;
    }
    if (options.limit != SIZE_MAX) {
      each.limit = options.limit > count ? options.limit - size_t(count) : 0;
    }
    // Two indexes may hold one file, which is one match: its path tells.
    each.wantPaths = options.wantPaths || indexes.size() > 1;
    index::Search search(store, plan, each);
    if (!search.prepare(&error)) {
      reportPathError(db, error.c_str());
      failed = true;
      continue;
    }
    if (explain) {
      fputs(search.explain().c_str(), stdout);
    }
    index::Search::Callbacks callbacks;
    callbacks.hit = [&](const index::Hit& hit) {
      // A file that two indexes hold is one match, in the first of them.
      if (indexes.size() > 1 && !printed.insert(hit.path).second) {
        return true;
      }
      ++count;
      // The text buffer stays empty under --count, and --json and --print then have no effect.
      if (output.count) {
        return true;
      }
      if (output.json || output.printGiven) {
        appendRows(&out, output, hit.path, hit.absolute);
      } else {
        appendShown(&out, output, hit.path);
        out.push_back(output.end);
      }
      // Output is gathered and written once it passes 65536 bytes, which keeps memory bounded for
      // large results. Each write must be followed by a clear, or the same hits would appear
      // again.
      if (out.size() > (64 << 10)) {
        fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
      return true;
    };
    // The hits gathered so far are passed to standard output before the message about a file; the
    // search's other results are kept, and only the exit status changes.
    callbacks.problem = [&](const std::string& path, const std::string& why) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
      reportPathError(path, why.c_str());
      failed = true;
    };
    if (!search.run(callbacks, &error)) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
      reportPathError(db, error.c_str());
      failed = true;
    }
    if (options.limit != SIZE_MAX && count >= options.limit) {
      break;
    }
  }
  // Writes what is left below the block size; without it a short result would never appear.
  fwrite(out.data(), 1, out.size(), stdout);
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!held[i]) {
      reportPathError(paths[i], "no index holds it");
      failed = true;
    }
  }
  if (output.count) {
    printf("%llu\n", static_cast<unsigned long long>(count));
  }
  // Finding nothing is no failure: the status is 0 unless a problem was reported on the way.
  return failed ? kExitFailure : kExitSuccess;
}

// Only --db gathers its values when repeated; for --print and --limit the last one given replaces
// those before it.
constexpr OptionSpec kIndexQueryOptions[] = {
    {OptionId::kDb, '\0', "db", "DB",
     "the index to query (default: every index of the cache\n"
     "directory); may be given more than once"},
    {OptionId::kNull, '0', "null", nullptr, "end each path with NUL instead of newline"},
    {OptionId::kJson, '\0', "json", nullptr,
     "one JSON object per attribute the query reads per file, as\n"
     "'list --json -l' writes it"},
    {OptionId::kPrint, '\0', "print", "NAME,...",
     "show these attributes of each file, as 'list -l' or with --json\n"
     "as 'list --json -l' shows them"},
    {OptionId::kCount, '\0', "count", nullptr, "print the number of matching files alone"},
    {OptionId::kLimit, '\0', "limit", "N", "stop after N files"},
    {OptionId::kCheck, '\0', "check", nullptr,
     "read each file again and leave out those that no longer match"},
    {OptionId::kExplain, '\0', "explain", nullptr,
     "print the parsed query, the plan and the way into the index"},
};

// The name has to keep its "index " beginning, which indexCommand skips to find "query". The about
// text ends with a blank line because the options are appended straight after it.
constexpr CommandSpec kIndexQueryCommand = {
    "index query",
    "index query [--db DB]... [-0] [--json] [--count] EXPR [PATH...]",
    "print the indexed files that match a query",
    "usage: sorv_attr index query [--db DB]... [-0] [--json] [--print NAME,...] [--count]\n"
    "                             [--limit N] [--check] [--explain] [--] EXPR [PATH...]\n"
    "\n"
    "Print the paths of the indexed files that match the query EXPR of 'sorv_attr find', in\n"
    "the index's order; with PATH only those below each PATH, shown below it as find shows\n"
    "them. Exit status 0 also when nothing matched.\n"
    "\n",
    kIndexQueryOptions,
    indexQueryCommand,
};

}  // namespace sorv::attrtool
