/*
 * Maps the kernel names and stored values of extended attributes to the names, types and bytes
 * they are shown with, and back. decode splits a stored value, and kernelNameFor and encodeTyped
 * together rebuild the name and value of a typed one. Both directions rest on hasNamespace, so a
 * change to its rule moves names between the typed and raw forms on both sides at once.
 */
#include "codec/AttrNames.h"

namespace sorv::codec {

bool hasNamespace(std::string_view name) {
  size_t length = 0;
  while (length < name.size() && ((name[length] >= 'a' && name[length] <= 'z') ||
                                  (name[length] >= '0' && name[length] <= '9'))) {
    ++length;
  }
  return length > 0 && length < name.size() && name[length] == '.';
}

std::string_view typedNameOf(std::string_view kernelName) {
  if (kernelName.substr(0, kTypedPrefix.size()) != kTypedPrefix) {
    return {};
  }
  std::string_view name = kernelName.substr(kTypedPrefix.size());
  // user.beos.user.x stays raw: shown as user.x, it would clash with the kernel name user.x.
  if (hasNamespace(name)) {
    return {};
  }
  return name;
}

void rawShownName(std::string_view kernelName, std::string* shown) {
  shown->clear();
  if (!hasNamespace(kernelName) || kernelName.substr(0, kRawPrefix.size()) == kRawPrefix) {
    shown->assign(kRawPrefix);
  }
  shown->append(kernelName);
}

std::string kernelNameFor(std::string_view name, bool* typed) {
  // "raw." counts as a namespace itself, so a raw name is not taken as typed.
  bool isTyped = !name.empty() && !hasNamespace(name);
  if (typed != nullptr) {
    *typed = isTyped;
  }
  if (name.substr(0, kRawPrefix.size()) == kRawPrefix) {
    // Only the names that are shown this way lead back: raw.user.x is no name of user.x.
    std::string_view kernelName = name.substr(kRawPrefix.size());
    // raw.foo leads to foo and raw.raw.x to raw.x, while "raw." alone gives the empty name.
    if (hasNamespace(kernelName) && kernelName.substr(0, kRawPrefix.size()) != kRawPrefix) {
      return std::string();
    }
    return std::string(kernelName);
  }
  if (!isTyped) {
    return std::string(name);
  }
  std::string kernelName(kTypedPrefix);
  kernelName.append(name);
  return kernelName;
}

type_code decodeType(const char* value) {
  // Unsigned, as a signed byte from 0x80 up would spread ones over the higher bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(value);
  return (type_code(bytes[0]) << 24) | (type_code(bytes[1]) << 16) | (type_code(bytes[2]) << 8) |
         type_code(bytes[3]);
}

type_code decode(std::string_view kernelName, std::string_view stored, std::string* name,
                 std::string_view* value) {
  std::string_view typedName = typedNameOf(kernelName);
  // A value too short for the header is shown raw under its full kernel name, which kernelNameFor
  // returns unchanged.
  if (!typedName.empty() && stored.size() >= kTypeHeaderSize) {
    name->assign(typedName);
    *value = stored.substr(kTypeHeaderSize);
    return decodeType(stored.data());
  }
  rawShownName(kernelName, name);
  *value = stored;
  return B_RAW_TYPE;
}

bool isAccessList(std::string_view kernelName) {
  return kernelName == "system.posix_acl_access" || kernelName == "system.posix_acl_default";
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

}  // namespace sorv::codec
