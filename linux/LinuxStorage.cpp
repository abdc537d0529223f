// The storage of a Linux machine. Entries are found with statx, without following a final
// symbolic link; a volume is the mount that holds the entry; attributes are the entry's own
// extended attributes; the MIME database is a directory of schema files. What it learns once
// (volumes, labels, schemas) is kept, so that threads may share it.

#include "linux/LinuxStorage.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>

#include "linux/AttrOps.h"
#include "linux/Directories.h"
#include "linux/Entries.h"
#include "linux/SchemaDirectories.h"
#include "linux/Volumes.h"
#include "platform/MimeType.h"
#include "platform/PerThread.h"

namespace linuxos {
namespace {

// The type whose schema a thread asked for last, and that schema.
struct LastSchema {
  std::string type;
  const BMessage* schema = nullptr;
};

class LinuxStorage final : public platform::Storage {
 public:
  platform::EntryInfo statEntry(const std::string& path) override {
    return entries::statEntry(path, &fVolumes);
  }

  status_t probeVolume(int32_t id, platform::VolumeInfo* info) override {
    return fVolumes.probe(id, info);
  }

  status_t openNode(const std::string& path) override { return entries::openNode(path); }

  status_t followLink(const std::string& path, std::string* target) override {
    return entries::followLink(path, target);
  }

  status_t listAttrs(const std::string& path, platform::NodeIdentity* identity, bool values,
                     std::vector<platform::AttrRow>* attrs) override {
    return attrs::listAttrs(path, identity, values, attrs);
  }

  status_t fetchAttr(const std::string& path, platform::NodeIdentity* identity, const char* name,
                     platform::AttrRow* attr) override {
    return attrs::fetchAttr(path, identity, name, attr);
  }

  status_t readKernelAttr(const std::string& path, const char* kernelName,
                          std::string* stored) override {
    return attrs::readKernelAttr(path, kernelName, stored);
  }

  status_t listKernelNames(const std::string& path, std::string* names) override {
    return attrs::listKernelNames(path, names);
  }

  status_t writeAttr(const std::string& path, const char* name, type_code type,
                     std::string_view bytes, bool create) override {
    return attrs::writeAttr(path, name, type, bytes, create);
  }

  status_t removeAttr(const std::string& path, const char* name) override {
    return attrs::removeAttr(path, name);
  }

  status_t fetchAttrAtPath(const std::string& path, const char* name, bool follow,
                           platform::AttrRow* attr) override {
    return attrs::fetchAttrAtPath(path, name, follow, attr);
  }

  status_t writeAttrAtPath(const std::string& path, const char* name, type_code type,
                           std::string_view bytes, bool create, bool follow) override {
    return attrs::writeAttrAtPath(path, name, type, bytes, create, follow);
  }

  status_t removeAttrAtPath(const std::string& path, const char* name, bool follow) override {
    return attrs::removeAttrAtPath(path, name, follow);
  }

  status_t writeKernelAttr(const std::string& path, const char* kernelName, std::string_view bytes,
                           bool create) override {
    return attrs::writeKernelAttr(path, kernelName, bytes, create);
  }

  status_t removeKernelAttr(const std::string& path, const char* kernelName) override {
    return attrs::removeKernelAttr(path, kernelName);
  }

  status_t renameAttr(const std::string& path, const char* oldName, const char* newName) override {
    return attrs::renameAttr(path, oldName, newName);
  }

  status_t workingDirectory(platform::DirectoryHandle* handle) override {
    return directories::workingDirectory(handle);
  }

  status_t duplicateDirectory(const platform::DirectoryHandle& directory,
                              platform::DirectoryHandle* copy) override {
    return directories::duplicateDirectory(directory, copy);
  }

  status_t openDirectory(const platform::DirectoryHandle& at, const std::string& name,
                         platform::DirectoryHandle* opened, uint64_t* device,
                         uint64_t* inode) override {
    return directories::openDirectory(at, name, opened, device, inode);
  }

  status_t readDirectory(const platform::DirectoryHandle& directory,
                         platform::DirectoryBuffer* buffer,
                         platform::DirectoryEntries* entries) override {
    return directories::readDirectory(directory, buffer, entries);
  }

  void closeDirectory(int handle) override { directories::closeDirectory(handle); }

  bool unshareWorkingDirectory() override { return directories::unshareWorkingDirectory(); }

  bool enterDirectory(const platform::DirectoryHandle& directory) override {
    return directories::enterDirectory(directory);
  }

  status_t mimeSchema(const char* type, const BMessage** schema) override {
    // Files of one type tend to come together: the thread's latest type is answered at once.
    // Schemas, once read, stay where they are while the storage lives.
    LastSchema* last = platform::PerThread<LastSchema>::get();
    if (last != nullptr && last->schema != nullptr && last->type == type) {
      *schema = last->schema;
      return B_OK;
    }
    if (!BMimeType::IsValid(type)) {
      return B_BAD_VALUE;
    }
    status_t status = B_OK;
    {
      std::shared_lock<std::shared_mutex> lock(fSchemaLock);
      if (!fSchemas.find(type, schema)) {
        status = B_NAME_NOT_FOUND;
      }
    }
    if (status != B_OK) {
      std::unique_lock<std::shared_mutex> lock(fSchemaLock);
      status = fSchemas.schemaFor(type, schema);
    }
    if (status == B_OK && last != nullptr) {
      try {
        last->type = type;
        last->schema = *schema;
      } catch (const std::bad_alloc&) {
        last->schema = nullptr;
      }
    }
    return status;
  }

  bool isTerminal(int fd) override {
    // Asked once per process for the standard outputs, which every row of a listing asks for.
    static const bool output = isatty(1) == 1;
    static const bool errors = isatty(2) == 1;
    if (fd == 1) {
      return output;
    }
    return fd == 2 ? errors : isatty(fd) == 1;
  }

 private:
  Volumes fVolumes;
  // Guards the schemas; those once read are looked up under a shared lock.
  std::shared_mutex fSchemaLock;
  SchemaDirectories fSchemas;
};

}  // namespace

platform::Storage& linuxStorage() {
  static LinuxStorage instance;
  return instance;
}

void installLinuxStorage() {
  platform::setDefaultStorage(&linuxStorage());
}

}  // namespace linuxos
