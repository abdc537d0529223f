#pragma once

#include <string>
#include <vector>

#include "attrfile/AttrFile.h"
#include "sorv_attr/NamePattern.h"

namespace sorv::attrtool {

/// An extended attribute as the kernel stores it.
struct StoredAttr {
  /// The row it was made from, for its shown name and its kernel name.
  const platform::AttrRow* row;
  std::string bytes;
  /// B_OK when bytes holds the whole value, else why it could not be read.
  status_t status;
};

/// The rows of CollectAttributes whose kernel names the pattern matches, with values as the
/// kernel stores them, in the kernel's order: a typed attribute under user.beos. with its type
/// code before its bytes. A row whose value could not be read has no bytes. May throw
/// std::bad_alloc.
std::vector<StoredAttr> storedAttrs(const std::vector<platform::AttrRow>& rows,
                                    const NamePattern& kept);

}  // namespace sorv::attrtool
