/*
 * Answers a find query from a stored index instead of the file system. findFromIndex gathers the
 * candidate indexes, describes the walk that was asked for, and takes the first index that covers
 * it; searchBelow then collects the matches of one path at a time and sorts them with
 * walkOrderLess, so that they come out as a walk would give them. Nothing goes to standard output
 * before an index is accepted, which leaves the caller free to walk after a false.
 */
#include "sorv_attr/FindIndex.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "attribute/ShownText.h"
#include "index/Coverage.h"
#include "index/Places.h"
#include "index/Search.h"
#include "index/Store.h"
#include "index/Tree.h"
#include "query/Duration.h"
#include "sorv_attr/Commands.h"
#include "sorv_attr/IndexFiles.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

void tell(const FindIndexRequest& request, const std::string& line) {
  if (request.explain) {
    fprintf(stderr, "index: %s\n", sorv::ShownText(line.c_str()).c_str());
  }
}

// The matches below one path of the command line, in the walk's order; false after a message
// when the search failed.
bool searchBelow(index::Store& store, const query::Plan& plan, const std::string& path,
                 const std::string& workingDirectory, bool firstOnly,
                 std::vector<std::string>* found) {
  index::SearchOptions options;
  // One path per search keeps the results grouped in command-line order; sorting happens only
  // within a path.
  options.paths = {path};
  options.workingDirectory = workingDirectory;
  if (firstOnly) {
    options.limit = 1;
  }
  index::Search search(store, plan, options);
  std::string error;
  bool failed = false;
  index::Search::Callbacks callbacks;
  callbacks.hit = [&](const index::Hit& hit) {
    found->push_back(hit.path);
    return !firstOnly;
  };
  // A problem marks the search as failed but does not drop the matches, which the caller still
  // counts and prints.
  callbacks.problem = [&](const std::string& where, const std::string& why) {
    reportPathError(where, why.c_str());
    failed = true;
  };
  // run is reached only after prepare succeeds, and either one leaves its reason in error.
  if (!search.prepare(&error) || !search.run(callbacks, &error)) {
    reportPathError(path, error.c_str());
    return false;
  }
  std::sort(found->begin(), found->end(), walkOrderLess);
  return !failed;
}

}  // namespace

// Plain byte order would put "a.txt" before "a/b", as '.' is 0x2E and '/' is 0x2F. With '/'
// counted as 0, "a/b" comes first, right after its directory "a".
bool walkOrderLess(const std::string& a, const std::string& b) {
  // A '/' ends a name, so it sorts before every byte that a name may hold.
  size_t size = std::min(a.size(), b.size());
  for (size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) {
      // The casts keep bytes from 0x80 up after ASCII where char is signed.
      unsigned char left = a[i] == '/' ? 0 : static_cast<unsigned char>(a[i]);
      unsigned char right = b[i] == '/' ? 0 : static_cast<unsigned char>(b[i]);
      return left < right;
    }
  }
  // A path that begins the other comes first; equal paths give false, as std::sort requires.
  return a.size() < b.size();
}

bool parseDuration(const std::string& text, int64_t* nanoseconds) {
  uint64_t count = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, count);
  // Refuses text without leading digits (empty or signed), a number too large for 64 bits, and
  // more than one character after the digits, such as "10ms".
  if (stop == text.data() || error != std::errc() || end - stop > 1) {
    return false;
  }
  uint64_t unit = 1;
  if (stop != end) {
    unit = query::durationUnitSeconds(*stop);
    if (unit == 0) {
      return false;
    }
  }
  // The most whole seconds whose nanoseconds fit in int64_t, 9223372036. Dividing it by the unit
  // avoids overflow in count * unit: for a unit of 604800 seconds the limit is 15250.
  constexpr uint64_t kMost = uint64_t(INT64_MAX) / 1000000000;
  if (count > kMost / unit) {
    return false;
  }
  *nanoseconds = int64_t(count * unit) * 1000000000;
  return true;
}

bool findFromIndex(const FindIndexRequest& request, const query::Plan& plan,
                   const FindFormat& format, int* status) {
  std::vector<std::string> indexes;
  // A named index is the only candidate; no other is tried when it does not answer.
  if (!request.db.empty()) {
    indexes.push_back(request.db);
  } else if (!indexesToUse("find", {}, &indexes)) {
    return false;
  }
  std::string workingDirectory;
  if (index::workingDirectory(&workingDirectory) != B_OK) {
    tell(request, "walking: the working directory cannot be found");
    return false;
  }
  // What the index has to match: absolute paths, the file system limit, and one reading of the
  // clock for all candidates.
  index::Freshness walk;
  for (const std::string& path : request.paths) {
    walk.paths.push_back(index::absolutePath(workingDirectory, path));
  }
  walk.oneFileSystem = request.oneFileSystem;
  walk.maxAge = request.maxAge;
  walk.now = index::now();
  if (indexes.empty()) {
    tell(request, "walking: there is no index (sorv_attr index build makes one)");
  }
  for (const std::string& db : indexes) {
    index::Store store;
    index::IndexInfo info;
    std::string error;
    // An index that cannot be read is passed over like one that does not answer, and the next gets
    // its turn.
    if (!store.open(db, false, &error) || !store.readInfo(&info, &error)) {
      tell(request, "walking: " + db + ": " + error);
      continue;
    }
    std::string why;
    if (!index::answers(info, plan, walk, &why) ||
        !index::holdsStarts(store, request.paths, workingDirectory, &why)) {
      tell(request, "walking: " + db + " does not answer: " + why);
      continue;
    }
    int64_t age = (walk.now - info.scanned) / 1000000000;
    tell(request, "answered by " + db + ", scanned " + std::to_string(age) + " s ago");
    bool quiet = format.output == FindFormat::Output::kQuiet;
    bool failed = false;
    uint64_t count = 0;
    std::string out;
    for (const std::string& path : request.paths) {
      std::vector<std::string> found;
      if (!searchBelow(store, plan, path, workingDirectory, quiet, &found)) {
        failed = true;
      }
      count += found.size();
      // One match settles a quiet query, so the remaining paths are not searched.
      if (quiet && count > 0) {
        break;
      }
      if (format.output != FindFormat::Output::kPaths) {
        continue;
      }
      for (const std::string& hit : found) {
        out.append(format.forTerminal ? sorv::ShownText(hit.c_str()).c_str() : hit);
        out.push_back(format.end);
      }
      // Written by length, because the records may end in NUL.
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    if (format.output == FindFormat::Output::kCount) {
      printf("%" PRIu64 "\n", count);
    }
    if (request.explain) {
      fflush(stdout);
      fprintf(stderr, "matched: %" PRIu64 ", from the index\n", count);
    }
    if (quiet) {
      *status = count > 0 ? kExitSuccess : kExitFailure;
    } else {
      *status = failed ? kExitFailure : kExitSuccess;
    }
    // True even after a failed search: matches may already be printed, and the failure is in
    // status.
    return true;
  }
  return false;
}

}  // namespace sorv::attrtool
