#pragma once

// The walk as a visitor of the ordered queue: the paths of the command line and, with -R, the
// directories below them, each entry listed by whichever thread takes its run and printed in
// order. What each file gives (the lines of `list`, the dump of `dump`) is the part of the
// visitor that derives from it.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/Visitor.h"
#include "platform/Directory.h"
#include "platform/Errors.h"
#include "platform/Storage.h"
#include "process/ThreadDirectory.h"
#include "walk/WalkDirectory.h"

namespace sorv::walk {

struct TreeOptions;

/// What visiting one file gave: its lines for standard output and its messages for standard
/// error, appended to buffers of the caller's, kept apart so that a listing made on another
/// thread prints later in its place; and what a walk needs to go on below it.
struct ListedFile {
  ListedFile(std::string* outBuffer, std::string* errorBuffer)
      : out(outBuffer), errors(errorBuffer) {}

  std::string* out;
  std::string* errors;
  bool failed = false;
  /// The number of attributes listed.
  size_t attributes = 0;
  /// A failure that errors had no memory for, reported when the file is printed.
  status_t untold = B_OK;
  /// Its output needs the walk's notice before it, once per walk (WalkSink::printNotice): for a
  /// dump, a "# file:" line written without the leading '/' of its path.
  bool strippedRoot = false;
  /// Nothing after this file is listed or printed: the walk ends with it.
  bool endsWalk = false;
  /// The id of the volume that holds the entry, -1 when the entry could not be set up.
  int32_t volume = -1;
  /// The file type bits of the entry's mode, where it was set up.
  uint32_t type = 0;
  /// For a directory, what its entries share.
  platform::EntryInfo found;
  platform::VolumeInfo volumeInfo;
};

/// One file of the walk: the name to reach it by from the thread's working directory, the path
/// that the output shows, and, for an entry that its directory's read told of, what it told.
struct FileAt {
  const std::string& local;
  const std::string& shown;
  /// Null for a path of the command line, or an entry of a file system that tells no types.
  const platform::EntryInfo* found;
  const platform::VolumeInfo* volume;
};

/// What a thread of the walk keeps from one run to the next: its own working directory, in
/// which it names each entry by its short name, and the memory of the names, facts and rows it
/// builds.
struct WalkScratch : engine::Scratch {
  process::ThreadDirectory directory;
  std::string shown;
  std::string local;
  /// What the directory's read told of the entry being listed.
  platform::EntryInfo found;
  /// What the directories below the entries are read through.
  platform::DirectoryBuffer directoryBuffer;
};

/// Where a walk's output and messages go, on the printing thread but for appendError, which
/// any thread calls: for a command, standard output and standard error in its own format.
class WalkSink {
 public:
  virtual ~WalkSink() = default;
  /// Appends to errors the message of a failure on the file at path, or of its attribute name
  /// where that is not empty, to be printed by printErrors in its place. May throw
  /// std::bad_alloc.
  virtual void appendError(std::string* errors, const std::string& path, std::string_view name,
                           status_t status) const = 0;
  /// Prints messages that appendError made.
  virtual void printErrors(std::string_view errors) = 0;
  /// Tells of a failure on the file at path that no message was made for (no memory), or with
  /// an empty path of one of the walk itself.
  virtual void tellError(const std::string& path, status_t status) = 0;
  /// Writes what the files gave for output, in their order.
  virtual void write(std::string_view bytes) = 0;
  /// Prints the notice that the first file whose ListedFile::strippedRoot is set needs.
  virtual void printNotice() {}
  /// Counts entries listed with their attributes, as they are printed.
  virtual void counted(size_t /*entries*/, size_t /*attributes*/) {}
};

/// Lists each path of the command line and, when recursive, every entry below each directory
/// among them, depth first: a directory before its entries, the entries in the byte order of
/// their names, a subdirectory's entries right after its own line. Symbolic links are never
/// followed: each directory is opened by its name through the handle of the one above it, and
/// one that is not the directory that was listed is reported and not entered.
class TreeVisitor : public engine::Visitor {
 public:
  /// Writes what it lists and its messages to sink, which outlives it.
  TreeVisitor(const TreeOptions& options, WalkSink& sink);

  const TreeOptions& options() const { return fOptions; }
  WalkSink& sink() const { return fSink; }

  /// The group of a batch of the starting paths, taken from the working directory as it is now,
  /// each shown as the path of shown in its place where that is not empty; null, with the error
  /// reported, when it cannot be.
  std::unique_ptr<WalkDirectory> top(const std::vector<std::string>& paths,
                                     const std::vector<std::string>& shown);
  /// Prints messages of paths that were left out between two batches, where the walk stands.
  void printMessages(std::string_view messages);
  /// Whether anything failed, each failure reported on standard error.
  bool failed() const { return fFailed; }
  /// Whether a file ended the walk (ListedFile::endsWalk), once the queue's run is over.
  bool ended() const { return fEnded; }

  std::unique_ptr<engine::Scratch> makeScratch() override;
  std::unique_ptr<engine::TaskOutput> makeOutput() override;
  void list(engine::Listing& listing, engine::Scratch& scratch) override;
  void print(const engine::Task& task) override;

 protected:
  /// Whether the walk is to end now, as its caller asked: the entry that a thread takes next and
  /// every one after it are neither listed nor printed. Called on every thread.
  virtual bool stopRequested() const { return false; }
  /// Appends what the file gives to listed; touches no shared state but the storage's. May
  /// throw std::bad_alloc.
  virtual void visitFile(const FileAt& file, WalkScratch& scratch, ListedFile* listed) = 0;
  /// Writes what the files of a task gave for output, in order, on the printing thread: to the
  /// sink unless the visitor does something else with it.
  virtual void writeOut(std::string_view bytes);
  /// Appends the message of a failure on the file at path (or of its attribute name) to what
  /// listed gives, in the sink's form, and marks it failed; one that finds no memory is told
  /// later.
  void appendFailure(ListedFile* listed, const std::string& path, std::string_view name,
                     status_t status) const;

 private:
  void listEntry(engine::Listing& listing, size_t index, const platform::DirectoryHandle& at,
                 bool entered, WalkScratch& scratch);
  std::unique_ptr<WalkDirectory> readBelow(const WalkDirectory& directory, size_t index,
                                           const platform::DirectoryHandle& at, int32_t startVolume,
                                           ListedFile* listed, const std::string& shown,
                                           platform::DirectoryBuffer* buffer);
  void failRun(engine::Listing& listing, status_t status);
  void reportUntold(const WalkDirectory& directory, size_t index, status_t status);

  const TreeOptions& fOptions;
  WalkSink& fSink;
  OpenDirectories fOpen;
  /// The notice of a leading '/' left out was printed; the threads read it to mark no more
  /// entries for it.
  std::atomic<bool> fStripNoticed{false};
  std::atomic<bool> fEnded{false};
  // Only the printing thread's:
  bool fFailed = false;
};

}  // namespace sorv::walk
