// Rows of `find` are `list -l`'s without the origin, which only a file type's schema tells and
// which is not worth reading a schema for: PATH, NAME, "TYPE_NAME (CODE)", SIZE and VALUE joined
// by tabs, or JSON objects with "path", "name", "type", "type_name", "size", "value" and
// "bytes" (and "path_bytes" and "name_bytes" where those are no UTF-8). A file that matches and has
// none of the attributes is a row of its path alone.

#include "sorv_attr/walk/FileQuery.h"

#include <charconv>
#include <new>
#include <string_view>

#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/AttrNames.h"
#include "codec/Encoding.h"
#include "codec/Json.h"
#include "codec/TypeCode.h"
#include "codec/TypedJson.h"
#include "codec/ValueText.h"
#include "platform/Directory.h"
#include "platform/Storage.h"
#include "sorv_attr/Messages.h"

namespace sorv::attrtool {

// What one thread keeps for its files: its evaluator of the shared plan, the attributes that it
// writes of a file, and their memory. Its counts go to the visitor when it goes, on its thread.
struct FindScratch final : WalkScratch {
  FindScratch(FindVisitor* visitor, const query::Plan& plan) : owner(visitor), evaluator(plan) {}
  ~FindScratch() override { owner->addCounts(evaluator.counts()); }

  FindVisitor* owner;
  query::Evaluator evaluator;
  std::vector<query::ReadAttribute> read;
  /// The stored value of an attribute that --print names and the query did not read.
  std::string stored;
  std::string shownName;
  platform::EntryInfo entry;
};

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

void appendShown(std::string* out, const std::string& text, bool forTerminal) {
  if (forTerminal) {
    out->append(sorv::ShownText(text.c_str()).c_str());
  } else {
    out->append(text);
  }
}

void appendNumber(std::string* out, uint64_t number) {
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
  out->append(text, end.ptr);
}

void appendRow(std::string* out, const std::string& path, std::string_view name, type_code type,
               std::string_view value, const FindFormat& format) {
  char typeName[sorv::kTypeTextSize];
  sorv::typeText(type, typeName);
  if (format.json) {
    out->push_back('{');
    codec::appendJsonTextField(out, "path", path);
    out->push_back(',');
    codec::appendJsonTextField(out, "name", name);
    out->append(",\"type\":");
    codec::appendJsonString(out, codec::typeCodeText(type));
    out->append(",\"type_name\":");
    codec::appendJsonString(out, typeName);
    out->append(",\"size\":");
    appendNumber(out, value.size());
    out->append(",\"value\":");
    codec::appendJsonValue(out, type, value);
    out->append(",\"bytes\":\"");
    codec::appendBase64(out, value);
    out->append("\"}");
  } else {
    appendShown(out, path, format.forTerminal);
    out->push_back('\t');
    appendShown(out, std::string(name), format.forTerminal);
    out->push_back('\t');
    out->append(typeName);
    out->append(" (");
    out->append(codec::typeCodeText(type));
    out->append(")\t");
    appendNumber(out, value.size());
    out->push_back('\t');
    codec::appendValueText(out, type, value);
  }
  out->push_back(format.end);
}

void appendPathRow(std::string* out, const std::string& path, const FindFormat& format) {
  if (format.json) {
    out->push_back('{');
    codec::appendJsonTextField(out, "path", path);
    out->push_back('}');
  } else {
    appendShown(out, path, format.forTerminal);
  }
  out->push_back(format.end);
}

// Why a read of the file failed, on a line of its own: the path's where the file is gone or its
// names could not be listed, the attribute's where its value could not be read.
void appendReadError(ListedFile* result, const std::string& path, const std::string& name,
                     status_t status) {
  if (name.empty() || status == B_ENTRY_GONE) {
    appendPathError(result->errors, path, platform::strerror(status));
  } else {
    appendAttrError(result->errors, path, name, platform::strerror(status));
  }
  result->failed = true;
}

}  // namespace

FindVisitor::FindVisitor(const WalkOptions& options, const query::Plan& plan,
                         const FindFormat& format)
    : TreeVisitor(options),
      fPlan(plan),
      fFormat(format),
      fLooksAtEach(plan.needsFact(query::Fact::kSize) || plan.needsFact(query::Fact::kMtime) ||
                   plan.needsFact(query::Fact::kUid)) {}

std::unique_ptr<engine::Scratch> FindVisitor::makeScratch() {
  return std::make_unique<FindScratch>(this, fPlan);
}

size_t FindVisitor::smallestRun() const {
  return kSmallestRun;
}

query::Counts FindVisitor::counts() const {
  std::lock_guard<std::mutex> lock(fCountsLock);
  return fCounts;
}

void FindVisitor::addCounts(const query::Counts& counts) {
  std::lock_guard<std::mutex> lock(fCountsLock);
  fCounts.files += counts.files;
  fCounts.matched += counts.matched;
  fCounts.fetches += counts.fetches;
  fCounts.lists += counts.lists;
  fCounts.incomparable += counts.incomparable;
  fCounts.errors += counts.errors;
}

void FindVisitor::writeOut(std::string_view bytes) {
  if (fFormat.output == FindFormat::Output::kCount ||
      fFormat.output == FindFormat::Output::kQuiet) {
    // A byte for each file that matched.
    fPrinted += bytes.size();
    return;
  }
  TreeVisitor::writeOut(bytes);
}

void FindVisitor::visitFile(const FileAt& file, WalkScratch& walkScratch, ListedFile* result) {
  auto& scratch = static_cast<FindScratch&>(walkScratch);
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
      appendPathError(result->errors, file.shown, platform::strerror(shown));
      result->failed = true;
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
  switch (fFormat.output) {
    case FindFormat::Output::kPaths:
      appendShown(result->out, file.shown, fFormat.forTerminal);
      result->out->push_back(fFormat.end);
      return;
    case FindFormat::Output::kCount:
      result->out->push_back('\n');
      return;
    case FindFormat::Output::kQuiet:
      result->out->push_back('\n');
      result->endsWalk = true;
      return;
    case FindFormat::Output::kRows:
      break;
  }
  size_t rowsBefore = result->out->size();
  if (fFormat.printNames.empty()) {
    scratch.evaluator.readAttributes(&scratch.read);
    for (const query::ReadAttribute& attr : scratch.read) {
      appendRow(result->out, file.shown, attr.name, attr.type, attr.value, fFormat);
    }
  } else {
    // Each name that the query read is taken from what it read; the others are read now.
    scratch.evaluator.readAttributes(&scratch.read);
    for (size_t i = 0; i < fFormat.printNames.size(); ++i) {
      const std::string& kernel = fFormat.printKernelNames[i];
      const std::string& wanted = fFormat.printNames[i];
      const query::ReadAttribute* known = nullptr;
      for (const query::ReadAttribute& attr : scratch.read) {
        if (attr.kernelName == kernel) {
          known = &attr;
        }
      }
      std::string_view name;
      std::string_view value;
      type_code code = 0;
      if (known != nullptr) {
        name = known->name;
        value = known->value;
        code = known->type;
      } else {
        status_t status = source.fetch(kernel.c_str(), &scratch.stored);
        if (status == B_ENTRY_NOT_FOUND) {
          continue;
        }
        if (status != B_OK) {
          appendReadError(result, file.shown, wanted, status);
          continue;
        }
        code = codec::decode(kernel, scratch.stored, &scratch.shownName, &value);
        name = scratch.shownName;
      }
      // A typed name stands for a value that holds a type code, a user.beos. name for a shorter
      // one, as list shows them.
      if (name != wanted) {
        continue;
      }
      appendRow(result->out, file.shown, name, code, value, fFormat);
    }
  }
  if (result->out->size() == rowsBefore) {
    appendPathRow(result->out, file.shown, fFormat);
  }
}

}  // namespace sorv::attrtool
