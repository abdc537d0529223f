// sorv.find: the library's walk of a query on a thread of its own, whose hits and errors a
// bounded hand-off passes to the generator that Python iterates, so that the walk runs without
// the GIL and a slow consumer holds it up rather than letting the hits pile up.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "python/areas.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/query.h"
#include "sorv/find.h"

namespace sorv::python {
namespace {

// The hits and errors that wait for the generator: enough that the walk seldom waits on a
// consumer that keeps up, few enough that one that does not holds little.
constexpr size_t kHandOff = 256;

// How long the generator waits for the walk before it lets Python handle the signals that came
// meanwhile.
constexpr std::chrono::milliseconds kSignalsChecked(50);

// A hit or an error, as the walk handed it over.
struct Found {
  bool isError = false;
  std::string path;
  std::vector<std::optional<sorv::value>> values;
  std::string name;
  std::error_code error;
  std::string message;
};

// A file that matched: its path and the values asked for that it has.
struct Hit {
  py::object path;
  py::dict values;
};

// The walk on its thread and the hand-off between it and the generator.
class Finder {
 public:
  Finder(std::string query, std::vector<std::filesystem::path> paths, sorv::find_options options)
      : fQuery(std::move(query)), fPaths(std::move(paths)), fOptions(std::move(options)) {
    fOptions.stop = &fStop;
  }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;
  ~Finder() { stop(); }

  // The next hit or error, waiting for the walk; none at its end. Called with the GIL, which it
  // releases while it waits.
  std::optional<Found> next() {
    if (fTaken.empty()) {
      if (!fThread.joinable() && !fDone) {
        fThread = std::thread([this] { walk(); });
      }
      while (!takeWaiting()) {
        // A signal, such as the SIGINT of Ctrl-C, is Python's to handle also while the walk has
        // nothing to hand over; its exception ends the walk.
        if (PyErr_CheckSignals() != 0) {
          stop();
          throw py::error_already_set();
        }
      }
    }
    if (fTaken.empty()) {
      join();
      return std::nullopt;
    }
    Found found = std::move(fTaken.front());
    fTaken.pop_front();
    return found;
  }

  // Ends the walk and joins its thread. Called with the GIL, which it releases while it waits.
  void stop() {
    fStop.store(true, std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(fLock);
      fChanged.notify_all();
    }
    if (fThread.joinable()) {
      py::gil_scoped_release released;
      fThread.join();
    }
    fTaken.clear();
  }

  // What the walk gave as its own error: no memory.
  std::error_code failure() const { return fFailure; }

 private:
  // Takes what the walk handed over, waiting a while for it without the GIL; false when nothing
  // came and the walk goes on.
  bool takeWaiting() {
    py::gil_scoped_release released;
    std::unique_lock<std::mutex> lock(fLock);
    fConsumerWaits = true;
    bool came =
        fChanged.wait_for(lock, kSignalsChecked, [&] { return !fWaiting.empty() || fDone; });
    fConsumerWaits = false;
    fTaken.swap(fWaiting);
    fChanged.notify_all();
    return came;
  }

  void join() {
    if (fThread.joinable()) {
      py::gil_scoped_release released;
      fThread.join();
    }
  }

  // Hands one over, waiting while the generator has a full hand-off to take; false once the
  // walk is to stop.
  bool handOver(Found found) {
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(
        lock, [&] { return fWaiting.size() < kHandOff || fStop.load(std::memory_order_relaxed); });
    if (fStop.load(std::memory_order_relaxed)) {
      return false;
    }
    fWaiting.push_back(std::move(found));
    if (fConsumerWaits) {
      fChanged.notify_all();
    }
    return true;
  }

  void walk() {
    std::error_code failure;
    try {
      failure = sorv::find(
          fQuery, fPaths, fOptions,
          [this](const sorv::find_hit& hit) {
            Found found;
            found.path.assign(hit.path);
            found.values = hit.values;
            return handOver(std::move(found));
          },
          [this](const sorv::find_error& error) {
            Found found;
            found.isError = true;
            found.path.assign(error.path);
            found.name.assign(error.name);
            found.error = error.error;
            found.message.assign(error.message);
            handOver(std::move(found));
          });
    } catch (const std::bad_alloc&) {
      failure = std::make_error_code(std::errc::not_enough_memory);
    }
    std::lock_guard<std::mutex> lock(fLock);
    fFailure = failure;
    fDone = true;
    fChanged.notify_all();
  }

  std::string fQuery;
  std::vector<std::filesystem::path> fPaths;
  sorv::find_options fOptions;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  // Guards the hand-off, fDone, fFailure and fConsumerWaits.
  std::mutex fLock;
  std::condition_variable fChanged;
  std::deque<Found> fWaiting;
  bool fDone = false;
  bool fConsumerWaits = false;
  std::error_code fFailure;
  // The generator's own: what it took from the hand-off and has not given out yet.
  std::deque<Found> fTaken;
};

py::str textOf(std::string_view text) {
  PyObject* made = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "backslashreplace");
  if (made == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(made);
}

// The generator that sorv.find gives.
class Results {
 public:
  Results(std::unique_ptr<Finder> finder, bool asBytes, py::tuple names, py::object errors)
      : fFinder(std::move(finder)),
        fAsBytes(asBytes),
        fNames(std::move(names)),
        fErrors(std::move(errors)) {}

  Hit next() {
    while (fFinder != nullptr) {
      std::optional<Found> found = fFinder->next();
      if (!found) {
        std::error_code failure = fFinder->failure();
        fFinder.reset();
        if (failure) {
          raiseOsError(failure, py::none());
        }
        if (fFirstError) {
          py::object raised = std::move(fFirstError);
          PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
          throw py::error_already_set();
        }
        break;
      }
      if (found->isError) {
        py::object path =
            found->path.empty() ? py::object(py::none()) : fsObject(found->path, fAsBytes);
        py::object raised = osError(found->error, path);
        // The message that sorv_attr find gives, which tells a file that is not there from an
        // attribute that is not.
        raised.attr("strerror") = textOf(found->message);
        raised.attr("attribute") =
            found->name.empty() ? py::object(py::none()) : fsObject(found->name, fAsBytes);
        if (!fErrors.is_none()) {
          try {
            fErrors(raised);
          } catch (...) {
            close();
            throw;
          }
        } else if (!fFirstError) {
          fFirstError = raised;
        }
        continue;
      }
      Hit hit{fsObject(found->path, fAsBytes), py::dict()};
      for (size_t i = 0; i < found->values.size(); ++i) {
        if (found->values[i]) {
          hit.values[fNames[i]] = py::cast(std::move(*found->values[i]));
        }
      }
      return hit;
    }
    throw py::stop_iteration();
  }

  void close() {
    if (fFinder != nullptr) {
      fFinder->stop();
      fFinder.reset();
    }
    fFirstError = py::object();
  }

 private:
  std::unique_ptr<Finder> fFinder;
  bool fAsBytes;
  py::tuple fNames;
  py::object fErrors;
  py::object fFirstError;
};

constexpr const char* kFindDoc =
    "find(query, *paths, threads=0, values=(), one_file_system=False, follow=False, "
    "errors=None)\n--\n\n"
    "The files at and below the paths that match the query, as sorv_attr find gives them.\n"
    "\n"
    "A generator of sorv.Hit, in the order in which 'sorv_attr find' prints the paths, each as\n"
    "the walk finds it: the walk runs on threads of its own (threads=0: as many as there are\n"
    "processors) without the GIL, a little ahead of the loop, and breaking out of the loop,\n"
    "close() or dropping the generator ends it at once. query is a str, bytes or sorv.Query\n"
    "(whose now= it keeps); paths are str, bytes or os.PathLike, all str or all bytes, and\n"
    "the hits' paths are of the same kind. values names attributes whose sorv.Value each hit\n"
    "gives in .values where the file has them. Symbolic links are not followed below the paths\n"
    "(follow=True follows a path that is one), one_file_system=True stays on each path's file\n"
    "system, and no file is opened.\n"
    "\n"
    "A path or attribute that cannot be read does not stop the walk: errors, when given, is\n"
    "called with its OSError (errno, the message of sorv_attr find, filename the path as a hit\n"
    "shows it, .attribute the name or None) in its place among the hits, and may raise to end\n"
    "the walk; without it, the first such OSError is raised after the last hit, as\n"
    "sorv_attr find exits 1 after its output.\n"
    "\n"
    "    >>> [hit.path for hit in sorv.find('Pages >= 10', 'docs')]\n"
    "    ['docs/notes.txt', 'docs/report.txt']";

Results find(py::handle query, py::args paths, unsigned int threads, py::handle values,
             bool oneFileSystem, bool follow, py::object errors) {
  std::shared_ptr<PlannedQuery> planned;
  if (py::isinstance<PlannedQuery>(query)) {
    planned = query.cast<std::shared_ptr<PlannedQuery>>();
  } else {
    planned = makeQuery(query, py::none());
  }
  if (paths.empty()) {
    throw py::type_error("find() takes at least one path");
  }
  if (threads > 1024) {
    throw py::value_error("threads is a number from 0 to 1024");
  }
  if (!errors.is_none() && !PyCallable_Check(errors.ptr())) {
    throw py::type_error("errors is a callable or None");
  }
  std::vector<std::filesystem::path> given;
  std::optional<bool> asBytes;
  for (py::handle path : paths) {
    FsName name(path);
    if (asBytes && *asBytes != name.isBytes()) {
      throw py::type_error("the paths are all str or all bytes");
    }
    asBytes = name.isBytes();
    given.emplace_back(std::string(name.bytes()));
  }
  if (PyUnicode_Check(values.ptr()) || PyBytes_Check(values.ptr())) {
    throw py::type_error("values is a sequence of names, not one name");
  }
  py::tuple names = py::tuple(py::reinterpret_borrow<py::object>(values));
  sorv::find_options options;
  options.threads = threads;
  options.one_file_system = oneFileSystem;
  options.follow = follow;
  options.now = planned->now();
  for (py::handle name : names) {
    options.values.emplace_back(FsName(name).bytes());
  }
  for (const std::string& name : options.values) {
    if (name.empty()) {
      throw py::value_error("a name of values is empty");
    }
  }
  auto finder = std::make_unique<Finder>(planned->text(), std::move(given), std::move(options));
  return Results(std::move(finder), *asBytes, std::move(names), std::move(errors));
}

}  // namespace

void defineFind(py::module_& module) {
  py::class_<Hit>(module, "Hit",
                  "A file that sorv.find found: .path, as the walk shows it (str or bytes, as the\n"
                  "paths were given), and .values, a dict of the sorv.Value of each name of\n"
                  "values= that the file has. os.fspath(hit) is its path.")
      .def_readonly("path", &Hit::path, "The path, as sorv_attr find prints it.")
      .def_readonly("values", &Hit::values,
                    "The sorv.Value of each name of values= that the file has, by that name.")
      .def("__fspath__", [](const Hit& hit) { return hit.path; })
      .def("__repr__", [](const Hit& hit) {
        std::string shown = "sorv.Hit(" + std::string(py::repr(hit.path));
        if (hit.values.size() > 0) {
          shown += ", " + std::string(py::repr(hit.values));
        }
        return shown + ")";
      });
  py::class_<Results>(module, "FindResults",
                      "The generator of sorv.find: iterate it for the hits; close() ends the\n"
                      "walk, as breaking out of a loop over it or dropping it does.")
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Results::next)
      .def("close", &Results::close, "close(self)\n--\n\nEnds the walk and joins its threads.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Results& results, py::args) {
        results.close();
        return false;
      });
  module.def("find", &find, py::arg("query"), py::kw_only(), py::arg("threads") = 0,
             py::arg("values") = py::tuple(), py::arg("one_file_system") = false,
             py::arg("follow") = false, py::arg("errors") = py::none(), kFindDoc);
}

}  // namespace sorv::python
