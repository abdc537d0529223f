#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Storage.h"

// The attribute operations of the machine's storage on the extended attributes of an entry, by
// the names that the system shows (see codec/AttrNames.h); each is the Storage call of the same
// name.
namespace linuxos::attrs {

status_t listAttrs(const std::string& path, platform::NodeIdentity* identity, bool values,
                   std::vector<platform::AttrRow>* attrs);
status_t fetchAttr(const std::string& path, platform::NodeIdentity* identity, const char* name,
                   platform::AttrRow* attr);
status_t readKernelAttr(const std::string& path, const char* kernelName, std::string* stored);
status_t listKernelNames(const std::string& path, std::string* names);
status_t writeAttr(const std::string& path, const char* name, type_code type,
                   std::string_view bytes, bool create);
status_t removeAttr(const std::string& path, const char* name);
status_t fetchAttrAtPath(const std::string& path, const char* name, bool follow,
                         platform::AttrRow* attr);
status_t writeAttrAtPath(const std::string& path, const char* name, type_code type,
                         std::string_view bytes, bool create, bool follow);
status_t removeAttrAtPath(const std::string& path, const char* name, bool follow);
status_t writeKernelAttr(const std::string& path, const char* kernelName, std::string_view bytes,
                         bool create);
status_t removeKernelAttr(const std::string& path, const char* kernelName);
/// A rename copies the value at most this many times while another process keeps writing the
/// old name.
constexpr int kMaxCopies = 8;
/// Linux has no call that renames an extended attribute: the value is copied to the new name
/// with an exclusive create, then the old name is read again and removed when it still holds
/// the value copied, else its new value is copied, up to kMaxCopies times in all (then
/// B_BUSY). When a step fails the copy is removed again, so the file ends either renamed or as
/// it was. When another file takes the path meanwhile, nothing of it is touched: B_BUSY, or
/// B_ENTRY_GONE when nothing is left at the path.
status_t renameAttr(const std::string& path, const char* oldName, const char* newName);

}  // namespace linuxos::attrs
