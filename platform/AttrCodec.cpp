/*
 * Maps attributes to extended attributes and back: kernelNameFor and encodeTyped build the stored
 * name and value, and decode takes them apart through typedNameOf and decodeType.
 */
#include "platform/AttrCodec.h"

namespace platform::codec {

bool isKernelName(std::string_view name) {
  for (std::string_view space : {"user.", "security.", "trusted.", "system."}) {
    if (name.substr(0, space.size()) == space) {
      return true;
    }
  }
  return false;
}

std::string_view typedNameOf(std::string_view kernelName) {
  if (kernelName.substr(0, kTypedPrefix.size()) != kTypedPrefix) {
    return {};
  }
  std::string_view name = kernelName.substr(kTypedPrefix.size());
  // "user.beos.user.x" is not taken as typed: shown as "user.x", it would lead back to a different
  // extended attribute, because kernelNameFor leaves that name unprefixed.
  if (isKernelName(name)) {
    return {};
  }
  return name;
}

std::string kernelNameFor(std::string_view name, bool* typed) {
  bool isTyped = !name.empty() && !isKernelName(name);
  if (typed != nullptr) {
    *typed = isTyped;
  }
  if (!isTyped) {
    return std::string(name);
  }
  std::string kernelName(kTypedPrefix);
  kernelName.append(name);
  return kernelName;
}

type_code decodeType(const char* value) {
  // Read as plain char, a byte such as 0x80 could sign-extend and fill the higher bytes with ones.
  const auto* bytes = reinterpret_cast<const unsigned char*>(value);
  return (type_code(bytes[0]) << 24) | (type_code(bytes[1]) << 16) | (type_code(bytes[2]) << 8) |
         type_code(bytes[3]);
}

Decoded decode(std::string_view kernelName, std::string_view stored) {
  std::string_view typedName = typedNameOf(kernelName);
  // A value under four bytes has no whole header, so it is shown raw under its full kernel name,
  // with its bytes untouched.
  if (!typedName.empty() && stored.size() >= kTypeHeaderSize) {
    return {std::string(typedName), decodeType(stored.data()), stored.substr(kTypeHeaderSize)};
  }
  return {std::string(kernelName), B_RAW_TYPE, stored};
}

std::string encodeTyped(type_code type, std::string_view bytes) {
  std::string value;
  value.reserve(kTypeHeaderSize + bytes.size());
  value.push_back(char(type >> 24));
  value.push_back(char(type >> 16));
  value.push_back(char(type >> 8));
  value.push_back(char(type));
  value.append(bytes);
  return value;
}

}  // namespace platform::codec
