#pragma once

#include <string>
#include <vector>

#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/Export.h"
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

namespace sorv {

/// The word that the listing's last column shows for the origin class.
SORV_EXPORT const char* originWord(AttrOrigin origin);

/// One attribute of a file as CollectAttributes gives it.
struct SORV_EXPORT AttrRow {
  /// The whole name, never cut.
  std::string name;
  /// B_OK when info holds the type and size; else why they could not be found.
  status_t status = B_NO_INIT;
  attr_info info{0, 0};
  AttrOrigin origin = kForeignAttribute;
  /// Set when value holds every value byte.
  bool hasValue = false;
  std::string value;
};

}  // namespace sorv

/// One file with what the system knows of the volume that holds it.
class SORV_EXPORT AttrFile {
 public:
  /// Sets the entry from the path without following a final symbolic link, then probes the
  /// volume; the outcome is in status.
  explicit AttrFile(const char* path);
  /// The same, and with quiet set without the constructor's own messages, for callers that
  /// report failures their own way.
  AttrFile(const char* path, bool quiet);
  /// The same from a reference; never gives kFileNotFound and prints nothing of its own.
  explicit AttrFile(entry_ref ref);
  ~AttrFile();

  AttrFile(const AttrFile&) = delete;
  AttrFile& operator=(const AttrFile&) = delete;

  /// Prints the attribute table; kNoAttributeSupport (and nothing printed) when the volume
  /// lacks attributes, B_OK once every row is printed, or the error that kept the names from
  /// being read, after a table without rows.
  int32_t PrintAttributes();

  /// The rows of the attribute table, with whole names and, when values is set, every value;
  /// prints nothing. Unlike PrintAttributes it lists whatever the kernel lists, also on a volume
  /// without user attributes (where that is few names or none): B_OK, or the error that kept
  /// the names from being read, with no rows.
  int32_t CollectAttributes(std::vector<sorv::AttrRow>* rows, bool values);

  /// The verbose scan: prints a report and fills mimeAttributes and extraAttributes with the
  /// string, 32-bit integer and date attributes. B_OK, kNoAttributeSupport, kInvalidMimeType,
  /// or, after the report, the error that kept the names from being read or B_NO_MEMORY.
  int32_t ReadAttributes();

  /// Reads one attribute into a new record that belongs to the caller. Gives the number of
  /// value bytes read, or kNoAttributeSupport, kReadOnlyVolume or a negative platform error, in
  /// which case the out-parameter is left as it was. A value of 1 or 2 bytes gives the same
  /// numbers as the two refusals, so set the out-parameter to null first and test it after:
  /// the call succeeded exactly when it is no longer null.
  int32_t GetAttr(const char* name, Attribute** attribute);

  /// GetAttr without the refusal of a read-only volume, which reading needs no write for.
  int32_t FetchAttr(const char* name, Attribute** attribute);

  /// Writes one attribute: a typed name takes any type code, a kernel name (one with a
  /// namespace, such as user.xdg.origin.url) only B_RAW_TYPE. Create refuses to replace an
  /// existing attribute (B_NAME_IN_USE). Gives B_OK, kNoAttributeSupport, kReadOnlyVolume or a
  /// negative platform error.
  status_t WriteAttr(const char* name, type_code type, const void* data, size_t size, bool create);

  /// Removes one attribute; the results are those of WriteAttr.
  status_t RemoveAttr(const char* name);

  /// Writes the stored bytes of an extended attribute under its kernel name (user.beos.N for a
  /// typed attribute N, whose bytes begin with its type code), whatever its namespace, as a
  /// backup restores it; the results are those of WriteAttr.
  status_t WriteKernelAttr(const char* kernelName, const void* data, size_t size, bool create);

  /// Removes an extended attribute by its kernel name; the results are those of WriteAttr.
  status_t RemoveKernelAttr(const char* kernelName);

  /// The rename of RenameAttr without its report and without its mapping of the status: B_OK,
  /// kNoAttributeSupport, kReadOnlyVolume or the platform's error as it is.
  status_t MoveAttr(const char* oldName, const char* newName);

  /// Renames one attribute and prints a report of the attempt. Gives 0, kNoAttributeSupport,
  /// kReadOnlyVolume, or the rename's status mapped: B_NOT_ALLOWED gives kReadOnlyVolume,
  /// B_FILE_ERROR gives kFileNotFound, every other status is passed on. The file ends either
  /// renamed or as it was; a rename to or from a POSIX access list
  /// (system.posix_acl_access, system.posix_acl_default) is refused with B_NOT_ALLOWED, as the
  /// kernel cannot be trusted to leave those as they were.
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
  bool fQuiet = false;

  /// kNoAttributeSupport or kReadOnlyVolume when the volume refuses changes, else B_OK.
  int32_t refusal() const;
  void releaseLists();
  /// Fetches the type's schema into attrInfo and its number of declared attributes into count.
  status_t fetchSchema(const char* type, int32_t* count);
  /// The same for the type that the node's BEOS:TYPE names, or "unknown" when it names none;
  /// B_NO_MEMORY when memory ran out on the way, else B_OK.
  status_t fetchTypeSchema(BNode& node, int32_t* count);
  /// Reads the whole value into a new zeroed block from malloc(), so that a value that shrank
  /// since its size was queried leaves zeros after what was read. Gives the number of bytes
  /// read, or a negative status and no block.
  static int64_t readValueBlock(BNode& node, const char* name, const attr_info& info, void** block);
};
