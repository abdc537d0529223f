#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "linux/Location.h"
#include "platform/Storage.h"

// How the binding finds an entry's inode and checks that a series of calls all met one file.
namespace linuxos {

/// What statx reported of an entry, or why it failed.
struct Stat {
  status_t status = B_OK;
  int error = 0;
  struct statx info {};
  /// The kernel's coarse clock right before the call: the file was there at that moment.
  struct timespec seen {};
};

/// The statx fields that the identity check asks for.
constexpr unsigned int kIdentityMask = STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME;

/// The work of onOneInode is done at most this many times.
constexpr int kMaxAttempts = 8;

/// Of those, at most this many read the same file while it changes: the last of them gives
/// what it read.
constexpr int kChangedAttempts = 3;

/// How long before the moment a file was seen it may have been born and still share its inode
/// number and birth time with a file made after that moment (see bornNear).
constexpr int64_t kBirthWindowSeconds = 1;

/// statx of the entry at the location, following a final symbolic link only where the location
/// says so.
Stat statAt(const Location& entry, unsigned int mask);

/// statx of the entry at the whole path.
Stat statPath(const char* path, unsigned int mask);

/// What a work gives that found another file at the path each time: B_BUSY, or B_ENTRY_GONE
/// when nothing is there now.
status_t busyOrGone(const std::string& path);

/// The identity that statx reported, seen when the call began.
platform::NodeIdentity identityOf(const Stat& st);

/// Whether the identity that a directory's read told of is the file that statx found now: the
/// same device, inode number and type, through the same mount where both report one, so that a
/// mount point below the directory is never taken for the directory's own entry.
bool confirms(const platform::NodeIdentity& now, const platform::NodeIdentity& told);

/// Whether a new file made after the moment at which the identity seen was seen may have the
/// inode number and birth time of file: the birth time of file is unknown, later than that
/// moment, or at most kBirthWindowSeconds before it. Only then does it take a file handle to
/// tell the two apart.
bool bornNear(const platform::NodeIdentity& file, const platform::NodeIdentity& seen);

/// A file handle as name_to_handle_at gives it. Its bytes are the file system's own; those of
/// ext4, xfs, btrfs and tmpfs hold the inode number and its generation, which is new each time
/// the number is given to another file, so two files are one when their handles are equal.
struct Handle {
  bool known = false;
  int type = 0;
  unsigned int size = 0;
  unsigned char bytes[MAX_HANDLE_SZ];

  /// Whether both are known and equal in type and every byte.
  bool operator==(const Handle& other) const;
};

/// What name_to_handle_at found at an entry.
enum class HandleLook {
  kGiven,
  /// The file system gives no handle for the file (EOPNOTSUPP on /proc, for one), or the call
  /// failed for another reason than the entry: the identity is then the device, the inode number
  /// and the birth time alone.
  kNotGiven,
  /// Nothing is at the path any more.
  kGone,
};

/// The handle of the entry at the location, never following a final symbolic link.
HandleLook handleAt(const Location& entry, Handle* handle);

/// One look at the file at an entry, with its handle where its birth time asks for one, to tell
/// later whether that file is still there.
class SeenFile {
 public:
  /// B_OK, or the status of statx.
  status_t look(const Location& entry);
  /// Whether the file at the entry is the one looked at, by the rule of onOneInode.
  bool stillThere(const Location& entry) const;

 private:
  platform::NodeIdentity fIdentity;
  Handle fHandle;
};

/// The looks at the file at a path around each try of a work, for onOneInode.
class InodeCheck {
 public:
  InodeCheck(const std::string& path, platform::NodeIdentity* identity)
      : fPath(path), fIdentity(identity) {}

  /// Makes ready for the next try of the work: B_OK, or what the work gives without one.
  status_t begin();

  /// Whether the try that gave the status ends the work, which then gives the status as it is
  /// left.
  bool ends(status_t* status, bool changedMeanwhile, bool seenEmpty);

 private:
  bool endsTold(const Stat& after, status_t* status, bool changedMeanwhile);
  /// Whether the file at the path has the handle taken before the try, where one was taken.
  bool sameHandle() const;
  /// Forgets the file, as another one or none is at the path; whether the work ends for that.
  bool lost(status_t* status);

  const std::string& fPath;
  platform::NodeIdentity* fIdentity;
  int fAttempt = 0;
  int fChanged = 0;
  /// The handle of the file before the try, where the birth time asked for one.
  Handle fHandle;
  /// Set once the file system gave no handle, so that it is not asked again.
  bool fNoHandle = false;
};

/// Runs the work, whose calls go through the location of the path, then checks that the entry
/// there is still the file that the whole path led to before. When another file, or none, is
/// there now, what the work read may mix two files: it is done again on the file at the path,
/// at most kMaxAttempts times in all, and then gives B_BUSY (B_ENTRY_GONE when nothing is left
/// at the path). When the same file changed meanwhile, the work is done again for a view of one
/// moment, but after kChangedAttempts such tries what the last one read is the result: each
/// name and value it read was true at some moment of the work. As the check goes through the
/// location too, it also tells whether a directory kept open is still the one that the path
/// leads to: when it is not, it is opened anew. Where the birth time cannot tell a new file from
/// the one it replaced (bornNear), the file's handle is taken before the work and compared
/// after it.
///
/// An identity whose change time is unknown, as a directory's read tells it, is not looked at
/// before the work: the look after confirms it, and the work's result stands unless the work saw
/// the file change (an attribute listed and then gone), which it tells by setting
/// changedMeanwhile; the work is then done again as for a file that changed. So it is when the
/// file found is born near the directory's read, between a handle taken after the look and one
/// taken after the work (where the file system gives none, between two looks at its birth
/// time). When the look after does not confirm it, the result is
/// B_ENTRY_NOT_CONFIRMED, and the caller sets the entry up anew. Nor is a file that is no
/// directory looked at after a work that was one call and found nothing (seenEmpty): one call
/// shows one moment, and an empty listing of whatever file was at the path then is true of the
/// entry, so nothing is left to confirm.
template <typename Work>
status_t onOneInode(const std::string& path, platform::NodeIdentity* identity, Work work,
                    const bool* changedMeanwhile = nullptr, const bool* seenEmpty = nullptr) {
  InodeCheck check(path, identity);
  for (;;) {
    if (status_t ready = check.begin(); ready != B_OK) {
      return ready;
    }
    status_t status = work();
    if (check.ends(&status, changedMeanwhile != nullptr && *changedMeanwhile,
                   seenEmpty != nullptr && *seenEmpty)) {
      return status;
    }
  }
}

}  // namespace linuxos
