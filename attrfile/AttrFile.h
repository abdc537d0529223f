#pragma once

#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/List.h"
#include "platform/Message.h"
#include "platform/Volume.h"

class Attribute;
class BNode;

// The system's own result codes; platform errors are negative and never collide with them.
constexpr int32_t kReadOnlyVolume = 1;
constexpr int32_t kNoAttributeSupport = 2;
constexpr int32_t kFileNotFound = 3;
constexpr int32_t kInvalidMimeType = 4;

/// Where an attribute comes from, as the listing's last column tells.
enum AttrOrigin {
  kBeOSAttribute = 0,
  kNativeAttribute = 1,
  kForeignAttribute = 2,
  kTrackerAttribute = 3,
};

/// One file with what the system knows of the volume that holds it.
class AttrFile {
 public:
  /// Sets the entry from the path without following a final symbolic link, then probes the
  /// volume; the outcome is in status.
  explicit AttrFile(const char* path);
  /// The same from a reference; never gives kFileNotFound and prints nothing of its own.
  explicit AttrFile(entry_ref ref);
  ~AttrFile();

  AttrFile(const AttrFile&) = delete;
  AttrFile& operator=(const AttrFile&) = delete;

  /// Prints the attribute table; kNoAttributeSupport (and nothing printed) when the volume
  /// lacks attributes, else B_OK.
  int32_t PrintAttributes();

  /// The verbose scan: prints a report and fills mimeAttributes and extraAttributes with the
  /// string, 32-bit integer and date attributes. B_OK, kNoAttributeSupport or kInvalidMimeType.
  int32_t ReadAttributes();

  /// Reads one attribute into a new record that belongs to the caller. Gives the number of
  /// value bytes read, or kNoAttributeSupport, kReadOnlyVolume or a negative platform error, in
  /// which case the out-parameter is left as it was.
  int32_t GetAttr(const char* name, Attribute** attribute);

  /// Renames one attribute and prints a report of the attempt. Gives 0, kNoAttributeSupport,
  /// kReadOnlyVolume, or the rename's status mapped: B_NOT_ALLOWED gives kReadOnlyVolume,
  /// B_FILE_ERROR gives kFileNotFound, every other status is passed on.
  int32_t RenameAttr(const char* oldName, const char* newName);

  /// The volume probe; sets status, the four flags and volumeName.
  void CollectVolumeInformation(int32_t device);

  status_t status = B_NO_INIT;
  BEntry entry;
  BVolume volume;
  bool knowsAttr = false;
  bool isReadOnly = false;
  bool knowsMime = false;
  bool knowsQuery = false;
  /// The volume's name, owned by the object; null until a probe found the volume.
  char* volumeName = nullptr;
  /// Records of the latest scan whose type's schema declares them; null before the first scan.
  BList* mimeAttributes = nullptr;
  /// Records of the latest scan's other attributes; null before the first scan.
  BList* extraAttributes = nullptr;
  /// The schema of the file's MIME type, as the latest listing or scan fetched it.
  BMessage attrInfo;

 private:
  void releaseLists();
  /// Fetches the type's schema into attrInfo and gives its number of declared attributes.
  int32_t fetchSchema(const char* type);
  /// Reads the whole value into a new zeroed block from malloc(), so that a value that shrank
  /// since its size was queried leaves zeros after what was read. Gives the number of bytes
  /// read, or a negative status and no block.
  static int64_t readValueBlock(BNode& node, const char* name, const attr_info& info, void** block);
};
