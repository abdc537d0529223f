#include "index/Store.h"

#include <sqlite3.h>

#include <cstdio>

#include "index/Schema.h"
#include "linux/PrivateFiles.h"

namespace sorv::index {
namespace {

constexpr const char* kRebuild = "rebuild it with 'sorv_attr index build --force'";

std::string versionText(int64_t version) {
  return std::to_string(version);
}

}  // namespace

std::string Store::failure(int code) const {
  if (isDamage(code)) {
    return "the index is damaged (" + fDb.message() + "): " + kRebuild;
  }
  return fDb.message();
}

bool Store::check(std::string* error) {
  Statement marks;
  int code = marks.prepare(fDb, "PRAGMA application_id");
  int64_t application = 0;
  if (code == SQLITE_OK && (code = marks.step()) == SQLITE_ROW) {
    application = marks.integer(0);
    code = SQLITE_OK;
  }
  int64_t version = 0;
  if (code == SQLITE_OK && (code = marks.prepare(fDb, "PRAGMA user_version")) == SQLITE_OK &&
      (code = marks.step()) == SQLITE_ROW) {
    version = marks.integer(0);
    code = SQLITE_OK;
  }
  if ((code & 0xff) == SQLITE_NOTADB) {
    *error = "not an index of sorv_attr: no SQLite database";
    return false;
  }
  if (code != SQLITE_OK) {
    *error = failure(code);
    return false;
  }
  if (application != kApplicationId) {
    *error = application == 0 && version == 0
                 ? "not an index of sorv_attr: a database without its tables"
                 : "not an index of sorv_attr: another program's database";
    return false;
  }
  if (version > kSchemaVersion) {
    *error = "the index is of a newer sorv_attr (index version " + versionText(version) +
             ", this one reads " + versionText(kSchemaVersion) + ")";
    return false;
  }
  if (version < kSchemaVersion) {
    *error = "the index is of an older version (" + versionText(version) + "): " + kRebuild;
    return false;
  }
  return holdsOwnSchema(error);
}

bool Store::holdsOwnSchema(std::string* error) {
  // An index holds tables and their indexes alone. A view or a trigger in a file that someone
  // else made would run SQL of theirs where a table's rows are read (a view that never ends);
  // the connection runs neither (Sqlite.cpp), and such a file is no index.
  Statement others;
  int code = others.prepare(
      fDb, "SELECT count(*) FROM sqlite_schema WHERE type NOT IN ('table', 'index')");
  if (code == SQLITE_OK && (code = others.step()) == SQLITE_ROW) {
    if (others.integer(0) == 0) {
      return true;
    }
    *error = "not an index of sorv_attr: its schema holds views or triggers";
    return false;
  }
  *error = failure(code);
  return false;
}

int Store::prepareWriter() {
  // WAL, so that readers go on while a build or an update writes; a write that the process's
  // end cuts short is rolled back, and NORMAL loses no committed transaction to a killed
  // process, only to a machine that stops.
  return fDb.exec(
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY;"
      "PRAGMA cache_size = -262144; PRAGMA threads = 4");
}

bool Store::intact(std::string* error) {
  // Every page is read: an index whose pages are damaged may pass the look at its header.
  Statement check;
  int code = check.prepare(fDb, "PRAGMA quick_check(1)");
  if (code == SQLITE_OK && (code = check.step()) == SQLITE_ROW) {
    if (check.bytes(0) == "ok") {
      return true;
    }
    *error = "the index is damaged (" + std::string(check.bytes(0)) + "): " + kRebuild;
    return false;
  }
  *error = failure(code);
  return false;
}

bool Store::open(const std::string& path, bool write, std::string* error) {
  fPath = path;
  linuxos::FileOwner file;
  status_t found = linuxos::fileOwner(path, &file);
  if (found == B_ENTRY_NOT_FOUND) {
    *error = "no index here (sorv_attr index build makes one)";
    return false;
  }
  if (found != B_OK) {
    *error = platform::strerror(found);
    return false;
  }
  if (!file.regular) {
    *error = "not an index of sorv_attr: no regular file";
    return false;
  }
  fOwner = file.uid;
  int code = fDb.open(path, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  if (code != SQLITE_OK) {
    *error = failure(code);
    return false;
  }
  // A database in WAL mode that the caller may not write, in a directory where its shared
  // memory file cannot be made, is read as the file holds it: no writer has left a log to read
  // there, or its shared memory file would be there too.
  if (!write) {
    Statement probe;
    int probed = probe.prepare(fDb, "PRAGMA application_id");
    if (probed == SQLITE_OK) {
      probed = probe.step();
    }
    int primary = probed & 0xff;
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) {
      probe = Statement();
      std::string uri = "file:";
      for (char c : path) {
        // The characters that a URI's path cannot hold as they are.
        if (c == '%' || c == '?' || c == '#') {
          char escaped[4];
          snprintf(escaped, sizeof escaped, "%%%02X", unsigned(uint8_t(c)));
          uri += escaped;
        } else {
          uri.push_back(c);
        }
      }
      uri += "?immutable=1";
      code = fDb.open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
      if (code != SQLITE_OK) {
        *error = failure(code);
        fDb.close();
        return false;
      }
    }
  }
  if (!check(error)) {
    fDb.close();
    return false;
  }
  // Pages read through a mapping of the file, without a call per page, and a cache of their
  // own for a connection that reads many. Only the caller's own file is mapped: another user may
  // cut the file short under the mapping, which would end this process with SIGBUS.
  if (fOwner == linuxos::effectiveUser()) {
    fDb.exec("PRAGMA mmap_size = 2147418112");
  }
  fDb.exec("PRAGMA cache_size = -65536");
  if (write) {
    code = prepareWriter();
    if (code != SQLITE_OK) {
      *error = failure(code);
      fDb.close();
      return false;
    }
  }
  return true;
}

bool Store::openImage(std::string_view bytes, std::string* error) {
  fPath = ":memory:";
  fOwner = linuxos::effectiveUser();
  int code = fDb.openBytes(bytes);
  if (code != SQLITE_OK) {
    *error = failure(code);
    return false;
  }
  return check(error);
}

bool Store::create(const std::string& path, bool force, std::string* error) {
  fPath = path;
  linuxos::FileOwner file;
  status_t found = linuxos::fileOwner(path, &file);
  if (found == B_OK && file.size > 0) {
    std::string why;
    bool ours = file.regular && open(path, false, &why) && intact(&why);
    fDb.close();
    if (!ours && !force) {
      *error = (file.regular ? why : std::string("no regular file")) +
               "; 'sorv_attr index build --force' replaces it";
      return false;
    }
  } else if (found != B_OK && found != B_ENTRY_NOT_FOUND) {
    *error = platform::strerror(found);
    return false;
  }
  if (found == B_OK) {
    // A new index in place of the old one: a reader that has the old one open goes on with it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      status_t removed = linuxos::removeFile(path + suffix);
      if (removed != B_OK && removed != B_ENTRY_NOT_FOUND) {
        *error = platform::strerror(removed);
        return false;
      }
    }
  }
  bool created = false;
  status_t made = linuxos::makePrivateFile(path, &created);
  if (made != B_OK) {
    *error = platform::strerror(made);
    return false;
  }
  if (!created) {
    *error = "another program made a file here meanwhile";
    return false;
  }
  int code = fDb.open(path, SQLITE_OPEN_READWRITE);
  if (code == SQLITE_OK) {
    code = fDb.exec("PRAGMA page_size = 4096");
  }
  if (code == SQLITE_OK) {
    code = prepareWriter();
  }
  if (code == SQLITE_OK) {
    code = createSchema(fDb);
  }
  if (code != SQLITE_OK) {
    *error = failure(code);
    fDb.close();
    return false;
  }
  linuxos::FileOwner made_;
  fOwner = linuxos::fileOwner(path, &made_) == B_OK ? made_.uid : linuxos::effectiveUser();
  return true;
}

int Store::setMeta(const char* key, const std::string& value) {
  Statement set;
  int code = set.prepare(fDb, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
  if (code != SQLITE_OK) {
    return code;
  }
  set.bindText(1, key);
  set.bindBlob(2, value);
  code = set.step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

int Store::setMeta(const char* key, int64_t value) {
  Statement set;
  int code = set.prepare(fDb, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
  if (code != SQLITE_OK) {
    return code;
  }
  set.bindText(1, key);
  set.bind(2, value);
  code = set.step();
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

bool Store::readInfo(IndexInfo* info, std::string* error) {
  *info = IndexInfo();
  Statement meta;
  int code = meta.prepare(fDb, "SELECT key, value FROM meta");
  while (code == SQLITE_OK && (code = meta.step()) == SQLITE_ROW) {
    std::string_view key = meta.bytes(0);
    if (key == "names") {
      info->names.assign(meta.bytes(1));
    } else if (key == "trigrams") {
      info->trigrams.assign(meta.bytes(1));
    } else if (key == "one_file_system") {
      info->oneFileSystem = meta.integer(1) != 0;
    } else if (key == "complete") {
      info->complete = meta.integer(1) != 0;
    } else if (key == "scanned") {
      info->scanned = meta.integer(1);
    }
    code = SQLITE_OK;
  }
  Statement roots;
  if (code == SQLITE_DONE) {
    code = roots.prepare(fDb, "SELECT path, file FROM roots ORDER BY path");
  }
  while (code == SQLITE_OK && (code = roots.step()) == SQLITE_ROW) {
    info->roots.emplace_back(roots.bytes(0));
    if (roots.integer(1) == 0) {
      info->goneRoots.push_back(info->roots.back());
    }
    code = SQLITE_OK;
  }
  if (code != SQLITE_DONE) {
    *error = failure(code);
    return false;
  }
  return true;
}

}  // namespace sorv::index

namespace sorv::index {

bool Store::readFigures(IndexFigures* figures, std::string* error) {
  *figures = IndexFigures();
  struct {
    int64_t* figure;
    const char* sql;
  } counts[] = {
      {&figures->files, "SELECT count(*) FROM files"},
      {&figures->names, "SELECT count(*) FROM stats WHERE rows > 0"},
      {&figures->values, "SELECT coalesce(sum(rows), 0) FROM stats"},
      {&figures->bytes, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size"},
  };
  for (auto& count : counts) {
    Statement statement;
    int code = statement.prepare(fDb, count.sql);
    if (code == SQLITE_OK && (code = statement.step()) == SQLITE_ROW) {
      *count.figure = statement.integer(0);
      continue;
    }
    *error = failure(code);
    return false;
  }
  linuxos::FileOwner wal;
  if (linuxos::fileOwner(fPath + "-wal", &wal) == B_OK) {
    figures->bytes += int64_t(wal.size);
  }
  return true;
}

}  // namespace sorv::index
