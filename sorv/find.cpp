// sorv::find: the walk of `sorv_attr find` with a sink that hands each hit and error to the
// caller. The threads write what they find into the walk's buffers as records, which the
// caller's thread reads back in order: a hit is its path and the values asked for, an error its
// status, path and attribute name.

#include "sorv/find.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <utility>

#include "attrfile/AttrFile.h"
#include "codec/AttrNames.h"
#include "platform/Errors.h"
#include "process/Threads.h"
#include "query/Plan.h"
#include "query/Query.h"
#include "sorv/errors.h"
#include "walk/QueryVisitor.h"
#include "walk/TreeWalk.h"

namespace sorv {
namespace {

// The bytes go out in the machine's own order, which is enough because takeNumber reads them back
// in the same process.
void putNumber(std::string* out, uint32_t number) {
  out->append(reinterpret_cast<const char*>(&number), sizeof number);
}

// The length goes first, so a path, name or value may hold any byte, NUL and newline included,
// without ending its field early.
void putBytes(std::string* out, std::string_view bytes) {
  putNumber(out, uint32_t(bytes.size()));
  out->append(bytes);
}

// Copies the number out because a record starts at any offset and may not be aligned. At least
// four bytes must be left: the loops that read records test only for an empty buffer, so a buffer
// must hold whole records.
uint32_t takeNumber(std::string_view* in) {
  uint32_t number = 0;
  memcpy(&number, in->data(), sizeof number);
  in->remove_prefix(sizeof number);
  return number;
}

// The view given back points into the walk's buffer, so it is good only as long as that buffer is
// unchanged.
std::string_view takeBytes(std::string_view* in) {
  uint32_t size = takeNumber(in);
  std::string_view bytes = in->substr(0, size);
  in->remove_prefix(size);
  return bytes;
}

// The caller's side of the walk: hits and errors read back from their records and handed on,
// on the printing thread, until the caller ends the walk.
class CallerSink final : public walk::WalkSink {
 public:
  CallerSink(size_t values, const std::function<bool(const find_hit&)>& onHit,
             const std::function<void(const find_error&)>& onError, std::atomic<bool>* stopped,
             const std::atomic<bool>* callerStop)
      : fValues(values),
        fOnHit(onHit),
        fOnError(onError),
        fStopped(stopped),
        fCallerStop(callerStop) {}

  // Writes the record that printErrors reads: status, path, name. A negative status survives the
  // trip through uint32_t, as -1 is stored as 0xFFFFFFFF and cast back to -1.
  void appendError(std::string* errors, const std::string& path, std::string_view name,
                   status_t status) const override {
    size_t before = errors->size();
    try {
      putNumber(errors, uint32_t(status));
      putBytes(errors, path);
      putBytes(errors, name);
    } catch (const std::bad_alloc&) {
      // A half-written record would make printErrors take the start of the next one for its
      // missing fields, so the buffer goes back to its last whole record.
      errors->resize(before);
      throw;
    }
  }

  // Once the walk is stopped the records are still read to the end, but tell passes none of them
  // on.
  void printErrors(std::string_view errors) override {
    while (!errors.empty()) {
      auto status = status_t(takeNumber(&errors));
      std::string_view path = takeBytes(&errors);
      std::string_view name = takeBytes(&errors);
      tell(path, name, status);
    }
  }

  void tellError(const std::string& path, status_t status) override { tell(path, {}, status); }

  /// What on_hit or on_error threw, or the std::bad_alloc of a hit's values, which ended the
  /// walk.
  const std::exception_ptr& thrown() const { return fThrown; }

  // An exception is kept here instead of passing through the walk's own code; find throws it again
  // after walkTree has returned. The flag makes HitVisitor's stopRequested true for the other
  // threads.
  void write(std::string_view bytes) override {
    try {
      handOver(bytes);
    } catch (...) {
      fThrown = std::current_exception();
      fStopped->store(true, std::memory_order_relaxed);
    }
  }

 private:
  // Reads the records that HitVisitor::matched writes: path, count, then an index, a type and the
  // bytes for each value present. The stop is tested before each hit, so the hits left in the
  // buffer after on_hit gives false are dropped.
  void handOver(std::string_view bytes) {
    while (!bytes.empty() && !stopped()) {
      std::string_view path = takeBytes(&bytes);
      uint32_t count = takeNumber(&bytes);
      // Clears what the last hit left, since a record names only the values that its file has.
      // With three names and only the second present, count is 1 and index 1, which gives none,
      // value, none.
      fHitValues.assign(fValues, std::nullopt);
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = takeNumber(&bytes);
        type_code type = takeNumber(&bytes);
        std::string_view stored = takeBytes(&bytes);
        fHitValues[index].emplace(type, std::string(stored));
      }
      if (!fOnHit(find_hit{path, fHitValues})) {
        fStopped->store(true, std::memory_order_relaxed);
      }
    }
  }

  // Relaxed loads are enough, as the flags only ask for an end and publish no other data.
  bool stopped() const {
    return fStopped->load(std::memory_order_relaxed) ||
           (fCallerStop != nullptr && fCallerStop->load(std::memory_order_relaxed));
  }

  // Testing the stop first also keeps the first exception in fThrown, because no callback runs
  // after one has thrown. The error's own message comes from status_text, while the message field
  // takes platform::strerror directly, so the two may differ for a missing attribute.
  void tell(std::string_view path, std::string_view name, status_t status) {
    if (stopped()) {
      return;
    }
    try {
      fOnError(find_error{path, name, make_error_code(status), platform::strerror(status)});
    } catch (...) {
      fThrown = std::current_exception();
      fStopped->store(true, std::memory_order_relaxed);
    }
  }

  size_t fValues;
  const std::function<bool(const find_hit&)>& fOnHit;
  const std::function<void(const find_error&)>& fOnError;
  // Shared with HitVisitor, which reads it as fSinkStop; find owns it and keeps it alive past
  // both.
  std::atomic<bool>* fStopped;
  const std::atomic<bool>* fCallerStop;
  // One vector serves all hits, so a find_hit's values are overwritten by the next hit.
  std::vector<std::optional<value>> fHitValues;
  std::exception_ptr fThrown;
};

// Each file that matches as a record of its path and the values asked for that it has.
class HitVisitor final : public walk::QueryVisitor {
 public:
  HitVisitor(const walk::TreeOptions& options, walk::WalkSink& sink, const query::Plan& plan,
             const std::vector<std::string>& names, const std::vector<std::string>& kernelNames,
             const std::atomic<bool>* callerStop, const std::atomic<bool>* sinkStop)
      : walk::QueryVisitor(options, sink, plan),
        fNames(names),
        fKernelNames(kernelNames),
        fCallerStop(callerStop),
        fSinkStop(sinkStop) {}

 protected:
  bool stopRequested() const override {
    return fSinkStop->load(std::memory_order_relaxed) ||
           (fCallerStop != nullptr && fCallerStop->load(std::memory_order_relaxed));
  }

  // Appends one record for handOver. The number of values is not known until each name has been
  // looked up, so a zero holds its place and is overwritten at the end.
  void matched(const walk::FileAt& file, walk::QueryScratch& scratch,
               walk::ListedFile* listed) override {
    std::string* out = listed->out;
    putBytes(out, file.shown);
    // An offset and not a pointer, since the string may move its bytes as it grows.
    size_t countAt = out->size();
    putNumber(out, 0);
    // The zero count already completes the record, so no attribute is read for a caller that asked
    // for none.
    if (fNames.empty()) {
      return;
    }
    scratch.evaluator.readAttributes(&scratch.read);
    uint32_t count = 0;
    for (size_t i = 0; i < fNames.size(); ++i) {
      walk::MatchedValue found;
      if (valueOf(file, scratch, fKernelNames[i], fNames[i], listed, &found)) {
        // The index tells handOver which slot to fill, as names without a value leave no trace in
        // the record.
        putNumber(out, uint32_t(i));
        putNumber(out, found.type);
        putBytes(out, found.value);
        ++count;
      }
    }
    memcpy(&(*out)[countAt], &count, sizeof count);
  }

 private:
  // fNames and fKernelNames run in step: entry i of both stands for the same attribute.
  const std::vector<std::string>& fNames;
  const std::vector<std::string>& fKernelNames;
  const std::atomic<bool>* fCallerStop;
  const std::atomic<bool>* fSinkStop;
};

// The paths of the call, in one batch; with follow, each that is a symbolic link replaced by
// the path of the file it leads to and shown as given.
class GivenPaths final : public walk::PathBatches {
 public:
  GivenPaths(const std::vector<std::filesystem::path>& paths, bool follow,
             const walk::WalkSink& sink)
      : fPaths(paths), fFollow(follow), fSink(sink) {}

  // Gives its single batch on the first call and false after that. Without follow, shown stays
  // empty; with it, paths and shown grow together, so that entry i of one belongs to entry i of
  // the other.
  bool next(std::vector<std::string>* paths, std::vector<std::string>* shown,
            std::string* errors) override {
    if (fDone) {
      return false;
    }
    fDone = true;
    paths->clear();
    shown->clear();
    for (const std::filesystem::path& path : fPaths) {
      if (!fFollow) {
        paths->push_back(path.native());
        continue;
      }
      AttrFile file(path.c_str(), true, true);
      if (file.status != B_OK) {
        // A path that can't be followed becomes an error record and is left out of both lists, and
        // the remaining paths still get their turn.
        fSink.appendError(errors, path.native(), {}, file.SetupReason());
        continue;
      }
      paths->push_back(file.entry.Path());
      shown->push_back(path.native());
    }
    return true;
  }

 private:
  const std::vector<std::filesystem::path>& fPaths;
  bool fFollow;
  const walk::WalkSink& fSink;
  bool fDone = false;
};

}  // namespace

// Checks the names of values first and the query second, so why tells of the name when both are
// wrong. Neither callback is called until both have passed.
std::error_code find(std::string_view text, const std::vector<std::filesystem::path>& paths,
                     const find_options& options,
                     const std::function<bool(const find_hit&)>& on_hit,
                     const std::function<void(const find_error&)>& on_error, std::string* why) {
  std::vector<std::string> kernelNames;
  query::Node root;
  query::ParseError error;
  try {
    if (why != nullptr) {
      why->clear();
    }
    for (const std::string& name : options.values) {
      bool typed = false;
      std::string kernel = name.empty() ? std::string() : codec::kernelNameFor(name, &typed);
      if (kernel.empty() || kernel.size() > codec::kMaxNameLength) {
        if (why != nullptr) {
          *why = "'" + name + "' is no attribute name";
        }
        return make_error_code(B_BAD_VALUE);
      }
      kernelNames.push_back(std::move(kernel));
    }
    if (!query::parse(text, &root, &error)) {
      if (why != nullptr) {
        *why = error.message + "\n" + query::renderError(text, error, "  ");
      }
      return make_error_code(B_BAD_VALUE);
    }
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
  // Declared outside the try block because sink and visitor both keep its address.
  std::atomic<bool> stopped{false};
  try {
    // The time is taken once, so every file is measured against the same now however long the walk
    // lasts.
    query::Plan plan(root, query::clockAt(options.now ? *options.now : int64_t(time(nullptr))));
    walk::TreeOptions walk;
    walk.recursive = true;
    walk.oneFileSystem = options.one_file_system;
    unsigned int threads = options.threads == 0 ? process::processorCount() : options.threads;
    threads = std::min(threads, process::kMaxThreads);
    walk.threads = threads;
    // Comes after the thread count is set, because it may have to lower it to suit the limit on
    // open files.
    walk::fitOpenFiles(&walk);
    // The visitor and the given paths hold references to the sink, so it is made before them and
    // destroyed after them.
    CallerSink sink(options.values.size(), on_hit, on_error, &stopped, options.stop);
    HitVisitor visitor(walk, sink, plan, options.values, kernelNames, options.stop, &stopped);
    GivenPaths given(paths, options.follow, sink);
    walk::walkTree(given, visitor);
    // A kept std::bad_alloc is caught just below and becomes B_NO_MEMORY; an exception of another
    // type goes on to the caller.
    if (sink.thrown()) {
      std::rethrow_exception(sink.thrown());
    }
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
  return {};
}

}  // namespace sorv
