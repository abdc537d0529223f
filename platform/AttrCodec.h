#pragma once

#include <string>
#include <string_view>

#include "platform/SupportDefs.h"

// How the system's attributes sit among a file's extended attributes. A typed attribute N of
// type T is the extended attribute "user.beos.N" whose value is T's four bytes, most significant
// first, followed by the value bytes. Every other extended attribute is an attribute of type
// RAWT under its full kernel name. A name that begins with a kernel namespace ("user.",
// "security.", "trusted.", "system.") is always a kernel name, so each name the system shows
// stands for exactly one extended attribute.
namespace platform::codec {

constexpr std::string_view kTypedPrefix = "user.beos.";
constexpr size_t kTypeHeaderSize = 4;

/// Whether the name begins with a kernel namespace.
bool isKernelName(std::string_view name);

/// For a kernel name that can hold a typed attribute, the attribute's name; else empty.
std::string_view typedNameOf(std::string_view kernelName);

/// The kernel name under which the attribute of this name is stored; typed tells which form.
std::string kernelNameFor(std::string_view name, bool* typed);

/// The type code at the head of a typed value of at least kTypeHeaderSize bytes.
type_code decodeType(const char* value);

/// An extended attribute as the system shows it.
struct Decoded {
  std::string name;
  type_code type;
  /// The value bytes: a view into the stored value.
  std::string_view value;
};

/// The attribute that an extended attribute with this kernel name and stored value is.
Decoded decode(std::string_view kernelName, std::string_view stored);

/// The stored value of a typed attribute: the header, then the bytes.
std::string encodeTyped(type_code type, std::string_view bytes);

}  // namespace platform::codec
