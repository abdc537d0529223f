// Evaluates queries over files described as JSON lines, for the oracle test: the C++ side of
// the comparison with tests/query/oracle.py.
//
// Usage: query_match ROWS QUERIES [--now SECONDS] [--today SECONDS]
//
// ROWS holds one object per line: {"file": PATH, "type": "f", "size": N, "mtime": S,
// "mtime_nsec": N, "uid": N} begins a file, and the rows of `sorv_attr list --json -l` that
// follow with its path are its attributes ({"path", "name", "type", "bytes", ...}; a "type" of
// null is an attribute that cannot be read). QUERIES holds one JSON string per line. For each
// query one line is printed: "error POSITION" where it does not parse, else one character per
// file: 1 where it matches, 0 where it does not, E where a read it depends on failed.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "codec/AttrNames.h"
#include "codec/Encoding.h"
#include "codec/TypeCode.h"
#include "platform/Errors.h"
#include "query/Evaluator.h"
#include "query/Plan.h"
#include "query/Query.h"

namespace {

// A JSON value of the few kinds that the rows hold.
struct Json {
  // Tells which of the fields below holds the value. A null keeps an empty text, which signedOf()
  // and unsignedOf() turn into 0.
  enum class Kind { kNull, kBool, kNumber, kString, kObject } kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's bytes, or a number as written
  std::map<std::string, Json> members;
};

// Recursive reader over one line: read() picks the kind from the first character, calls itself for
// keys and members, and leaves fAt just past what it took. An array is refused, since '[' matches
// no branch and ends as an empty number. Text after the value is not looked at.
class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : fText(text) {}

  bool read(Json* value) {
    blanks();
    if (fAt >= fText.size()) {
      return false;
    }
    char c = fText[fAt];
    if (c == '{') {
      ++fAt;
      value->kind = Json::Kind::kObject;
      blanks();
      // An empty object has to be caught before the loop, which demands a key on each turn.
      if (peek() == '}') {
        ++fAt;
        return true;
      }
      while (true) {
        Json key;
        blanks();
        // The key is read as an ordinary value and must turn out to be a string, so {1:2} fails
        // here, and so does a comma followed straight by '}'.
        if (!read(&key) || key.kind != Json::Kind::kString) {
          return false;
        }
        blanks();
        if (peek() != ':') {
          return false;
        }
        ++fAt;
        if (!read(&value->members[key.text])) {
          return false;
        }
        blanks();
        if (peek() == ',') {
          ++fAt;
          continue;
        }
        if (peek() == '}') {
          ++fAt;
          return true;
        }
        return false;
      }
    }
    if (c == '"') {
      value->kind = Json::Kind::kString;
      return readString(&value->text);
    }
    for (const char* word : {"null", "true", "false"}) {
      if (fText.compare(fAt, strlen(word), word) == 0) {
        fAt += strlen(word);
        value->kind = word[0] == 'n' ? Json::Kind::kNull : Json::Kind::kBool;
        value->boolean = word[0] == 't';
        return true;
      }
    }
    // Whatever is left is taken as a number. Its characters are gathered without checking their
    // order and kept as text, so that 64-bit values are not rounded as a double would round them
    // above 2^53. An unexpected character gathers nothing and gives false.
    value->kind = Json::Kind::kNumber;
    while (fAt < fText.size() &&
           std::string("-+0123456789.eE").find(fText[fAt]) != std::string::npos) {
      value->text.push_back(fText[fAt++]);
    }
    return !value->text.empty();
  }

 private:
  // The NUL returned at the end equals none of the marks that read() compares with, so a cut-off
  // line fails without further bounds checks.
  char peek() const { return fAt < fText.size() ? fText[fAt] : '\0'; }

  void blanks() {
    while (fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\t')) {
      ++fAt;
    }
  }

  // Writes a code point in one to four bytes, six bits in each byte after the first: 0xe9 becomes
  // c3 a9, and 0x20ac becomes e2 82 ac.
  static void appendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
      out->push_back(char(cp));
    } else if (cp < 0x800) {
      out->push_back(char(0xc0 | cp >> 6));
      out->push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out->push_back(char(0xe0 | cp >> 12));
      out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
      out->push_back(char(0x80 | (cp & 0x3f)));
    } else {
      out->push_back(char(0xf0 | cp >> 18));
      out->push_back(char(0x80 | (cp >> 12 & 0x3f)));
      out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
      out->push_back(char(0x80 | (cp & 0x3f)));
    }
  }

  bool hex4(uint32_t* value) {
    if (fAt + 4 > fText.size()) {
      return false;
    }
    *value = uint32_t(strtoul(fText.substr(fAt, 4).c_str(), nullptr, 16));
    fAt += 4;
    return true;
  }

  // A lone surrogate U+DC80 to U+DCFF stands for the byte of its low half, as Python's
  // "surrogateescape" writes a byte that is not UTF-8.
  bool readString(std::string* out) {
    // Steps over the opening quote, which read() has only looked at.
    ++fAt;
    while (fAt < fText.size()) {
      char c = fText[fAt++];
      if (c == '"') {
        return true;
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      // A backslash that ends the line reads the NUL that std::string keeps at its size; the loop
      // then stops and the string is refused as unclosed.
      char e = fText[fAt++];
      switch (e) {
        case 'n':
          out->push_back('\n');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'u': {
          uint32_t cp;
          if (!hex4(&cp)) {
            return false;
          }
          if (cp >= 0xdc80 && cp <= 0xdcff) {
            out->push_back(char(cp - 0xdc00));
          } else if (cp >= 0xd800 && cp <= 0xdbff && fText.compare(fAt, 2, "\\u") == 0) {
            fAt += 2;
            uint32_t low;
            if (!hex4(&low)) {
              return false;
            }
            appendUtf8(out, 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00));
          } else {
            appendUtf8(out, cp);
          }
          break;
        }
        // Covers the escapes that stand for themselves: the quote, the backslash and the slash.
        default:
          out->push_back(e);
      }
    }
    return false;
  }

  // Held by reference, so the text must outlive the reader and stay unchanged while it reads.
  const std::string& fText;
  size_t fAt = 0;
};

// One file of ROWS. attrs and unreadable run in parallel: index i in both is the same attribute,
// so they must grow together.
struct File {
  std::string path;
  std::string name;
  sorv::query::FileFacts facts;
  /// Kernel names, in the order listed, with their stored values or, where empty, a failure.
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<bool> unreadable;
};

// Serves the evaluator from the rows in memory instead of from a real file. It keeps a reference,
// so the File must outlive it.
class FileSource : public sorv::query::AttrSource {
 public:
  explicit FileSource(const File& file) : fFile(file) {}

  // The first attribute of that name wins. An unreadable one and a missing one give different
  // errors, and in both cases stored is left untouched.
  status_t fetch(const char* kernelName, std::string* stored) override {
    for (size_t i = 0; i < fFile.attrs.size(); ++i) {
      if (fFile.attrs[i].first == kernelName) {
        if (fFile.unreadable[i]) {
          return B_PERMISSION_DENIED;
        }
        *stored = fFile.attrs[i].second;
        return B_OK;
      }
    }
    return B_ENTRY_NOT_FOUND;
  }

  // Each name is followed by a NUL, as listxattr() lays them out. Unreadable attributes are listed
  // too; only fetching them fails.
  status_t listNames(std::string* names) override {
    names->clear();
    for (const auto& attr : fFile.attrs) {
      names->append(attr.first);
      names->push_back('\0');
    }
    return B_OK;
  }

 private:
  const File& fFile;
};

const Json* member(const Json& object, const char* name) {
  auto found = object.members.find(name);
  return found == object.members.end() ? nullptr : &found->second;
}

// A missing member counts as 0, as does one whose text does not begin with a number.
int64_t signedOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  return value == nullptr ? 0 : strtoll(value->text.c_str(), nullptr, 10);
}

uint64_t unsignedOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  return value == nullptr ? 0 : strtoull(value->text.c_str(), nullptr, 10);
}

// Fills files in the order of the rows. An attribute row joins the file begun last; its own path
// is not compared, so the order of rows alone decides the owner.
bool readFiles(const char* path, std::vector<File>* files) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    Json row;
    JsonReader reader(line);
    if (!reader.read(&row) || row.kind != Json::Kind::kObject) {
      fprintf(stderr, "query_match: %s: not a JSON object: %s\n", path, line.c_str());
      return false;
    }
    if (const Json* file = member(row, "file"); file != nullptr) {
      files->emplace_back();
      File& made = files->back();
      made.path = file->text;
      size_t slash = made.path.rfind('/');
      // "/a/b.pdf" gives "b.pdf"; a path without a slash is its own name.
      made.name = slash == std::string::npos ? made.path : made.path.substr(slash + 1);
      const Json* type = member(row, "type");
      made.facts.type = type != nullptr && !type->text.empty() ? type->text[0] : '?';
      made.facts.size = unsignedOf(row, "size");
      made.facts.mtimeSeconds = signedOf(row, "mtime");
      made.facts.mtimeNanoseconds = uint32_t(unsignedOf(row, "mtime_nsec"));
      made.facts.uid = uint32_t(unsignedOf(row, "uid"));
      continue;
    }
    if (files->empty()) {
      fprintf(stderr, "query_match: %s: an attribute before any file\n", path);
      return false;
    }
    File& file = files->back();
    const Json* name = member(row, "name");
    const Json* type = member(row, "type");
    const Json* bytes = member(row, "bytes");
    bool typed = false;
    std::string kernel = sorv::codec::kernelNameFor(name->text, &typed);
    std::string value;
    bool readable = type->kind == Json::Kind::kString;
    if (readable) {
      type_code code = 0;
      if (!sorv::codec::parseTypeCode(type->text, &code) ||
          !sorv::codec::decodeBase64(bytes->text, &value)) {
        fprintf(stderr, "query_match: %s: a row without a type or bytes: %s\n", path, line.c_str());
        return false;
      }
      // For a typed name the stored value carries the type code along with the bytes, so
      // encodeTyped() rebuilds it. For other names the decoded bytes are the value as it stands.
      if (typed) {
        value = sorv::codec::encodeTyped(code, value);
      }
    }
    // An unreadable attribute is added as well, with an empty value, to keep both lists in step.
    file.attrs.emplace_back(kernel, value);
    file.unreadable.push_back(!readable);
  }
  return true;
}

}  // namespace

// Returns 2 for wrong usage and 1 for input that cannot be read as JSON. A query that does not
// parse is an ordinary result and leaves the status at 0.
int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: query_match ROWS QUERIES [--now SECONDS] [--today SECONDS]\n");
    return 2;
  }
  sorv::query::Clock clock;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    (option == "--now" ? clock.now : clock.today) = strtoll(argv[i + 1], nullptr, 10);
  }
  std::vector<File> files;
  if (!readFiles(argv[1], &files)) {
    return 1;
  }
  // Done only once the vector has stopped growing, so the files and their strings stay at the same
  // addresses from here on.
  for (File& file : files) {
    file.facts.path = file.path;
    file.facts.name = file.name;
  }
  std::ifstream queries(argv[2], std::ios::binary);
  std::string line;
  std::string out;
  while (std::getline(queries, line)) {
    Json text;
    JsonReader reader(line);
    if (!reader.read(&text) || text.kind != Json::Kind::kString) {
      fprintf(stderr, "query_match: %s: not a JSON string: %s\n", argv[2], line.c_str());
      return 1;
    }
    sorv::query::Node root;
    sorv::query::ParseError error;
    if (!sorv::query::parse(text.text, &root, &error)) {
      // The error line takes the place of the verdicts, so line N of the output still belongs to
      // query N.
      out += "error " + std::to_string(error.position) + "\n";
      continue;
    }
    // Built once per query and used for all files; only the facts and the source change from one
    // file to the next.
    sorv::query::Plan plan(root, clock);
    sorv::query::Evaluator evaluator(plan);
    for (const File& file : files) {
      FileSource source(file);
      sorv::query::Outcome outcome = evaluator.evaluate(file.facts, source);
      out.push_back(outcome.verdict == sorv::query::Verdict::kMatch     ? '1'
                    : outcome.verdict == sorv::query::Verdict::kNoMatch ? '0'
                                                                        : 'E');
    }
    out.push_back('\n');
  }
  // Output is held back until all queries are done, so a bad line in QUERIES leaves stdout empty
  // rather than partly written.
  fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
