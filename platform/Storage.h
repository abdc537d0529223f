#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/AttrRow.h"
#include "platform/Directory.h"
#include "platform/Errors.h"
#include "platform/Export.h"

class BMessage;

namespace platform {

/// The inode at an entry and when it last changed. What tells it from another file that may
/// take its path is the device, the inode number and, where the file system reports one, the
/// birth time: inode numbers are reused as soon as they are free, birth times only within one
/// tick of the kernel's clock, where the storage asks the file system for more (the Linux
/// binding, for a file handle). The status-change time moves with every write of contents,
/// mode, owner or attributes, so it tells whether the same file changed, never whether it is
/// the same file.
struct SORV_EXPORT NodeIdentity {
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  /// The file type bits of the mode, which a file keeps for its life.
  uint32_t type = 0;
  bool hasBirth = false;
  int64_t bornSeconds = 0;
  uint32_t bornNanoseconds = 0;
  int64_t changedSeconds = 0;
  uint32_t changedNanoseconds = 0;
  /// Set when the change time is not known, as for an identity that a directory's read told of:
  /// the device and mount of the directory, the inode number and type of the entry. The first
  /// look at the file then confirms it by these alone.
  bool changeUnknown = false;
  /// The id of the mount through which the file was found, where the system reports one. A file
  /// is the same through any mount, so sameFile leaves it out.
  bool hasMount = false;
  uint64_t mount = 0;
  /// A moment, by the system's clock, at which the file was there: when the look that found it
  /// began, or the read of its directory. A file born well before it cannot share its birth time
  /// with one made after it; left at 0, every birth time counts as recent.
  int64_t seenSeconds = 0;
  uint32_t seenNanoseconds = 0;

  /// Whether the file is a symbolic link (S_IFLNK, whose bits all POSIX systems share).
  bool isSymlink() const { return known && type == 0120000; }
  /// Whether both are known and are one file; birth times count where both report one.
  bool sameFile(const NodeIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode &&
           type == other.type &&
           (!hasBirth || !other.hasBirth ||
            (bornSeconds == other.bornSeconds && bornNanoseconds == other.bornNanoseconds));
  }
  /// Whether both are one file that did not change from one to the other; never so when either
  /// change time is unknown.
  bool sameState(const NodeIdentity& other) const {
    return sameFile(other) && !changeUnknown && !other.changeUnknown &&
           changedSeconds == other.changedSeconds && changedNanoseconds == other.changedNanoseconds;
  }
};

/// What the storage knows of one entry, found without following a final symbolic link.
struct SORV_EXPORT EntryInfo {
  status_t status = B_NO_INIT;
  /// Whether something may be there although the entry is not usable.
  bool exists = false;
  /// The id of the volume that holds the entry.
  int32_t volume = -1;
  NodeIdentity identity;
  /// The size in bytes, the time of the last change of the contents and the owner's user id,
  /// which file tests compare.
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  uint32_t modifiedNanoseconds = 0;
  uint32_t owner = 0;
};

/// What a volume can do, and its name.
struct SORV_EXPORT VolumeInfo {
  bool knowsAttr = false;
  bool isReadOnly = false;
  bool knowsQuery = false;
  bool knowsMime = false;
  std::string name;
};

/// The seam between the system and the machine: entries, volumes, attributes, the MIME database
/// and whether an output is a terminal. The machine's own is installed by the program, or by
/// the library's classes when nothing else is; tests install an in-memory one. Calls that take an
/// identity check it around their work. When another file took the entry's path meanwhile, the
/// work is done again on that file, so that what they give never mixes two files; when the
/// same file changed, it is done again for a view of one moment, a few times, and then what was
/// read is given, as a file that is written all the time still has attributes to show. They
/// leave in it the identity of the file read, and fail with B_BUSY only when the path led to
/// another file at every try.
/// The platform classes pass each status on as it is: B_ENTRY_NOT_FOUND stands for an entry or
/// attribute that is not there, B_ENTRY_GONE for an entry removed since it was found, and
/// failures of the machine are statuses of their errno (platform::statusFromErrno).
class SORV_EXPORT Storage {
 public:
  virtual ~Storage() = default;

  virtual EntryInfo statEntry(const std::string& path) = 0;
  virtual status_t probeVolume(int32_t volume, VolumeInfo* info) = 0;
  /// Whether a node can be found for the entry at the path.
  virtual status_t openNode(const std::string& path) = 0;
  /// The path with the symbolic links at its end followed, for a caller that asks to follow
  /// them: one whose last name is no link, so that the calls here, which never follow a final
  /// link, reach the file that the link points to. A storage without links gives the path
  /// itself.
  virtual status_t followLink(const std::string& path, std::string* target);
  /// Every attribute of the node, with its kernel name, type and size, and its value when it is
  /// typed or values is set; the rows that attrs holds already are filled anew, so that the room
  /// of their texts serves again; their origins are the listing's of AttrFile to set. An entry gone
  /// since it was set up gives B_ENTRY_GONE. For an identity whose change time is unknown the
  /// identity is confirmed after the listing instead of checked before and after it;
  /// B_ENTRY_NOT_CONFIRMED, with no attributes, when another file, a mount point of another mount
  /// or nothing is at the path.
  virtual status_t listAttrs(const std::string& path, NodeIdentity* identity, bool values,
                             std::vector<AttrRow>* attrs) = 0;
  /// One attribute by the name the system shows, with its whole value; a kernel name gives the
  /// stored bytes of its extended attribute as a raw value, also where the listing shows them as
  /// a typed attribute. A storage whose one call reads a whole value need not check the identity
  /// around that call, which shows one moment of one file; it then leaves the identity as it is.
  virtual status_t fetchAttr(const std::string& path, NodeIdentity* identity, const char* name,
                             AttrRow* attr) = 0;
  /// The stored bytes of one extended attribute by its kernel name, in one read of the entry at
  /// the path and no look at the file before or after, for a walk that reads a few named values
  /// of each entry it found: B_ENTRY_NOT_FOUND when the entry has no such attribute, also where
  /// its file system holds none or the kernel takes no such name, B_ENTRY_GONE when nothing is at
  /// the path.
  virtual status_t readKernelAttr(const std::string& path, const char* kernelName,
                                  std::string* stored);
  /// The kernel names of the entry's extended attributes, each ended by a NUL byte, in one read
  /// as readKernelAttr reads a value: empty where its file system holds none. A storage without
  /// the two calls answers B_NO_INIT to both.
  virtual status_t listKernelNames(const std::string& path, std::string* names);
  /// Writes an attribute by the name the system shows: a typed name takes any type, a kernel
  /// name only B_RAW_TYPE, whose bytes it stores as they are. Create refuses to replace an
  /// existing one.
  virtual status_t writeAttr(const std::string& path, const char* name, type_code type,
                             std::string_view bytes, bool create) = 0;
  virtual status_t removeAttr(const std::string& path, const char* name) = 0;
  /// The calls on one attribute of the file at a path that is not set up as an entry first: as
  /// few of the machine's calls as tell the outcome, following a final symbolic link when follow
  /// is set. Each gives B_OK once done; fetchAttrAtPath and removeAttrAtPath B_ENTRY_NOT_FOUND
  /// where the machine's answers tell that the file has no such attribute; else
  /// B_ENTRY_NOT_CONFIRMED, with the file unchanged, where their answers do not tell the outcome
  /// as the calls on a set-up entry give it (a missing file, a volume without attributes or
  /// read-only, a symbolic link, an attribute there already that may not be replaced, any
  /// failure): the caller then sets the entry up and makes the call of the same name on it. A
  /// storage that has no such shortcut gives B_ENTRY_NOT_CONFIRMED always.
  virtual status_t fetchAttrAtPath(const std::string& path, const char* name, bool follow,
                                   AttrRow* attr);
  virtual status_t writeAttrAtPath(const std::string& path, const char* name, type_code type,
                                   std::string_view bytes, bool create, bool follow);
  virtual status_t removeAttrAtPath(const std::string& path, const char* name, bool follow);
  /// Writes the stored bytes of an extended attribute under its kernel name, whatever its
  /// namespace and whatever the listing would show it as, as a backup restores it. Create
  /// refuses to replace an existing one (B_NAME_IN_USE).
  virtual status_t writeKernelAttr(const std::string& path, const char* kernelName,
                                   std::string_view bytes, bool create) = 0;
  /// Removes an extended attribute by its kernel name.
  virtual status_t removeKernelAttr(const std::string& path, const char* kernelName) = 0;
  virtual status_t renameAttr(const std::string& path, const char* oldName,
                              const char* newName) = 0;
  /// The schema of a valid MIME type, empty when there is none; borrowed from the storage, it
  /// stays valid while the storage lives.
  virtual status_t mimeSchema(const char* type, const BMessage** schema) = 0;
  /// Whether the file descriptor is a terminal, where texts from files must not reach raw.
  virtual bool isTerminal(int fd) = 0;

  // Directories, as a walk reads them: each named by its one name in the directory above it.
  // A storage without directories fails them with the errno form of ENOTSUP.

  /// A handle of the process's working directory as it is now, which a later change of the
  /// working directory leaves as it was.
  virtual status_t workingDirectory(DirectoryHandle* handle);
  /// A second handle of the same open directory.
  virtual status_t duplicateDirectory(const DirectoryHandle& directory, DirectoryHandle* copy);
  /// Opens the directory of this name in the directory at, never following a symbolic link as
  /// its last component (a name of many components, as a path of the command line is, is
  /// resolved as the user gave it), nor blocking on a FIFO put in its place. Gives its device and
  /// inode number, so that the caller can tell it is the directory that it listed. The errno
  /// form of ENOTDIR when something other than a directory is there, a symbolic link included.
  virtual status_t openDirectory(const DirectoryHandle& at, const std::string& name,
                                 DirectoryHandle* opened, uint64_t* device, uint64_t* inode);
  /// Reads the entries of the open directory through the caller's buffer, in the byte order of
  /// their names. Gives B_OK, or the error that kept the entries from being read, with none.
  virtual status_t readDirectory(const DirectoryHandle& directory, DirectoryBuffer* buffer,
                                 DirectoryEntries* entries);
  /// Closes a handle that openDirectory, duplicateDirectory or workingDirectory gave.
  virtual void closeDirectory(int handle);
  /// Gives the calling thread a working directory of its own, where the process was; false
  /// when it cannot have one.
  virtual bool unshareWorkingDirectory();
  /// Makes the open directory the calling thread's working directory; false when it cannot.
  virtual bool enterDirectory(const DirectoryHandle& directory);
};

/// Copies up to length bytes of the value from the offset on into the buffer; gives their
/// number, 0 from the end of the value on.
SORV_EXPORT int64_t copyValue(std::string_view value, int64_t offset, void* buffer, size_t length);

/// The storage in use; while none is installed, one whose every call fails with B_NO_STORAGE.
SORV_EXPORT Storage& storage();

/// Installs a storage for the whole process; null takes it away again.
SORV_EXPORT void setStorage(Storage* installed);

/// Installs the storage unless one is installed already.
SORV_EXPORT void setDefaultStorage(Storage* fallback);

}  // namespace platform
