#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

class BMessage;

/// An attribute's type code and the number of its value bytes.
struct attr_info {
  type_code type;
  int64_t size;
};

namespace platform {

/// What the storage knows of one entry, found without following a final symbolic link.
struct EntryInfo {
  status_t status = B_NO_INIT;
  /// Whether something may be there although the entry is not usable.
  bool exists = false;
  int32_t device = -1;
};

/// What a volume can do, and its name.
struct VolumeInfo {
  bool knowsAttr = false;
  bool isReadOnly = false;
  bool knowsQuery = false;
  bool knowsMime = false;
  std::string name;
};

/// One attribute name of a node, with its information and value when the listing had them at
/// hand anyway.
struct AttrListing {
  std::string name;
  bool hasInfo = false;
  attr_info info{0, 0};
  /// Set when value holds every value byte.
  bool hasValue = false;
  std::string value;
};

/// The seam between the system and the machine: entries, volumes, attributes and the MIME
/// database. The real one is the machine's; tests install an in-memory one.
class Storage {
 public:
  virtual ~Storage() = default;

  virtual EntryInfo statEntry(const std::string& path) = 0;
  virtual status_t probeVolume(int32_t device, VolumeInfo* info) = 0;
  /// Whether a node can be had for the entry at the path.
  virtual status_t openNode(const std::string& path) = 0;
  virtual status_t listAttrs(const std::string& path, std::vector<AttrListing>* names) = 0;
  virtual status_t attrInfo(const std::string& path, const char* name, attr_info* info) = 0;
  /// Copies up to length value bytes from the offset on; gives their number or a negative status.
  virtual int64_t readAttr(const std::string& path, const char* name, int64_t offset, void* buffer,
                           size_t length) = 0;
  virtual status_t renameAttr(const std::string& path, const char* oldName,
                              const char* newName) = 0;
  /// Fills the message with the schema of a valid MIME type; leaves it empty when there is none.
  virtual status_t mimeSchema(const char* type, BMessage* schema) = 0;
};

/// Copies up to length bytes of the value from the offset on into the buffer; gives their
/// number, 0 from the end of the value on.
int64_t copyValue(std::string_view value, int64_t offset, void* buffer, size_t length);

/// The storage in use: the machine's unless a test installed another.
Storage& storage();

/// Installs a storage for the whole process; null brings back the machine's.
void setStorage(Storage* replacement);

/// The machine's storage.
Storage& linuxStorage();

}  // namespace platform
