#include "linux/SchemaDirectories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "codec/SchemaText.h"
#include "codec/Text.h"
#include "linux/Files.h"
#include "platform/Message.h"

namespace linuxos {
namespace {

// A schema file larger than this is not read.
constexpr off_t kMaxSchemaSize = 64 << 20;

bool readWholeFile(const std::string& path, std::string* text) {
  // O_NONBLOCK keeps a FIFO put in place of the file from blocking the open.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return false;
  }
  // Closed also when the read runs out of memory and throws.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxSchemaSize &&
         readAll(fd, size_t(kMaxSchemaSize), text);
}

// Takes the declarations into a message as the three parallel fields.
class MessageSink final : public sorv::codec::SchemaSink {
 public:
  explicit MessageSink(BMessage* schema) : fSchema(schema) {}

  bool declare(std::string_view name, type_code type, std::string_view publicName) override {
    // The names are at most 255 bytes, so they are made into texts on the stack.
    char text[B_ATTR_NAME_LENGTH];
    name.copy(text, name.size());
    text[name.size()] = '\0';
    status_t status = fSchema->AddString("attr:name", text);
    if (status == B_OK) {
      status = fSchema->AddInt32("attr:type", int32_t(type));
    }
    publicName.copy(text, publicName.size());
    text[publicName.size()] = '\0';
    if (status == B_OK) {
      status = fSchema->AddString("attr:public_name", text);
    }
    return status == B_OK;
  }

 private:
  BMessage* fSchema;
};

}  // namespace

status_t parseSchemaInto(std::string_view text, BMessage* schema) {
  MessageSink sink(schema);
  return sorv::codec::parseSchema(text, &sink) ? B_OK : B_NO_MEMORY;
}

std::vector<std::string> SchemaDirectories::dataDirectories() {
  std::vector<std::string> directories;
  const char* dataHome = getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    directories.emplace_back(dataHome);
  } else {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') {
      directories.push_back(std::string(home) + "/.local/share");
    }
  }
  const char* dataDirs = getenv("XDG_DATA_DIRS");
  std::string_view dirs =
      dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  for (std::string_view directory : sorv::codec::split(dirs, ':')) {
    // Relative entries are ignored, as the XDG rules say.
    if (!directory.empty() && directory[0] == '/') {
      directories.emplace_back(directory);
    }
  }
  return directories;
}

// The type has passed BMimeType::IsValid, so the path stays inside the database directory.
status_t SchemaDirectories::load(const std::string& type, BMessage* schema) const {
  for (const std::string& directory : fDirectories) {
    std::string file = directory + "/sorv_listattr/mime/" + type;
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    std::string text;
    if (readWholeFile(file, &text)) {
      return parseSchemaInto(text, schema);
    }
    break;
  }
  return B_OK;
}

std::string SchemaDirectories::keyOf(const char* type) {
  std::string key(type);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
  return key;
}

bool SchemaDirectories::find(const char* type, const BMessage** schema) const {
  auto cached = fSchemas.find(keyOf(type));
  if (cached == fSchemas.end()) {
    return false;
  }
  *schema = &cached->second;
  return true;
}

status_t SchemaDirectories::schemaFor(const char* type, const BMessage** schema) {
  if (!fDirectoriesKnown) {
    fDirectories = dataDirectories();
    fDirectoriesKnown = true;
  }
  std::string key = keyOf(type);
  auto cached = fSchemas.find(key);
  if (cached == fSchemas.end()) {
    BMessage loaded;
    if (status_t status = load(key, &loaded); status != B_OK) {
      return status;
    }
    cached = fSchemas.emplace(key, loaded).first;
  }
  *schema = &cached->second;
  return B_OK;
}

}  // namespace linuxos
