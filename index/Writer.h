#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/Entry.h"
#include "index/Key.h"
#include "index/NameFilter.h"
#include "index/Sqlite.h"
#include "index/Store.h"

// The one writer of an index: entries added, read again, renamed and removed, in transactions of
// at most a bound of files or of time, so that a build or an update that is killed leaves the
// index as its last transaction left it, and readers go on meanwhile. A directory whose entries
// are still to be written stays racy until they are, so that an update that ends early reads it
// again next time.
namespace sorv::index {

struct WriterOptions {
  /// A transaction ends after this many files written or removed, or after this long.
  size_t filesPerTransaction = 10000;
  std::chrono::nanoseconds transactionTime = std::chrono::milliseconds(200);
  /// When the scan began, in nanoseconds since 1970: an entry whose times lie within
  /// kRacyWindow of it is racy.
  int64_t scanStart = 0;
  /// The names whose texts are searched by trigrams.
  NameFilter trigrams;
  bool searchTrigrams = false;
  /// Called after each file written, with the count of files in the open transaction: a test
  /// ends the process there to see what a kill mid-transaction leaves.
  std::function<void(size_t)> afterFile;
};

class Writer {
 public:
  Writer(Store& store, WriterOptions options);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// Prepares the statements and reads the names and devices that the index has; false with the
  /// reason in error. May throw std::bad_alloc.
  bool start(std::string* error);

  /// The id that the first entry added gets, each one after it the next: the scan hands them
  /// out in its order, so that the entries below a directory name it before it is written.
  int64_t firstFreeId() const { return fFirstFreeId; }
  /// A new entry of the id in the directory of the id dir (0 for a root, whose name is its
  /// path). For a directory whose entries follow, listing is set: it stays racy until listed().
  /// May throw std::bad_alloc, as every call below.
  void add(int64_t id, int64_t dir, std::string_view name, const ReadEntry& entry, bool listing);
  /// The same file read again: its facts and values replace the ones kept.
  void replace(int64_t id, const ReadEntry& entry, bool listing);
  /// A file that the directory lists under another name now.
  void rename(int64_t id, std::string_view name);
  /// A file that the directory of the id dir lists under the name now, with everything below it.
  void move(int64_t id, int64_t dir, std::string_view name);
  /// Removes the entry and everything below it.
  void remove(int64_t id);
  /// Removes everything below the directory, which stays.
  void removeBelow(int64_t id);
  /// The entries of the directory are written: its flags are what its own facts say.
  void listed(int64_t id, const EntryFacts& facts);
  /// Notes the root's path and the id of its entry.
  void setRoot(const std::string& path, int64_t id);

  /// Commits what is written, counts the figures of the names that changed much, and notes the
  /// scan as complete; false with the reason. May throw std::bad_alloc.
  bool finish(std::string* error);

  bool failed() const { return fFailed; }
  const std::string& error() const { return fError; }

  /// Files written and removed, and values written, so far.
  uint64_t filesWritten() const { return fFilesWritten; }
  uint64_t filesRemoved() const { return fFilesRemoved; }
  uint64_t valuesWritten() const { return fValuesWritten; }

 private:
  struct OldValue {
    int64_t name;
    int64_t type;
    int64_t size;
    Key value;
    bool matched;
  };

  bool ok(int code, int expected);
  void removeTree(int64_t id, bool withTop);
  void fail(int code);
  void begin();
  void fileDone();
  bool commit();
  int64_t nameId(std::string_view shown, std::string_view kernel, bool typed);
  int64_t lookUpName(std::string_view shown, std::string_view kernel, bool typed);
  int64_t deviceId(uint64_t device);
  int64_t flagsOf(const ReadEntry& entry, bool listing) const;
  void bindFacts(Statement& statement, int first, const ReadEntry& entry, bool listing);
  void writeValues(int64_t file, const ReadEntry& entry, bool fresh);
  void insertValue(int64_t file, int64_t name, type_code type, int64_t size, const Column& v);
  void dropValue(int64_t file, const OldValue& old);
  bool searched(int64_t name);
  void searchText(int64_t file, int64_t name, const Column& v, bool add);
  void count(int64_t name, int64_t rows);
  int refreshStats();

  Store& fStore;
  Connection& fDb;
  WriterOptions fOptions;
  bool fFailed = false;
  std::string fError;
  bool fInTransaction = false;
  size_t fInTransactionFiles = 0;
  std::chrono::steady_clock::time_point fTransactionStart;
  int64_t fFirstFreeId = 1;

  Statement fInsertFile, fUpdateFile, fRenameFile, fMoveFile, fSetFlags, fDeleteFile, fChildren;
  Statement fInsertAttr, fSelectAttrs, fDeleteAttr, fReplaceAttr;
  Statement fInsertName, fInsertDevice, fTextAdd, fTextDrop, fUnsearchedAdd, fUnsearchedDrop;
  Statement fSetRoot;

  std::unordered_map<std::string, int64_t> fNames;
  std::unordered_map<uint64_t, int64_t> fDevices;
  std::unordered_map<int64_t, bool> fSearched;
  std::unordered_map<int64_t, std::string> fKernels;
  /// Per name id: rows added less rows removed, and rows written, since the transaction's start.
  std::vector<std::pair<int64_t, int64_t>> fCounts;
  /// The names of the last entries, looked up before the table of all of them: the entries of a
  /// tree tend to have the same few names.
  struct RecentName {
    std::string shown;
    std::string kernel;
    int64_t id;
  };
  std::vector<RecentName> fRecent;

  std::vector<OldValue> fOld;
  std::string fShown;
  std::string fScratch;
  std::string fFolded;
  uint64_t fFilesWritten = 0;
  uint64_t fFilesRemoved = 0;
  uint64_t fValuesWritten = 0;
};

/// The rowid of a text in the trigram table, and the names that it can hold.
constexpr int kNameBits = 20;
inline int64_t textRow(int64_t file, int64_t name) {
  return file << kNameBits | name;
}

}  // namespace sorv::index
