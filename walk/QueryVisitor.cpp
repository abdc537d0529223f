#include "walk/QueryVisitor.h"

#include <new>
#include <string_view>

#include "codec/AttrNames.h"
#include "platform/Directory.h"
#include "platform/Storage.h"

namespace sorv::walk {
namespace {

// A file costs find a system call or two, about as much as taking a run from the queue and
// entering its directory: runs of fewer entries would spend more on the claiming than on the
// files. (On 15 threads, over directories of 100 files, runs of 16 take half the time of runs
// of 3.)
constexpr size_t kSmallestRun = 16;

// The attributes of one entry as the query reads them: by the name that reaches it from the
// thread's working directory, one read each.
class EntrySource final : public query::AttrSource {
 public:
  explicit EntrySource(const std::string& local) : fLocal(local) {}

  status_t fetch(const char* kernelName, std::string* stored) override {
    return platform::storage().readKernelAttr(fLocal, kernelName, stored);
  }
  status_t listNames(std::string* names) override {
    return platform::storage().listKernelNames(fLocal, names);
  }

 private:
  const std::string& fLocal;
};

// The last component of a path as find's -name takes it: "dir/" is "dir", "/" is "/".
std::string_view lastComponent(std::string_view path) {
  if (path.empty()) {
    return path;
  }
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') {
    --end;
  }
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string_view::npos || end == 1) {
    return path.substr(0, end);
  }
  return path.substr(slash + 1, end - slash - 1);
}

}  // namespace

QueryScratch::~QueryScratch() {
  owner->addCounts(evaluator.counts());
}

QueryVisitor::QueryVisitor(const TreeOptions& options, WalkSink& sink, const query::Plan& plan)
    : TreeVisitor(options, sink),
      fPlan(plan),
      fLooksAtEach(plan.needsFact(query::Fact::kSize) || plan.needsFact(query::Fact::kMtime) ||
                   plan.needsFact(query::Fact::kUid)) {}

std::unique_ptr<engine::Scratch> QueryVisitor::makeScratch() {
  return std::make_unique<QueryScratch>(this, fPlan);
}

size_t QueryVisitor::smallestRun() const {
  return kSmallestRun;
}

query::Counts QueryVisitor::counts() const {
  std::lock_guard<std::mutex> lock(fCountsLock);
  return fCounts;
}

void QueryVisitor::addCounts(const query::Counts& counts) {
  std::lock_guard<std::mutex> lock(fCountsLock);
  fCounts.files += counts.files;
  fCounts.matched += counts.matched;
  fCounts.fetches += counts.fetches;
  fCounts.lists += counts.lists;
  fCounts.incomparable += counts.incomparable;
  fCounts.errors += counts.errors;
}

// Why a read of the file failed: the path's where the file is gone or its names could not be
// listed, the attribute's where its value could not be read.
void QueryVisitor::appendReadError(ListedFile* listed, const std::string& path,
                                   const std::string& name, status_t status) const {
  appendFailure(listed, path, status == B_ENTRY_GONE ? std::string_view() : name, status);
}

bool QueryVisitor::valueOf(const FileAt& file, QueryScratch& scratch, const std::string& kernel,
                           const std::string& wanted, ListedFile* listed,
                           MatchedValue* value) const {
  const query::ReadAttribute* known = nullptr;
  for (const query::ReadAttribute& attr : scratch.read) {
    if (attr.kernelName == kernel) {
      known = &attr;
    }
  }
  if (known != nullptr) {
    value->name = known->name;
    value->value = known->value;
    value->type = known->type;
  } else {
    status_t status =
        platform::storage().readKernelAttr(file.local, kernel.c_str(), &scratch.stored);
    if (status == B_ENTRY_NOT_FOUND) {
      return false;
    }
    if (status != B_OK) {
      appendReadError(listed, file.shown, wanted, status);
      return false;
    }
    value->type = codec::decode(kernel, scratch.stored, &scratch.shownName, &value->value);
    value->name = scratch.shownName;
  }
  // A typed name stands for a value that holds a type code, a user.beos. name for a shorter
  // one, as list shows them.
  return value->name == wanted;
}

void QueryVisitor::visitFile(const FileAt& file, WalkScratch& walkScratch, ListedFile* result) {
  auto& scratch = static_cast<QueryScratch&>(walkScratch);
  query::FileFacts facts;
  facts.path = file.shown;
  facts.name = lastComponent(file.shown);
  uint32_t type = file.found != nullptr ? file.found->identity.type : 0;
  // What the directory's read told is all that a file needs, unless the query asks for more: a
  // directory is looked at for the device and inode that its walk checks and the volume that -x
  // keeps to.
  bool look = file.found == nullptr || fLooksAtEach || platform::isDirectoryType(type);
  if (look) {
    platform::EntryInfo& entry = scratch.entry;
    entry = platform::storage().statEntry(file.local);
    if (entry.status != B_OK) {
      // Nothing at a path of the command line is a missing file, as list and dump say; an entry
      // that the directory's read found is one gone since.
      status_t shown = entry.status;
      if (shown == B_ENTRY_NOT_FOUND) {
        shown = file.found != nullptr ? B_ENTRY_GONE : kFileNotFound;
      }
      appendFailure(result, file.shown, {}, shown);
      return;
    }
    type = entry.identity.type;
    result->volume = entry.volume;
    facts.size = entry.size;
    facts.mtimeSeconds = entry.modifiedSeconds;
    facts.mtimeNanoseconds = entry.modifiedNanoseconds;
    facts.uid = entry.owner;
    if (platform::isDirectoryType(type)) {
      result->found = entry;
    }
  } else {
    result->volume = file.found->volume;
  }
  result->type = type;
  facts.type = platform::fileTypeLetter(type);
  EntrySource source(file.local);
  query::Outcome outcome = scratch.evaluator.evaluate(facts, source);
  if (outcome.verdict == query::Verdict::kError) {
    appendReadError(result, file.shown, outcome.name, outcome.status);
    return;
  }
  if (outcome.verdict != query::Verdict::kMatch) {
    return;
  }
  matched(file, scratch, result);
}

}  // namespace sorv::walk
