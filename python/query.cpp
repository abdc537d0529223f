// sorv.Query and sorv.QuerySyntaxError: the query layer, linked into the extension, evaluated
// on files through the library's calls on attributes, with the GIL released.
#include "python/query.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "codec/AttrNames.h"
#include "platform/Errors.h"
#include "python/areas.h"
#include "python/convert.h"
#include "python/errors.h"
#include "query/Query.h"
#include "sorv/errors.h"

namespace sorv::python {
namespace {

// sorv.QuerySyntaxError, made once when the module is imported and kept by the module.
PyObject* querySyntaxError = nullptr;

// The status that an error of the library's stands for: its own codes carry the status, and
// an errno of the system gives the status of that errno.
status_t statusOf(std::error_code error) {
  if (error.category() == status_category()) {
    return status_t(error.value());
  }
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return platform::statusFromErrno(error.value());
  }
  // The library gives no code of another category.
  return B_IO_ERROR;
}

// The bytes of a query given as str (encoded as os.fsencode does, so that names which are not
// UTF-8 reach the query as the bytes they stand for) or as bytes. A NUL byte is left to the
// parser, which tells where it is.
std::string queryBytes(py::handle given, bool* isBytes) {
  *isBytes = PyBytes_Check(given.ptr());
  py::object encoded;
  if (*isBytes) {
    encoded = py::reinterpret_borrow<py::object>(given);
  } else if (PyUnicode_Check(given.ptr())) {
    encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(given.ptr()));
    if (!encoded) {
      throw py::error_already_set();
    }
  } else {
    throw py::type_error("a query is a str or bytes, not " +
                         std::string(Py_TYPE(given.ptr())->tp_name));
  }
  char* data = nullptr;
  Py_ssize_t size = 0;
  PyBytes_AsStringAndSize(encoded.ptr(), &data, &size);
  return std::string(data, size_t(size));
}

// The index in the query as given of the byte at the position: for bytes the position itself,
// for a str the character whose encoding holds that byte.
Py_ssize_t givenIndex(py::handle given, size_t position) {
  if (!PyUnicode_Check(given.ptr())) {
    return Py_ssize_t(position);
  }
  Py_ssize_t length = PyUnicode_GET_LENGTH(given.ptr());
  size_t bytes = 0;
  Py_ssize_t index = 0;
  for (; index < length; ++index) {
    Py_UCS4 c = PyUnicode_READ_CHAR(given.ptr(), index);
    // A surrogate escape stands for one byte that is not UTF-8.
    size_t width = c < 0x80                       ? 1
                   : c < 0x800                    ? 2
                   : (c >= 0xdc80 && c <= 0xdcff) ? 1
                   : c < 0x10000                  ? 3
                                                  : 4;
    if (bytes + width > position) {
      break;
    }
    bytes += width;
  }
  return index;
}

py::str textOf(std::string_view bytes, const char* errors) {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), Py_ssize_t(bytes.size()), errors);
  if (text == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(text);
}

[[noreturn]] void raiseSyntaxError(py::handle given, std::string_view text,
                                   const query::ParseError& error) {
  // A byte of the query that is not UTF-8 shows as one replacement character, so that the
  // caret stays under the character where parsing stopped.
  std::string rendered = query::renderError(text, error, "  ");
  rendered.pop_back();
  py::str message = textOf(error.message, "backslashreplace");
  py::str shown = py::str("{}\n{}").format(message, textOf(rendered, "replace"));
  py::object raised = py::reinterpret_steal<py::object>(
      PyObject_CallFunctionObjArgs(querySyntaxError, shown.ptr(), nullptr));
  if (!raised) {
    throw py::error_already_set();
  }
  raised.attr("msg") = message;
  raised.attr("query") = given;
  raised.attr("pos") = py::int_(givenIndex(given, error.position));
  PyErr_SetObject(querySyntaxError, raised.ptr());
  throw py::error_already_set();
}

// Seconds since 1970 of the time that now and today stand for: the time of the call for None,
// else an int or float of seconds or a datetime (a naive one in local time, as
// datetime.timestamp takes it), each to the second below.
int64_t secondsOf(py::handle now) {
  py::object seconds;
  if (now.is_none()) {
    seconds = py::module_::import("time").attr("time")();
  } else if (PyLong_Check(now.ptr()) && !PyBool_Check(now.ptr())) {
    seconds = py::reinterpret_borrow<py::object>(now);
  } else if (PyFloat_Check(now.ptr())) {
    seconds = py::reinterpret_borrow<py::object>(now);
  } else if (py::isinstance(now, py::module_::import("datetime").attr("datetime"))) {
    seconds = now.attr("timestamp")();
  } else {
    throw py::type_error("now is a datetime, an int or float of seconds since 1970, or None, not " +
                         std::string(Py_TYPE(now.ptr())->tp_name));
  }
  py::object floored = py::module_::import("math").attr("floor")(seconds);
  int overflow = 0;
  long long whole = PyLong_AsLongLongAndOverflow(floored.ptr(), &overflow);
  if (overflow != 0) {
    throw py::value_error("now is out of range");
  }
  return whole;
}

// The names of the attributes that the tests of the tree read, as written, each once.
void collectNames(const query::Node& node, std::vector<std::string>* names) {
  if (node.kind == query::Node::Kind::kTest) {
    const query::Subject& subject = node.test.subject;
    if (subject.kind == query::Subject::Kind::kName) {
      for (const std::string& known : *names) {
        if (known == subject.name) {
          return;
        }
      }
      names->push_back(subject.name);
    }
    return;
  }
  for (const query::Node& child : node.children) {
    collectNames(child, names);
  }
}

}  // namespace

std::shared_ptr<PlannedQuery> makeQuery(py::handle given, py::handle now) {
  bool isBytes = false;
  std::string text = queryBytes(given, &isBytes);
  query::Node root;
  query::ParseError error;
  if (!query::parse(text, &root, &error)) {
    raiseSyntaxError(given, text, error);
  }
  int64_t seconds = secondsOf(now);
  query::Plan plan(root, query::clockAt(seconds));
  std::vector<std::string> names;
  collectNames(query::normalise(root), &names);
  return std::make_shared<PlannedQuery>(std::move(text), isBytes, seconds, std::move(plan),
                                        std::move(names));
}

namespace {

bool needsStat(const query::Plan& plan) {
  return plan.needsFact(query::Fact::kType) || plan.needsFact(query::Fact::kSize) ||
         plan.needsFact(query::Fact::kMtime) || plan.needsFact(query::Fact::kUid);
}

bool matches(PlannedQuery& planned, py::handle path, py::handle stat) {
  FsName file(path);
  query::FileFacts facts;
  facts.path = file.bytes();
  facts.name = lastComponent(file.bytes());
  if (needsStat(planned.plan())) {
    py::object found = stat.is_none() ? py::module_::import("os").attr("lstat")(path)
                                      : py::reinterpret_borrow<py::object>(stat);
    readFacts(found, &facts);
  }
  std::error_code unreachable;
  query::Outcome outcome;
  {
    py::gil_scoped_release released;
    result<sorv::file> opened = sorv::file::open(file.bytes());
    if (!opened) {
      unreachable = opened.error();
    } else {
      FileAttrs attrs(*opened);
      outcome = planned.evaluate(facts, attrs);
    }
  }
  if (unreachable) {
    raiseOsError(unreachable, path);
  }
  if (outcome.verdict == query::Verdict::kError) {
    py::object raised = osError(make_error_code(outcome.status), path);
    raised.attr("attribute") =
        outcome.name.empty() ? py::object(py::none()) : fsObject(outcome.name, file.isBytes());
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
    throw py::error_already_set();
  }
  return outcome.verdict == query::Verdict::kMatch;
}

const char kQuerySyntaxErrorDoc[] =
    "A query that does not parse: a ValueError whose text is the reason, the query and a caret\n"
    "under where it stopped, with .msg the reason, .query the query as given and .pos the index\n"
    "in it (of a character of a str, of a byte of bytes) at which it stopped.";

const char kQueryDoc[] = R"(Query(expression, now=None)
--

An expression of the query language of sorv_attr find, parsed and planned once:

    q = sorv.Query('Pages >= 10 && Title ~ "report" && BEOS:TYPE == "text/*"')
    q.matches("notes.txt")      # True or False
    q.names                     # ('Pages', 'Title', 'BEOS:TYPE')

Each file's stored type decides how its value compares: integers exactly across signed and
unsigned 64 bits, FLOT and DBLE as IEEE 754 numbers, TIME with dates and seconds, texts byte
by byte. A missing attribute, or a value that cannot be compared with the literal, makes a
comparison false, as SQL's comparisons do with NULL: Pages != 10 does not hold for a file
without Pages, !(Pages == 10) does. now and today stand for the time given as now (a
datetime, or seconds since 1970) or else the time the query was made. The expression is a
str, whose names that are not UTF-8 are surrogate escapes as os.fsdecode makes them, or
bytes. Raises sorv.QuerySyntaxError for an expression that does not parse.

A Query may be used by many threads at once; each call releases the GIL while it reads the
file's attributes.)";

const char kMatchesDoc[] = R"(matches(self, path, stat=None)
--

Whether the file at the path matches, its attributes read through the library as sorv.get
and sorv.list read them, a final symbolic link not followed. @name is the path's last
component and @path the path as given; @type, @size, @mtime and @uid come from stat, an
os.stat_result of the file itself (as os.lstat or DirEntry.stat(follow_symlinks=False) give
it), read with os.lstat when the query tests them and none is given. Raises the OSError of a
file that cannot be reached, and of a read that failed where the result depends on it (a
failed read that the result does not depend on decides nothing), with .attribute the name of
that attribute, or None where the names could not be listed.)";

}  // namespace

status_t FileAttrs::fetch(const char* kernelName, std::string* stored) {
  // The name that gives an extended attribute's stored bytes as they are, a typed attribute's
  // type code included.
  codec::rawShownName(kernelName, &fShown);
  result<sorv::value> got = fFile.get(fShown);
  if (!got) {
    return statusOf(got.error());
  }
  *stored = got->bytes();
  return B_OK;
}

status_t FileAttrs::listNames(std::string* names) {
  result<std::vector<attribute>> listed = fFile.list(values::skip);
  if (!listed) {
    return statusOf(listed.error());
  }
  names->clear();
  for (const attribute& each : *listed) {
    names->append(each.kernel_name);
    names->push_back('\0');
  }
  return B_OK;
}

void readFacts(py::handle stat, query::FileFacts* facts) {
  uint32_t mode = stat.attr("st_mode").cast<uint32_t>();
  // The file type bits, which are the same on every Linux architecture.
  switch (mode & 0170000) {
    case 0100000:
      facts->type = 'f';
      break;
    case 0040000:
      facts->type = 'd';
      break;
    case 0120000:
      facts->type = 'l';
      break;
    case 0010000:
      facts->type = 'p';
      break;
    case 0140000:
      facts->type = 's';
      break;
    case 0020000:
      facts->type = 'c';
      break;
    case 0060000:
      facts->type = 'b';
      break;
    default:
      facts->type = '?';
  }
  facts->size = stat.attr("st_size").cast<uint64_t>();
  facts->uid = stat.attr("st_uid").cast<uint32_t>();
  // divmod gives the seconds and nanoseconds of a time before 1970 too, as statx holds them.
  py::tuple split = py::reinterpret_steal<py::tuple>(
      PyNumber_Divmod(stat.attr("st_mtime_ns").ptr(), py::int_(1000000000).ptr()));
  if (!split) {
    throw py::error_already_set();
  }
  facts->mtimeSeconds = split[0].cast<int64_t>();
  facts->mtimeNanoseconds = split[1].cast<uint32_t>();
}

std::string_view lastComponent(std::string_view path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) {
    return path.empty() ? path : path.substr(0, 1);
  }
  std::string_view kept = path.substr(0, end + 1);
  size_t slash = kept.rfind('/');
  return slash == std::string_view::npos ? kept : kept.substr(slash + 1);
}

PlannedQuery::PlannedQuery(std::string text, bool isBytes, int64_t now, query::Plan plan,
                           std::vector<std::string> names)
    : fText(std::move(text)),
      fIsBytes(isBytes),
      fNow(now),
      fPlan(std::move(plan)),
      fNames(std::move(names)) {}

query::Outcome PlannedQuery::evaluate(const query::FileFacts& facts, query::AttrSource& source) {
  std::unique_ptr<query::Evaluator> evaluator;
  {
    std::lock_guard<std::mutex> held(fMutex);
    if (!fIdle.empty()) {
      evaluator = std::move(fIdle.back());
      fIdle.pop_back();
    }
  }
  if (!evaluator) {
    evaluator = std::make_unique<query::Evaluator>(fPlan);
  }
  query::Outcome outcome = evaluator->evaluate(facts, source);
  try {
    std::lock_guard<std::mutex> held(fMutex);
    fIdle.push_back(std::move(evaluator));
  } catch (const std::bad_alloc&) {
    // Without room to keep it, the evaluator goes; the next call makes another.
  }
  return outcome;
}

void defineQuery(py::module_& module) {
  querySyntaxError = PyErr_NewExceptionWithDoc("sorv.QuerySyntaxError", kQuerySyntaxErrorDoc,
                                               PyExc_ValueError, nullptr);
  if (querySyntaxError == nullptr) {
    throw py::error_already_set();
  }
  module.add_object("QuerySyntaxError", py::handle(querySyntaxError));

  py::class_<PlannedQuery, std::shared_ptr<PlannedQuery>>(module, "Query", kQueryDoc)
      .def(py::init(&makeQuery), py::arg("expression"), py::arg("now") = py::none(),
           "__init__(self, expression, now=None)\n--\n\nParses and plans the expression; "
           "sorv.QuerySyntaxError where it does not parse.")
      .def_property_readonly(
          "expression",
          [](const PlannedQuery& planned) -> py::object {
            if (planned.isBytes()) {
              return py::bytes(planned.text());
            }
            return fsObject(planned.text(), false);
          },
          "The expression as given.")
      .def_property_readonly(
          "names",
          [](const PlannedQuery& planned) {
            py::tuple names(planned.names().size());
            for (size_t i = 0; i < planned.names().size(); ++i) {
              names[i] = fsObject(planned.names()[i], planned.isBytes());
            }
            return names;
          },
          "The names of the attributes that the query reads, as it writes them, each once, in\n"
          "its order: str, decoded as os.fsdecode does, or bytes for an expression of bytes.\n"
          "Attributes read through a pattern {GLOB} are not among them, nor those of tests\n"
          "that the query folds away (as in 'Pages || true').")
      .def("matches", &matches, py::arg("path"), py::arg("stat") = py::none(), kMatchesDoc)
      .def("__repr__", [](const PlannedQuery& planned) {
        py::object given = planned.isBytes() ? py::object(py::bytes(planned.text()))
                                             : fsObject(planned.text(), false);
        return "sorv.Query(" + std::string(py::repr(given)) + ")";
      });
}

}  // namespace sorv::python
