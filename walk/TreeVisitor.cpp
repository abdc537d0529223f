#include "walk/TreeVisitor.h"

#include <cerrno>
#include <chrono>
#include <new>
#include <string_view>
#include <utility>

#include "walk/TreeWalk.h"

namespace sorv::walk {
namespace {

// An output that grew far beyond most keeps no more memory than this for its next task.
constexpr size_t kKeptOutput = 256 << 10;

// An entry of a task whose printing is more than its lines: one with messages for standard
// error, or the first whose dump left out a leading '/'.
struct Mark {
  /// The task's output before this entry, and up to and with it.
  size_t outBegin = 0;
  size_t outEnd = 0;
  /// The task's messages up to and with this entry.
  size_t errorsEnd = 0;
  /// The task's entries and attributes up to and with this entry, for the progress line.
  size_t entries = 0;
  size_t attributes = 0;
  /// The entry's index in its directory.
  size_t index = 0;
  /// A failure that the messages had no memory for.
  status_t untold = B_OK;
  /// The entry's dump left out the leading '/' of its path.
  bool strippedRoot = false;
};

// What the entries of one task give for standard output and standard error, in their order.
struct WalkOutput final : engine::TaskOutput {
  bool prepare(size_t entries) override {
    // Room for the marks of each entry, so that listing them allocates none: an entry has at most
    // two, its own and that of a directory below it that found no memory to be walked.
    try {
      marks.reserve(2 * entries);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  size_t bytes() const override { return out.size(); }

  void clear() override {
    if (out.capacity() > kKeptOutput) {
      std::string().swap(out);
    }
    if (errors.capacity() > kKeptOutput) {
      std::string().swap(errors);
    }
    out.clear();
    errors.clear();
    marks.clear();
    attributes = 0;
    failed = false;
  }

  std::string out;
  std::string errors;
  std::vector<Mark> marks;
  size_t attributes = 0;
  bool failed = false;
};

// A directory's path and an entry's name as find joins them, with no second '/' after one that
// ends the path, or as getfattr does (always), whose bytes a dump keeps.
void joinPath(const std::string& directory, std::string_view name, bool always, std::string* path) {
  path->assign(directory);
  if (always || path->back() != '/') {
    path->push_back('/');
  }
  path->append(name);
}

// begin is the first entry of the task whose output it is, outBegin where the entry's output
// begins.
void addMark(WalkOutput& output, size_t begin, size_t index, size_t outBegin,
             const ListedFile& listed) {
  output.failed = output.failed || listed.failed;
  Mark mark;
  mark.outBegin = outBegin;
  mark.outEnd = output.out.size();
  mark.errorsEnd = output.errors.size();
  mark.entries = index - begin + 1;
  mark.attributes = output.attributes;
  mark.index = index;
  mark.untold = listed.untold;
  mark.strippedRoot = listed.strippedRoot;
  // The room for the marks of every entry was made when the task was prepared: a push_back that
  // had to grow the vector could throw on a worker thread, which nothing above catches.
  output.marks.push_back(mark);
}

// The printing thread's place in the task being printed.
struct Printed {
  size_t out = 0;
  size_t errors = 0;
  size_t entries = 0;
  size_t attributes = 0;
};

}  // namespace

void TreeVisitor::writeOut(std::string_view bytes) {
  fSink.write(bytes);
}

void TreeVisitor::appendFailure(ListedFile* listed, const std::string& path, std::string_view name,
                                status_t status) const {
  try {
    fSink.appendError(listed->errors, path, name, status);
  } catch (const std::bad_alloc&) {
    listed->untold = status;
  }
  listed->failed = true;
}

TreeVisitor::TreeVisitor(const TreeOptions& options, WalkSink& sink)
    : fOptions(options), fSink(sink), fOpen(&options.keptDirectories) {}

std::unique_ptr<WalkDirectory> TreeVisitor::top(const std::vector<std::string>& paths,
                                                const std::vector<std::string>& shown) {
  auto top = std::make_unique<WalkDirectory>(paths.size(), &fOpen);
  top->paths = &paths;
  top->shown = shown.empty() ? nullptr : &shown;
  // The paths of the command line are taken from where the process is when the walk starts,
  // whichever directory a thread is in.
  if (status_t status = platform::storage().workingDirectory(&top->handle); status != B_OK) {
    fSink.tellError(".", status);
    return nullptr;
  }
  return top;
}

std::unique_ptr<engine::Scratch> TreeVisitor::makeScratch() {
  return std::make_unique<WalkScratch>();
}

std::unique_ptr<engine::TaskOutput> TreeVisitor::makeOutput() {
  return std::make_unique<WalkOutput>();
}

void TreeVisitor::list(engine::Listing& listing, engine::Scratch& scratch) {
  auto& walkScratch = static_cast<WalkScratch&>(scratch);
  auto& directory = static_cast<WalkDirectory&>(listing.group());
  size_t first = listing.begin();
  const platform::DirectoryHandle* at = &directory.handle;
  platform::DirectoryHandle reopened;
  if (!at->isOpen()) {
    if (status_t status = fOpen.reopen(directory, &reopened); status != B_OK) {
      failRun(listing, status);
      fOpen.listed(&directory, listing.end() - first);
      return;
    }
    at = &reopened;
  }
  bool entered = walkScratch.directory.enter(*at);
  for (size_t index = first; index < listing.end(); ++index) {
    listEntry(listing, index, *at, entered, walkScratch);
  }
  fOpen.listed(&directory, listing.end() - first);
}

void TreeVisitor::listEntry(engine::Listing& listing, size_t index,
                            const platform::DirectoryHandle& at, bool entered,
                            WalkScratch& scratch) {
  if (stopRequested()) {
    // The caller ended the walk: this entry and those after it are neither listed nor printed.
    fEnded = true;
    listing.endRun(index);
    return;
  }
  const auto& directory = static_cast<const WalkDirectory&>(listing.group());
  auto& output = static_cast<WalkOutput&>(listing.output());
  size_t outBefore = output.out.size();
  size_t errorsBefore = output.errors.size();
  ListedFile listed(&output.out, &output.errors);
  std::string_view name = directory.name(index);
  try {
    if (directory.paths != nullptr) {
      scratch.shown.assign(directory.shown != nullptr ? (*directory.shown)[index] : name);
    } else {
      joinPath(directory.path, name, fOptions.slashAlways, &scratch.shown);
    }
    if (entered || directory.paths != nullptr) {
      scratch.local.assign(name);
    } else {
      // Where the thread cannot make the directory its working directory, the entry is named
      // through the directory's handle all the same, never by the path from the top.
      scratch.local.assign("/proc/self/fd/");
      scratch.local.append(std::to_string(at.get()));
      scratch.local.push_back('/');
      scratch.local.append(name);
    }
  } catch (const std::bad_alloc&) {
    listed.untold = B_NO_MEMORY;
    listed.failed = true;
    addMark(output, listing.begin(), index, outBefore, listed);
    return;
  }
  // An entry whose type the directory's read told is set up from what it told; one of a file
  // system that tells no type, or a path of the command line, from its path.
  uint32_t told = directory.paths == nullptr ? directory.entries.fileType(index) : 0;
  if (told != 0) {
    scratch.found = directory.facts.found;
    scratch.found.identity.inode = directory.entries.inode(index);
    scratch.found.identity.type = told;
  }
  FileAt file{scratch.local, scratch.shown, told != 0 ? &scratch.found : nullptr,
              told != 0 ? &directory.facts.volume : nullptr};
  try {
    visitFile(file, scratch, &listed);
  } catch (const std::bad_alloc&) {
    output.out.resize(outBefore);
    output.errors.resize(errorsBefore);
    listed.attributes = 0;
    appendFailure(&listed, scratch.shown, {}, B_NO_MEMORY);
  }
  int32_t startVolume = directory.paths != nullptr ? listed.volume : directory.startVolume;
  if (fOptions.oneFileSystem && listed.volume >= 0 && listed.volume != startVolume) {
    // On another volume: neither listed nor walked.
    output.out.resize(outBefore);
    output.errors.resize(errorsBefore);
    return;
  }
  output.attributes += listed.attributes;
  output.failed = output.failed || listed.failed;
  std::unique_ptr<WalkDirectory> below;
  if (fOptions.recursive && !listed.endsWalk && listed.volume >= 0 &&
      platform::isDirectoryType(listed.type)) {
    below = readBelow(directory, index, at, startVolume, &listed, scratch.shown,
                      &scratch.directoryBuffer);
  }
  if (output.errors.size() > errorsBefore || listed.untold != B_OK ||
      (listed.strippedRoot && !fStripNoticed)) {
    addMark(output, listing.begin(), index, outBefore, listed);
  }
  if (listed.endsWalk) {
    fEnded = true;
    listing.endRun(index);
    return;
  }
  // Its entries are printed right after its own line; the output of the entries after it goes
  // elsewhere from now on.
  if (below != nullptr && listing.descend(index, std::move(below)) != B_OK) {
    ListedFile unwalked(&output.out, &output.errors);
    appendFailure(&unwalked, scratch.shown, {}, B_NO_MEMORY);
    addMark(output, listing.begin(), index, output.out.size(), unwalked);
  }
}

std::unique_ptr<WalkDirectory> TreeVisitor::readBelow(const WalkDirectory& directory, size_t index,
                                                      const platform::DirectoryHandle& at,
                                                      int32_t startVolume, ListedFile* listed,
                                                      const std::string& shown,
                                                      platform::DirectoryBuffer* buffer) {
  status_t status = B_OK;
  try {
    std::string nameAbove(directory.name(index));
    platform::DirectoryHandle handle;
    uint64_t device = 0;
    uint64_t inode = 0;
    status = platform::storage().openDirectory(at, nameAbove, &handle, &device, &inode);
    const platform::NodeIdentity& identity = listed->found.identity;
    if (status == platform::statusFromErrno(ENOTDIR) ||
        (status == B_OK && (device != identity.device || inode != identity.inode))) {
      // Swapped for a symbolic link or another directory since it was listed: never entered.
      status = B_ENTRY_NOT_CONFIRMED;
    }
    platform::DirectoryEntries entries;
    // Each entry that the read tells of was there at some moment after it began.
    auto reading = std::chrono::system_clock::now().time_since_epoch();
    if (status == B_OK) {
      status = platform::storage().readDirectory(handle, buffer, &entries);
    }
    if (status == B_OK && !entries.empty()) {
      auto below = std::make_unique<WalkDirectory>(entries.size(), &fOpen);
      below->nameAbove = std::move(nameAbove);
      below->path = shown;
      below->device = device;
      below->inode = inode;
      below->startVolume = startVolume;
      below->facts.found = listed->found;
      below->facts.volume = listed->volumeInfo;
      // The entries share the device and mount of the directory; their own inode numbers and
      // types are told by the read, their sizes, times and owners by nobody.
      below->facts.found.size = 0;
      below->facts.found.modifiedSeconds = 0;
      below->facts.found.modifiedNanoseconds = 0;
      below->facts.found.owner = 0;
      platform::NodeIdentity& told = below->facts.found.identity;
      told.changeUnknown = true;
      told.hasBirth = false;
      told.bornSeconds = told.changedSeconds = 0;
      told.bornNanoseconds = told.changedNanoseconds = 0;
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(reading);
      told.seenSeconds = seconds.count();
      told.seenNanoseconds =
          uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(reading - seconds).count());
      below->entries = std::move(entries);
      // Counted among the directories kept open from here on.
      below->handle = std::move(handle);
      fOpen.keepOrClose(below.get());
      return below;
    }
  } catch (const std::bad_alloc&) {
    status = B_NO_MEMORY;
  }
  if (status != B_OK) {
    appendFailure(listed, shown, {}, status);
  }
  return nullptr;
}

void TreeVisitor::failRun(engine::Listing& listing, status_t status) {
  auto& output = static_cast<WalkOutput&>(listing.output());
  ListedFile listed(&output.out, &output.errors);
  appendFailure(&listed, static_cast<const WalkDirectory&>(listing.group()).path, {}, status);
  addMark(output, listing.begin(), listing.begin(), output.out.size(), listed);
}

void TreeVisitor::print(const engine::Task& task) {
  const auto& output = static_cast<const WalkOutput&>(task.output());
  Printed printed;
  auto printOut = [&](const WalkOutput& from, Printed* at, size_t end) {
    if (end > at->out) {
      writeOut(std::string_view(from.out).substr(at->out, end - at->out));
      at->out = end;
    }
  };
  auto count = [&](size_t entries, size_t attributes) {
    if (entries > printed.entries) {
      fSink.counted(entries - printed.entries, attributes - printed.attributes);
      printed.entries = entries;
      printed.attributes = attributes;
    }
  };
  for (const Mark& mark : output.marks) {
    // As getfattr, the notice comes before the first line it tells of.
    if (mark.strippedRoot && !fStripNoticed.exchange(true)) {
      printOut(output, &printed, mark.outBegin);
      fSink.printNotice();
    }
    printOut(output, &printed, mark.outEnd);
    count(mark.entries, mark.attributes);
    if (mark.errorsEnd > printed.errors) {
      fSink.printErrors(
          std::string_view(output.errors).substr(printed.errors, mark.errorsEnd - printed.errors));
      printed.errors = mark.errorsEnd;
    }
    if (mark.untold != B_OK) {
      reportUntold(static_cast<const WalkDirectory&>(task.group()), mark.index, mark.untold);
    }
  }
  printOut(output, &printed, output.out.size());
  count(task.size(), output.attributes);
  fFailed = fFailed || output.failed;
}

void TreeVisitor::printMessages(std::string_view messages) {
  fSink.printErrors(messages);
}

void TreeVisitor::reportUntold(const WalkDirectory& directory, size_t index, status_t status) {
  std::string path;
  try {
    if (directory.paths != nullptr) {
      path = directory.shown != nullptr ? (*directory.shown)[index] : (*directory.paths)[index];
    } else {
      joinPath(directory.path, directory.name(index), fOptions.slashAlways, &path);
    }
  } catch (const std::bad_alloc&) {
    path.clear();
  }
  fSink.tellError(path, status);
}

}  // namespace sorv::walk
