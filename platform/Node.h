#pragma once

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/Storage.h"

class BEntry;
class BString;

/// The attributes of one entry. A node never opens the file itself, so a FIFO or a device is
/// never opened and nothing blocks. Its names, types, sizes and values all come from one file:
/// a file replaced while it is read is read again, and one that changes is read again a few
/// times for a view of one moment, then given as it was read.
/// A call on a node whose SetTo failed gives SetTo's error (B_NO_INIT before SetTo and after
/// Unset); every call that takes a pointer or a name gives B_BAD_VALUE for a null one; and each
/// may give an error of reaching the file (platform/Errors.h).
class SORV_EXPORT BNode {
 public:
  BNode() = default;
  explicit BNode(const BEntry* entry) { SetTo(entry); }
  ~BNode();
  BNode(const BNode&) = delete;
  BNode& operator=(const BNode&) = delete;

  /// Takes the entry; whether its node can be found is asked only by InitCheck, and otherwise
  /// shows in the results of the later calls. Gives B_OK, B_BAD_VALUE for a null entry, the
  /// entry's own error when it is not usable, or B_NO_MEMORY.
  status_t SetTo(const BEntry* entry);
  void Unset();
  /// B_OK when the node can be found; else SetTo's error, B_NO_INIT before SetTo and after
  /// Unset, or why the node cannot be found, such as B_ENTRY_NOT_FOUND for an entry removed
  /// since.
  status_t InitCheck() const;

  /// Whether the listing reads the values of raw attributes too, not only their sizes; set
  /// before the first name is asked for.
  void SetListValues(bool values) { fListValues = values; }

  /// Writes the next attribute name into a buffer of B_ATTR_NAME_LENGTH bytes; B_OK while
  /// names remain, B_ENTRY_NOT_FOUND after the last one, or the error that kept the names from
  /// being read, which every later call gives too.
  status_t GetNextAttrName(char* buffer);
  /// The attribute whose name GetNextAttrName gave last, whole: its full name (which the name
  /// buffer may cut), its type, size and, when read, value. Null before the first name.
  const platform::AttrRow* CurrentAttr() const;

  /// The type and size of the attribute of that name: B_OK, or B_ENTRY_NOT_FOUND when there is
  /// none, or B_BAD_VALUE for a name that no attribute can have.
  status_t GetAttrInfo(const char* name, attr_info* info);
  /// Reads up to length value bytes from the offset on; the type is not checked. Gives the number
  /// of bytes read, 0 from the end of the value on, or a negative status: those of GetAttrInfo,
  /// and B_BAD_VALUE for a negative offset.
  int64_t ReadAttr(const char* name, type_code type, int64_t offset, void* buffer, size_t length);
  /// The value up to its first NUL byte, whatever its type; the string stays empty on failure.
  /// Gives the statuses of GetAttrInfo.
  status_t ReadAttrString(const char* name, BString* result);
  /// Writes a value; a kernel name takes only B_RAW_TYPE. Gives the statuses of
  /// AttrFile::WriteAttr but its two refusals.
  status_t WriteAttr(const char* name, type_code type, std::string_view bytes, bool create);
  /// Gives the statuses of AttrFile::RemoveAttr but its two refusals.
  status_t RemoveAttr(const char* name);
  /// Writes the stored bytes of an extended attribute under its kernel name, as they are. Gives
  /// the statuses of AttrFile::WriteKernelAttr but its two refusals.
  status_t WriteKernelAttr(const char* kernelName, std::string_view bytes, bool create);
  /// Removes an extended attribute by its kernel name. Gives the statuses of
  /// AttrFile::RemoveKernelAttr but its two refusals.
  status_t RemoveKernelAttr(const char* kernelName);
  /// Gives the statuses of AttrFile::MoveAttr but its two refusals.
  status_t RenameAttr(const char* oldName, const char* newName);

 private:
  friend class AttrFile;
  /// Gives the node the room of the rows, for a listing not yet made, so that its texts' room
  /// serves again.
  void lendRows(std::vector<platform::AttrRow>* rows);
  /// Lists, unless listed already, and swaps the listing's rows into rows: B_OK, or the error
  /// that kept the names from being read (and no rows). A later call on the node lists anew.
  status_t takeRows(std::vector<platform::AttrRow>* rows);

  const platform::AttrRow* find(const char* name, bool needValue);
  /// The attribute of that name with its whole value, as ReadAttr reads it; null, with the
  /// statuses of ReadAttr in status, when it cannot be read.
  const platform::AttrRow* readRow(const char* name, status_t* status);
  void list();
  /// Lists unless listed already: B_OK, or SetTo's error or the listing's.
  status_t listed();
  /// Forgets what was read, after a change made through this node.
  void forget();
  /// A change of the node's attributes: refused for arguments that are not valid, then made,
  /// after what was read is forgotten.
  template <typename Change>
  status_t change(bool valid, Change made) {
    if (!valid) {
      return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
      return fStatus;
    }
    forget();
    try {
      return made();
    } catch (const std::bad_alloc&) {
      return B_NO_MEMORY;
    }
  }

  std::string fPath;
  platform::NodeIdentity fIdentity;
  mutable status_t fStatus = B_NO_INIT;
  mutable bool fChecked = true;
  bool fListValues = false;
  bool fListed = false;
  status_t fListStatus = B_OK;
  std::vector<platform::AttrRow> fNames;
  size_t fNext = 0;
  /// The latest attribute fetched by name outside the listing.
  platform::AttrRow fFetched;
  bool fHasFetched = false;
};
