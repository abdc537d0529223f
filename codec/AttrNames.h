#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How the system's attributes sit among a file's extended attributes, so that every extended
// attribute shows under exactly one name and every shown name leads back to exactly one.
//
// A name has a namespace when it begins with one or more lower-case ASCII letters or digits and
// a dot ("user.", "trusted.", "btrfs.", "com."). A typed attribute N of type T, N without a
// namespace, is the extended attribute "user.beos.N" whose value is T's four bytes, most
// significant first, followed by the value bytes. Every other extended attribute is an
// attribute of type RAWT shown under its kernel name, or, when that name has no namespace or
// the namespace "raw" (which only FUSE file systems can list), under "raw." and its kernel name.
namespace sorv::codec {

constexpr std::string_view kTypedPrefix = "user.beos.";
constexpr std::string_view kRawPrefix = "raw.";
constexpr size_t kTypeHeaderSize = 4;

/// Kernel attribute names are at most this long; longer ones make the kernel answer ERANGE,
/// which would read as a value that grew.
constexpr size_t kMaxNameLength = 255;

/// The kernel stores no value of more than this many bytes (XATTR_SIZE_MAX).
constexpr size_t kMaxValueSize = 65536;

/// Whether the name begins with a namespace.
bool hasNamespace(std::string_view name);

/// For a kernel name that can hold a typed attribute, the attribute's name; else empty.
std::string_view typedNameOf(std::string_view kernelName);

/// Writes the name under which a raw extended attribute of this kernel name is shown.
void rawShownName(std::string_view kernelName, std::string* shown);

/// The kernel name of the attribute shown under this name, and in typed whether it is the typed
/// form; empty for a name that no attribute is shown under (the empty name, "raw." before a
/// name that is shown as it is).
std::string kernelNameFor(std::string_view name, bool* typed);

/// The type code at the head of a typed value of at least kTypeHeaderSize bytes.
type_code decodeType(const char* value);

/// The attribute that an extended attribute with this kernel name and stored value is: its name
/// into name (whose room serves again), its value bytes, a view into the stored value, into
/// value, and its type as the result.
type_code decode(std::string_view kernelName, std::string_view stored, std::string* name,
                 std::string_view* value);

/// The stored value of a typed attribute: the header, then the bytes.
std::string encodeTyped(type_code type, std::string_view bytes);

/// Whether the kernel name is one of the POSIX access lists, for which the kernel ignores
/// XATTR_CREATE and which it may fold into the mode bits.
bool isAccessList(std::string_view kernelName);

}  // namespace sorv::codec
