#pragma once

#include <string>

#include "platform/Errors.h"
#include "platform/Export.h"
#include "platform/SupportDefs.h"

/// An attribute's type code and the number of its value bytes.
struct SORV_EXPORT attr_info {
  type_code type;
  int64_t size;
};

namespace sorv {

/// Where an attribute comes from: a system attribute (a name beginning "BEOS:"), one that the
/// schema of the file's MIME type declares with the same name and type, any other, or a file
/// manager's (a name beginning "_trk/"). The values are those of the listing's origin classes.
enum class SORV_EXPORT origin { beos = 0, native = 1, foreign = 2, tracker = 3 };

}  // namespace sorv

/// The origin class of the listing's last column, under the names of the classes beneath.
using AttrOrigin = sorv::origin;
constexpr AttrOrigin kBeOSAttribute = AttrOrigin::beos;
constexpr AttrOrigin kNativeAttribute = AttrOrigin::native;
constexpr AttrOrigin kForeignAttribute = AttrOrigin::foreign;
constexpr AttrOrigin kTrackerAttribute = AttrOrigin::tracker;

namespace platform {

/// One attribute of a file, from the storage's listing or fetch up to the library's calls: the
/// storage fills everything but the origin, which the listing of AttrFile sets against the
/// schema of the file's type.
struct SORV_EXPORT AttrRow {
  /// The name the system shows, whole (a node's name buffer may hold it cut).
  std::string name;
  /// The extended attribute that holds it, as the kernel listed it: "user.beos.Pages" for
  /// "Pages", "x" for "raw.x".
  std::string kernelName;
  /// B_OK when info holds the type and size; else why they could not be found.
  status_t status = B_NO_INIT;
  attr_info info{0, 0};
  AttrOrigin origin = kForeignAttribute;
  /// Set when value holds every value byte.
  bool hasValue = false;
  std::string value;
};

}  // namespace platform
