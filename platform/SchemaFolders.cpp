/*
 * Finds, parses and caches MIME schemas. schemaFor lists the data folders on its first call, looks
 * the lower-case key up in the map and on a miss has load read the file; find only consults that
 * map, so it succeeds just for types that schemaFor took in before. A type without a file is
 * cached as an empty message, so the folders are not searched for it again.
 */
#include "platform/SchemaFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Schema.h"
#include "platform/Text.h"

namespace platform {
namespace {

// A schema file larger than this is not read.
constexpr off_t kMaxSchemaSize = 64 << 20;

bool readWholeFile(const std::string& path, std::string* text) {
  // O_NONBLOCK keeps a FIFO put in place of the file from blocking the open.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  struct stat info;
  // Checks the opened file, since another may have taken the path after load's stat.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSchemaSize &&
            text::readAll(fd, size_t(kMaxSchemaSize), text);
  close(fd);
  return ok;
}

}  // namespace

std::vector<std::string> SchemaFolders::dataFolders() {
  std::vector<std::string> folders;
  const char* dataHome = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset.
  if (dataHome != nullptr && dataHome[0] == '/') {
    folders.emplace_back(dataHome);
  } else {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') {
      folders.push_back(std::string(home) + "/.local/share");
    }
  }
  const char* dataDirs = getenv("XDG_DATA_DIRS");
  std::string_view dirs =
      dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  for (std::string_view folder : text::split(dirs, ':')) {
    // Relative entries are ignored, as the XDG rules say.
    if (!folder.empty() && folder[0] == '/') {
      folders.emplace_back(folder);
    }
  }
  return folders;
}

// The type has passed BMimeType::IsValid, so the path stays inside the database folder.
status_t SchemaFolders::load(const std::string& type, BMessage* schema) const {
  for (const std::string& folder : fFolders) {
    std::string file = folder + "/sorv_listattr/mime/" + type;
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    std::string text;
    if (readWholeFile(file, &text)) {
      return parseSchema(text, schema);
    }
    // The first regular file settles the search even when it cannot be read; later folders are not
    // tried.
    break;
  }
  return B_OK;
}

std::string SchemaFolders::keyOf(const char* type) {
  std::string key(type);
  // Changes ASCII letters only, whatever the locale: Text/HTML becomes text/html.
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
  return key;
}

bool SchemaFolders::find(const char* type, const BMessage** schema) const {
  auto cached = fSchemas.find(keyOf(type));
  if (cached == fSchemas.end()) {
    return false;
  }
  *schema = &cached->second;
  return true;
}

status_t SchemaFolders::schemaFor(const char* type, const BMessage** schema) {
  if (!fFoldersKnown) {
    fFolders = dataFolders();
    fFoldersKnown = true;
  }
  std::string key = keyOf(type);
  auto cached = fSchemas.find(key);
  if (cached == fSchemas.end()) {
    BMessage loaded;
    // A failure is returned before the map is touched, so the next call tries again.
    if (status_t status = load(key, &loaded); status != B_OK) {
      return status;
    }
    // Map nodes do not move on later inserts, so pointers given out before stay good.
    cached = fSchemas.emplace(key, loaded).first;
  }
  *schema = &cached->second;
  return B_OK;
}

}  // namespace platform
