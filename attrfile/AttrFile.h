#pragma once

#include <string>
#include <vector>

#include "platform/AttrRow.h"
#include "platform/Entry.h"
#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/List.h"
#include "platform/Message.h"
#include "platform/Volume.h"

class Attribute;
class BNode;

// The system's result codes kReadOnlyVolume, kNoAttributeSupport, kFileNotFound and
// kInvalidMimeType come with the platform's statuses from platform/Errors.h, which also says what
// "an error of reaching the file" below stands for.

// AttrOrigin, the origin class of the listing's last column, and the row of one attribute come
// from platform/AttrRow.h.

namespace sorv {

/// The two header lines of the attribute table.
SORV_EXPORT const char* tableHeader();

/// The word that the listing's last column shows for the origin class.
SORV_EXPORT const char* originWord(AttrOrigin origin);

}  // namespace sorv

/// One file with what the system knows of the volume that holds it. The calls on one attribute
/// take its name as the listing shows it; those with Kernel in their names take the name of its
/// extended attribute.
class SORV_EXPORT AttrFile {
 public:
  /// Sets the entry from the path without following a final symbolic link, then probes the
  /// volume. status is B_OK; kFileNotFound when nothing is at the path; B_NO_MEMORY; B_NO_STORAGE,
  /// printing nothing, while no storage is installed (linux/LinuxStorage.h); the error of an
  /// entry that is there but cannot be set up (such as B_PERMISSION_DENIED), after the line
  /// "There was a problem reading the file"; or that of CollectVolumeInformation.
  explicit AttrFile(const char* path);
  /// The same, and with quiet set without the constructor's own messages, for callers that
  /// report failures their own way; SetupMessage gives the message that was held back.
  AttrFile(const char* path, bool quiet);
  /// The same, and with follow set for the file that the symbolic links at the end of the path
  /// lead to (a link to nothing is kFileNotFound), whose path entry.Path() then gives.
  AttrFile(const char* path, bool quiet, bool follow);
  /// The same from a reference, printing nothing of its own: status is B_OK, the error of
  /// BEntry::SetTo (B_ENTRY_NOT_FOUND, never kFileNotFound, when nothing is at the reference's
  /// path) or that of CollectVolumeInformation.
  explicit AttrFile(entry_ref ref);
  /// Sets the entry at the path from what the read of its directory found there, printing
  /// nothing and without a call of its own: found holds the entry's inode number and type on the
  /// device and mount of the directory (an identity whose change time is unknown) and the
  /// volume of the directory, whose facts volume gives and the object keeps. CollectAttributes
  /// confirms the entry with its listing's last call, and every other call first sets it up from
  /// the path as the quiet constructor from a path does; so does CollectAttributes where another
  /// file, a mount point or nothing is there, and status then tells how that went. Its
  /// CollectAttributes fetches the schema of its type only when it has attributes. status is B_OK
  /// or B_NO_MEMORY.
  AttrFile(const char* path, const platform::EntryInfo& found, const platform::VolumeInfo& volume);
  ~AttrFile();

  AttrFile(const AttrFile&) = delete;
  AttrFile& operator=(const AttrFile&) = delete;

  /// Prints the attribute table. Gives kNoAttributeSupport, with nothing printed, when the volume
  /// lacks attributes; B_OK once every row is printed; or, after a table without rows,
  /// B_NO_MEMORY or an error of reaching the file that kept the names from being read.
  int32_t PrintAttributes();

  /// The table that PrintAttributes prints, with the same results, into the text instead, so
  /// that tables made on other threads are printed later in their place. When memory runs out
  /// the result is B_NO_MEMORY and the text holds the header and the empty line, or nothing
  /// when even those found no room.
  int32_t FormatAttributes(std::string* table);

  /// The rows of the attribute table, with whole names, kernel names, origins and, when values is
  /// set, every value, in the rows' own room where they hold some already; prints nothing. Unlike
  /// PrintAttributes it lists whatever the kernel lists, also on a volume without user attributes
  /// (where that is few names or none). Gives B_OK, or B_NO_MEMORY or an error of reaching the
  /// file, with no rows. A row whose type and size could not be read holds why in its status.
  int32_t CollectAttributes(std::vector<platform::AttrRow>* rows, bool values);

  /// The verbose scan: prints a report and fills mimeAttributes and extraAttributes with the
  /// string, 32-bit integer and date attributes. Gives B_OK; B_NO_MEMORY, with nothing printed
  /// and no lists, when the lists cannot be made; kNoAttributeSupport, with nothing printed and
  /// both lists empty, when the volume lacks attributes; kInvalidMimeType after the line of the
  /// MIME type; or, after the report, an error of reaching the file that kept the names from
  /// being read, or B_NO_MEMORY when a record could not be kept.
  int32_t ReadAttributes();

  /// Reads one attribute into a new record that belongs to the caller. Gives the number of
  /// value bytes read; kNoAttributeSupport or kReadOnlyVolume when the volume lacks attributes or
  /// is read-only; B_BAD_VALUE for a null argument or a value of more than INT32_MAX bytes;
  /// B_ENTRY_NOT_FOUND when the file has no attribute of that name; or B_NO_MEMORY or an error
  /// of reaching the file. On every failure the out-parameter is left as it was. A value of 1 or
  /// 2 bytes gives the same numbers as the two refusals, so set the out-parameter to null first
  /// and test it after: the call succeeded exactly when it is no longer null.
  int32_t GetAttr(const char* name, Attribute** attribute);

  /// GetAttr without the refusal of a read-only volume, which reading needs no write for.
  int32_t FetchAttr(const char* name, Attribute** attribute);

  /// FetchAttr into a row rather than a record: the attribute's whole name, kernel name, type,
  /// size and the value bytes read, which the caller may take. Gives B_OK or the failures of
  /// FetchAttr, with the row left as it was.
  int32_t FetchRow(const char* name, platform::AttrRow* row);

  /// Writes one attribute: a typed name takes any type code, a kernel name (one with a
  /// namespace, such as user.xdg.origin.url) only B_RAW_TYPE, whose bytes it stores as they are,
  /// whatever the listing then shows them as. Gives B_OK; kNoAttributeSupport or
  /// kReadOnlyVolume; B_BAD_VALUE for a name that no attribute can have, a kernel name with
  /// another type, or null data of a size other than 0; B_NAME_IN_USE when create is set and
  /// the attribute exists, or when a typed name's extended attribute holds a raw value, which
  /// the listing shows under its kernel name; or an error of reaching the file, such as the
  /// errno form of ENOSPC or E2BIG for a value too large.
  status_t WriteAttr(const char* name, type_code type, const void* data, size_t size, bool create);

  /// Removes one attribute. Gives B_OK, kNoAttributeSupport, kReadOnlyVolume, B_BAD_VALUE for a
  /// name that no attribute can have, B_ENTRY_NOT_FOUND when the file has no attribute of that
  /// name, or an error of reaching the file.
  status_t RemoveAttr(const char* name);

  /// Writes the stored bytes of an extended attribute under its kernel name (user.beos.N for a
  /// typed attribute N, whose bytes begin with its type code), whatever its namespace, as a
  /// backup restores it. Gives B_OK, kNoAttributeSupport, kReadOnlyVolume, B_BAD_VALUE for a
  /// null or empty name or one of more than 255 bytes, or for null data of a size other than 0,
  /// B_NAME_IN_USE when create is set and the name exists, or an error of reaching the file.
  status_t WriteKernelAttr(const char* kernelName, const void* data, size_t size, bool create);

  /// Removes an extended attribute by its kernel name. Gives B_OK, kNoAttributeSupport,
  /// kReadOnlyVolume, B_BAD_VALUE for a name that WriteKernelAttr refuses, B_ENTRY_NOT_FOUND
  /// when the file has no such extended attribute, or an error of reaching the file.
  status_t RemoveKernelAttr(const char* kernelName);

  /// The rename of RenameAttr without its report and without its mapping of the status. Gives
  /// B_OK; kNoAttributeSupport or kReadOnlyVolume; B_BAD_VALUE for a name that no attribute can
  /// have or a typed attribute renamed to a kernel name (it would lose its type); a kernel name
  /// moves the stored bytes as they are; B_NOT_ALLOWED for a rename to or
  /// from a POSIX access list (system.posix_acl_access, system.posix_acl_default), as the
  /// kernel cannot be trusted to leave those as they were; B_ENTRY_NOT_FOUND when the file has
  /// no attribute of the old name; B_NAME_IN_USE when it has one of the new name; or an error of
  /// reaching the file. The file ends either renamed or as it was. When another file takes the
  /// path meanwhile, that file is left alone and the status is B_BUSY (B_ENTRY_GONE when nothing
  /// is left there); the file that got the copy keeps both names.
  status_t MoveAttr(const char* oldName, const char* newName);

  /// Renames one attribute as MoveAttr does and prints a report of the attempt, whose "string
  /// error" line holds platform::strerror of the rename's status. Gives 0, kNoAttributeSupport or
  /// kReadOnlyVolume (with nothing printed), or the rename's status mapped: B_NOT_ALLOWED gives
  /// kReadOnlyVolume, B_FILE_ERROR gives kFileNotFound, every other status is passed on.
  int32_t RenameAttr(const char* oldName, const char* newName);

  /// The volume probe; sets status, the four flags and volumeName. status is B_OK, the error of
  /// BVolume::SetTo after the line "Problem finding where drive is", or B_NO_MEMORY.
  void CollectVolumeInformation(int32_t device);

  /// The line, newline included, that construction printed or, when quiet, would have printed;
  /// null when it had none to print.
  const char* SetupMessage() const { return fSetupMessage; }

  /// status, but where it is kFileNotFound the kernel's own reason when that is another than a
  /// missing entry: that a part of the path is no directory (ENOTDIR), as for "file/".
  int32_t SetupReason() const;

  /// What the probe, or the read of the directory above, told of the volume that holds the
  /// entry, whole: the four flags and volumeName are its fields. Nothing is known until a probe
  /// found the volume.
  const platform::VolumeInfo& VolumeInformation() const { return fVolume; }
  /// What was found of the entry when it was set, whole (entry.Info()).
  const platform::EntryInfo& EntryInformation() const { return entry.Info(); }

 private:
  // Declared before the fields that stand for its parts.
  platform::VolumeInfo fVolume;

 public:
  /// The outcome of the construction; B_NO_INIT only while it runs.
  status_t status = B_NO_INIT;
  BEntry entry;
  BVolume volume;
  bool& knowsAttr = fVolume.knowsAttr;
  bool& isReadOnly = fVolume.isReadOnly;
  bool& knowsMime = fVolume.knowsMime;
  bool& knowsQuery = fVolume.knowsQuery;
  /// The volume's name, owned by the object (the text of VolumeInformation().name); null until a
  /// probe found the volume.
  char* volumeName = nullptr;
  /// Records of the latest scan whose type's schema declares them; null before the first scan.
  BList* mimeAttributes = nullptr;
  /// Records of the latest scan's other attributes; null before the first scan.
  BList* extraAttributes = nullptr;
  /// The schema of the file's MIME type, as the latest listing or scan fetched it.
  BMessage attrInfo;

 private:
  bool fQuiet = false;
  /// Set while the entry is what a directory's read told of, not yet set up from its path.
  bool fFromDirectory = false;
  const char* fSetupMessage = nullptr;

  /// Sets the entry from the path, its final links followed when follow is set, and probes its
  /// volume, as the constructor from a path does.
  void setUp(const char* path, bool follow);
  /// Sets up from its path an entry that a directory's read told of, for the calls that do not
  /// confirm it themselves.
  void confirm();
  /// CollectAttributes on the entry as it is set.
  int32_t collectRows(std::vector<platform::AttrRow>* rows, bool values);

  /// The table, to standard output when text is null, else appended to it (which may throw
  /// std::bad_alloc).
  int32_t listTable(std::string* text);
  /// Prints the line of construction unless quiet; keeps it for SetupMessage either way.
  void setupMessage(const char* line);
  /// Forgets the volume: no flag set and no name.
  void forgetVolume();

  /// kNoAttributeSupport or kReadOnlyVolume when the volume refuses changes, else B_OK; confirms
  /// the entry first.
  int32_t refusal();
  /// A change made through a node of the entry, unless refusal() refuses it.
  template <typename Change>
  status_t change(Change made);
  void releaseLists();
  /// Fetches the type's schema into attrInfo and its number of declared attributes into count.
  status_t fetchSchema(const char* type, int32_t* count);
  /// The same for the type that the node's BEOS:TYPE names, or "unknown" when it names none;
  /// B_NO_MEMORY when memory ran out on the way, else B_OK.
  status_t fetchTypeSchema(BNode& node, int32_t* count);
  /// What FetchAttr and FetchRow share: their refusals, then the row of the attribute read
  /// through the node, set on the entry for it; null, with the status to give in status, where
  /// they refuse (out, what the caller gave for the result, is null) or the read fails.
  const platform::AttrRow* fetchRow(BNode& node, const char* name, const void* out,
                                    status_t* status);
  /// The row of the attribute with its whole value, read through the node of the entry; null,
  /// with why in status, when it cannot be read or its size is more than one read of a 32-bit
  /// length holds (B_BAD_VALUE).
  const platform::AttrRow* readRow(BNode& node, const char* name, status_t* status);
  /// A new record of the name with the row's type and size and its value bytes in a new zeroed
  /// block from malloc(), so that a value that shrank since its size was found leaves zeros after
  /// it. Gives the number of value bytes in the block, or B_NO_MEMORY and no record.
  static int64_t newRecord(const char* name, const platform::AttrRow& row, Attribute** record);
};
