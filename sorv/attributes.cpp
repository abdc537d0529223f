#include "sorv/attributes.h"

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "attrfile/AttrFile.h"
#include "attribute/TypeNames.h"
#include "codec/WriteCheck.h"
#include "platform/Errors.h"

namespace sorv {
namespace {

// Runs the call, which may throw std::bad_alloc, and gives what it gives, or the error of no
// memory left.
template <typename Call>
auto guarded(Call call) noexcept -> decltype(call()) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return make_error_code(B_NO_MEMORY);
  }
}

// The status of a refused write.
status_t refusalStatus(codec::WriteRefusal refusal) {
  switch (refusal) {
    case codec::WriteRefusal::kNone:
      return B_OK;
    case codec::WriteRefusal::kTypeOfKernelName:
      return B_BAD_TYPE;
    case codec::WriteRefusal::kNameTooLong:
      return platform::statusFromErrno(ENAMETOOLONG);
    default:
      return B_BAD_VALUE;
  }
}

// Whether an attribute can be shown under the name: B_OK, or why not.
status_t checkName(std::string_view name) {
  codec::Write write;
  std::string problem;
  return refusalStatus(codec::checkWriteName(name, B_RAW_TYPE, &write, &problem));
}

attribute fromRow(platform::AttrRow* row, values wanted) {
  attribute listed;
  listed.kernel_name = std::move(row->kernelName);
  listed.name = std::move(row->name);
  listed.origin = row->origin;
  if (row->status != B_OK) {
    listed.error = make_error_code(row->status);
    return listed;
  }
  listed.type = row->info.type;
  char typeName[kTypeTextSize];
  typeText(listed.type, typeName);
  listed.type_name = typeName;
  listed.size = uint64_t(row->info.size);
  if (wanted == values::read && row->hasValue) {
    listed.value.emplace(listed.type, std::move(row->value));
  }
  return listed;
}

// Whether the value may be written under the name as it is: B_OK, or why not. May throw
// std::bad_alloc.
status_t checkWritten(std::string_view name, const value& written) {
  codec::Write checked;
  std::string why;
  return refusalStatus(codec::checkWriteName(name, written.type(), &checked, &why));
}

// The storage for the calls on a path that is not set up; null for a path with a NUL byte, which
// no call takes (file::open refuses it).
platform::Storage* pathStorage(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return nullptr;
  }
  return &platform::storage();
}

// A call on one attribute of the file at the path: the storage's call on the path alone where
// that tells the outcome, else the call on the file set up, which tells every failure as open and
// the call on the file do. quick is given the storage and the path as a text, and gives nothing
// where the storage's answer was B_ENTRY_NOT_CONFIRMED. May throw std::bad_alloc.
template <typename Quick, typename OnFile>
auto onAttr(std::string_view path, Quick quick, OnFile onFile)
    -> decltype(onFile(std::declval<const file&>())) {
  if (platform::Storage* storage = pathStorage(path); storage != nullptr) {
    if (auto told = quick(*storage, std::string(path))) {
      return std::move(*told);
    }
  }
  result<file> opened = file::open(path);
  if (!opened) {
    return opened.error();
  }
  return onFile(*opened);
}

// What a quick call told: its error_code, or nothing where it told nothing.
std::optional<std::error_code> toldBy(status_t status) {
  if (status == B_ENTRY_NOT_CONFIRMED) {
    return std::nullopt;
  }
  return make_error_code(status);
}

// set of a value whose name and type were checked. May throw std::bad_alloc.
std::error_code setChecked(std::string_view path, std::string_view name, const value& written,
                           existing mode) {
  return onAttr(
      path,
      [&](platform::Storage& storage, const std::string& at) {
        return toldBy(storage.writeAttrAtPath(at, std::string(name).c_str(), written.type(),
                                              written.bytes(), mode == existing::refuse, false));
      },
      [&](const file& opened) { return opened.set(name, written, mode); });
}

}  // namespace

std::string_view origin_name(origin of) noexcept {
  return originWord(of);
}

file::file() noexcept = default;
file::file(file&& other) noexcept = default;
file& file::operator=(file&& other) noexcept = default;
file::~file() = default;

result<file> file::open(std::string_view path) noexcept {
  return open(path, links::own);
}

result<file> file::open(std::string_view path, links followed) noexcept {
  return guarded([&]() -> result<file> {
    // A path with a NUL byte in it is no path: the kernel would take another one.
    if (path.find('\0') != std::string_view::npos) {
      return make_error_code(B_BAD_VALUE);
    }
    file opened;
    opened.fFile =
        std::make_unique<AttrFile>(std::string(path).c_str(), true, followed == links::follow);
    if (opened.fFile->status != B_OK) {
      return make_error_code(opened.fFile->SetupReason());
    }
    return opened;
  });
}

bool file::is_symlink() const noexcept {
  return fFile->entry.Identity().isSymlink();
}

result<std::vector<attribute>> file::list(values wanted) const noexcept {
  return guarded([&]() -> result<std::vector<attribute>> {
    std::vector<platform::AttrRow> rows;
    if (status_t status = fFile->CollectAttributes(&rows, wanted == values::read); status != B_OK) {
      return make_error_code(status);
    }
    std::vector<attribute> listed;
    listed.reserve(rows.size());
    for (platform::AttrRow& row : rows) {
      listed.push_back(fromRow(&row, wanted));
    }
    return listed;
  });
}

result<value> file::get(std::string_view name) const noexcept {
  return guarded([&]() -> result<value> {
    if (status_t status = checkName(name); status != B_OK) {
      return make_error_code(status);
    }
    platform::AttrRow fetched;
    if (int32_t status = fFile->FetchRow(std::string(name).c_str(), &fetched); status != B_OK) {
      return make_error_code(status);
    }
    return value(fetched.info.type, std::move(fetched.value));
  });
}

std::error_code file::set(std::string_view name, const value& written,
                          existing mode) const noexcept {
  return guarded([&]() -> std::error_code {
    if (status_t status = checkWritten(name, written); status != B_OK) {
      return make_error_code(status);
    }
    return make_error_code(fFile->WriteAttr(std::string(name).c_str(), written.type(),
                                            written.bytes().data(), written.bytes().size(),
                                            mode == existing::refuse));
  });
}

std::error_code file::remove(std::string_view name) const noexcept {
  return guarded([&]() -> std::error_code {
    if (status_t status = checkName(name); status != B_OK) {
      return make_error_code(status);
    }
    return make_error_code(fFile->RemoveAttr(std::string(name).c_str()));
  });
}

std::error_code file::rename(std::string_view from, std::string_view to) const noexcept {
  return guarded([&]() -> std::error_code {
    for (std::string_view name : {from, to}) {
      if (status_t status = checkName(name); status != B_OK) {
        return make_error_code(status);
      }
    }
    return make_error_code(fFile->MoveAttr(std::string(from).c_str(), std::string(to).c_str()));
  });
}

result<std::vector<attribute>> list(std::string_view path, values wanted) noexcept {
  result<file> opened = file::open(path);
  if (!opened) {
    return opened.error();
  }
  return opened->list(wanted);
}

result<value> get(std::string_view path, std::string_view name) noexcept {
  // The check of the name may need memory, like the rest.
  return guarded([&]() -> result<value> {
    // A name that no attribute has is refused before the file is looked for.
    if (status_t status = checkName(name); status != B_OK) {
      return make_error_code(status);
    }
    // One read of a whole value, mostly: no entry set up, no volume probed.
    return onAttr(
        path,
        [&](platform::Storage& storage, const std::string& at) -> std::optional<result<value>> {
          platform::AttrRow attr;
          status_t told = storage.fetchAttrAtPath(at, std::string(name).c_str(), false, &attr);
          if (told == B_OK) {
            return value(attr.info.type, std::move(attr.value));
          }
          return toldBy(told);
        },
        [&](const file& opened) { return opened.get(name); });
  });
}

std::error_code set(std::string_view path, std::string_view name, type_code type,
                    std::string_view text, existing mode, std::string* problem) noexcept {
  return guarded([&]() -> std::error_code {
    if (problem != nullptr) {
      problem->clear();
    }
    // The name is told first, as a reader meets it, then the text.
    codec::Write checked;
    std::string why;
    if (codec::WriteRefusal refusal = codec::checkWriteName(name, type, &checked, &why);
        refusal != codec::WriteRefusal::kNone) {
      if (problem != nullptr) {
        *problem = std::move(why);
      }
      return make_error_code(refusalStatus(refusal));
    }
    result<value> parsed = value::parse(text, type, problem);
    if (!parsed) {
      return parsed.error();
    }
    return setChecked(path, name, *parsed, mode);
  });
}

std::error_code set(std::string_view path, std::string_view name, const value& written,
                    existing mode) noexcept {
  return guarded([&]() -> std::error_code {
    if (status_t status = checkWritten(name, written); status != B_OK) {
      return make_error_code(status);
    }
    return setChecked(path, name, written, mode);
  });
}

std::error_code remove(std::string_view path, std::string_view name) noexcept {
  return guarded([&]() -> std::error_code {
    if (status_t status = checkName(name); status != B_OK) {
      return make_error_code(status);
    }
    return onAttr(
        path,
        [&](platform::Storage& storage, const std::string& at) {
          return toldBy(storage.removeAttrAtPath(at, std::string(name).c_str(), false));
        },
        [&](const file& opened) { return opened.remove(name); });
  });
}

std::error_code rename(std::string_view path, std::string_view from, std::string_view to) noexcept {
  return guarded([&]() -> std::error_code {
    for (std::string_view name : {from, to}) {
      if (status_t status = checkName(name); status != B_OK) {
        return make_error_code(status);
      }
    }
    result<file> opened = file::open(path);
    if (!opened) {
      return opened.error();
    }
    return opened->rename(from, to);
  });
}

}  // namespace sorv
