#pragma once

// The attributes of files in the terms of modern C++: values that own their bytes, results that
// hold a value or the std::error_code of why there is none, and no output of their own. Each
// call reaches the file anew, never follows a final symbolic link unless file::open is asked
// to, and never opens the file, and none throws: a failure, running out of memory included,
// comes back as its error_code (see sorv/errors.h for what each compares equal to). Each call
// that takes a path takes a std::string_view or a std::filesystem::path. get, set and remove of
// a user attribute on a path make the kernel's one call that does the work (and for a typed
// name a look at the value there before a write or a removal), as os.getxattr and setfattr do,
// and set the file up only where the kernel's answer does not tell the outcome; the error is
// then the one that file::open and the call on the file give. The program installs the
// machine's storage before its first call (linuxos::installLinuxStorage() of
// linux/LinuxStorage.h); until then every call gives the error of B_NO_STORAGE.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/AttrRow.h"
#include "platform/Export.h"
#include "platform/SupportDefs.h"
#include "sorv/errors.h"
#include "sorv/result.h"
#include "sorv/types.h"
#include "sorv/value.h"

class AttrFile;

namespace sorv {

namespace detail {
// Chooses the overloads for std::filesystem::path by the exact type, so that a string literal
// or a std::string, which convert to both a path and a std::string_view, takes the other ones.
template <typename Path>
using if_path = std::enable_if_t<std::is_same_v<Path, std::filesystem::path>, int>;
}  // namespace detail

// sorv::origin, where an attribute comes from (beos, native, foreign or tracker), is declared
// with the row that the storage fills, in platform/AttrRow.h.

/// The word that sorv_listattr's last column shows: "BeOS", "native", "foreign" or "Tracker".
///
///     sorv::origin_name(sorv::origin::beos);  // "BeOS"
SORV_EXPORT std::string_view origin_name(origin of) noexcept;

/// One attribute of a file as a listing found it.
struct SORV_EXPORT attribute {
  /// The name the attribute is shown under: "Pages" for the typed attribute that the extended
  /// attribute user.beos.Pages holds, an extended attribute's own name ("user.xdg.origin.url"),
  /// or "raw." and a name that the kernel lists without a namespace.
  std::string name;
  /// The extended attribute that holds it: "user.beos.Pages", "user.xdg.origin.url".
  std::string kernel_name;
  type_code type = B_RAW_TYPE;
  /// The display name of the type, as sorv_listattr shows it: "Int-32", "Text", "Raw".
  std::string type_name;
  /// The number of value bytes, without the type code that a typed attribute is stored with.
  uint64_t size = 0;
  sorv::origin origin = origin::foreign;
  /// The value, when the listing was asked for values.
  std::optional<sorv::value> value;
  /// Set when the kernel listed the attribute but its type, size and value could not be read
  /// (such as permission_denied): then only name, kernel_name and origin hold.
  std::error_code error;
};

/// Whether a listing reads the values too.
enum class SORV_EXPORT values { skip, read };

/// Whether set may replace an attribute that is there.
enum class SORV_EXPORT existing { replace, refuse };

/// Whether a file is the symbolic link at the end of its path itself (as getfattr -h and
/// setfattr -h take it) or the file that the link points to.
enum class SORV_EXPORT links { own, follow };

/// One file, set up once for several calls: its entry found without following a final symbolic
/// link, and the file system that holds it. Each call below is one of these calls on a file
/// opened for it; a caller that tells a failure to reach the file from a failure of a call on an
/// attribute opens the file first.
///
///     sorv::result<sorv::file> notes = sorv::file::open("notes.txt");
///     if (!notes) {
///       std::cerr << "notes.txt: " << notes.error().message() << '\n';
///     } else if (std::error_code error = notes->remove("Pages")) {
///       std::cerr << "notes.txt: Pages: " << error.message() << '\n';
///     }
class SORV_EXPORT file {
 public:
  /// The file at the path, or why it cannot be set up: no_such_file_or_directory when nothing is
  /// there, not_a_directory where a part of the path is a file ("notes.txt/"),
  /// permission_denied, invalid_argument for a path with a NUL byte, and the like.
  [[nodiscard]] static result<file> open(std::string_view path) noexcept;
  /// The same, and with links::follow the file that the symbolic links at the end of the path
  /// lead to (no_such_file_or_directory for a link to nothing, too_many_symbolic_link_levels
  /// for a loop).
  ///
  ///     sorv::result<sorv::file> target = sorv::file::open("current", sorv::links::follow);
  [[nodiscard]] static result<file> open(std::string_view path, links followed) noexcept;
  template <typename Path, detail::if_path<Path> = 0>
  [[nodiscard]] static result<file> open(const Path& path, links followed = links::own) noexcept {
    return open(std::string_view(path.native()), followed);
  }

  file(file&& other) noexcept;
  file& operator=(file&& other) noexcept;
  ~file();

  /// Whether the file is a symbolic link itself, opened without following it, whose own
  /// attributes the calls reach: Linux keeps user attributes off links, so that writes to one
  /// give operation_not_permitted and reads no_message_available.
  bool is_symlink() const noexcept;

  /// What list gives for the file.
  [[nodiscard]] result<std::vector<attribute>> list(values wanted = values::skip) const noexcept;
  /// What get gives for the file.
  [[nodiscard]] result<value> get(std::string_view name) const noexcept;
  /// What set gives for the file, from the value as it is.
  [[nodiscard]] std::error_code set(std::string_view name, const value& written,
                                    existing mode = existing::replace) const noexcept;
  /// What remove gives for the file.
  [[nodiscard]] std::error_code remove(std::string_view name) const noexcept;
  /// What rename gives for the file.
  [[nodiscard]] std::error_code rename(std::string_view from, std::string_view to) const noexcept;

 private:
  file() noexcept;
  std::unique_ptr<AttrFile> fFile;
};

/// Every attribute of the file, in the order in which the kernel lists them, with origins
/// against the schema of the file's MIME type (its BEOS:TYPE). An error when the file is not
/// there or its attribute names cannot be read. On a file system without user extended
/// attributes (such as /proc) it is what the kernel lists there: few names or none.
///
///     sorv::result<std::vector<sorv::attribute>> listed =
///         sorv::list("notes.txt", sorv::values::read);
///     if (!listed) {
///       std::cerr << listed.error().message() << '\n';
///       return 1;
///     }
///     for (const sorv::attribute& each : *listed) {
///       std::cout << each.name << '\t' << each.type_name << '\t' << each.size << '\n';
///     }
[[nodiscard]] SORV_EXPORT result<std::vector<attribute>> list(
    std::string_view path, values wanted = values::skip) noexcept;

/// The value of the attribute shown under the name, whole; for a name with a namespace, the
/// stored bytes of that extended attribute as a raw value, also those of a typed attribute
/// ("user.beos.Pages" gives its type code and its bytes).
///
///     if (sorv::result<sorv::value> title = sorv::get("notes.txt", "Title")) {
///       std::cout << title->as_text().value_or("(not a text)") << '\n';
///     } else if (title.error() == std::errc::no_message_available) {
///       std::cout << "no Title\n";
///     }
[[nodiscard]] SORV_EXPORT result<value> get(std::string_view path, std::string_view name) noexcept;

/// Writes the attribute shown under the name with the value that the text gives by its type, as
/// `sorv_attr set NAME TYPE VALUE PATH` does: a number in decimal or 0x, range-checked and
/// stored in the machine's byte order; BOOL as true, false, 1 or 0; TIME as seconds since 1970
/// or an ISO 8601 date and time; a string type's text with a closing NUL; any other type's bytes
/// as text, "0x" and hexadecimal, "0s" and base64, or a quoted text with escapes. A name with a
/// namespace (user.xdg.origin.url) takes only the type RAWT, and stores the bytes as they are,
/// also under user.beos.N, where four bytes or more are the typed attribute N that their first
/// four name; a typed name never replaces the raw attribute that its kernel name holds
/// (file_exists). A name, type or text that is
/// refused gives invalid_argument (filename_too_long for a name that is too long) before the
/// file is touched, and the sentence that tells why into problem when one is given.
///
///     std::string why;
///     std::error_code error = sorv::set("notes.txt", "Pages", B_INT32_TYPE, "4294967296",
///                                       sorv::existing::replace, &why);
///     // error == std::errc::invalid_argument, why is
///     // "invalid LONG value '4294967296': out of range (-2147483648 to 2147483647)"
[[nodiscard]] SORV_EXPORT std::error_code set(std::string_view path, std::string_view name,
                                              type_code type, std::string_view text,
                                              existing mode = existing::replace,
                                              std::string* problem = nullptr) noexcept;

/// Writes the attribute shown under the name with the value as it is, such as one that get gave.
///
///     if (sorv::result<sorv::value> pages = sorv::get("notes.txt", "Pages")) {
///       std::error_code error = sorv::set("copy.txt", "Pages", *pages);
///     }
[[nodiscard]] SORV_EXPORT std::error_code set(std::string_view path, std::string_view name,
                                              const value& written,
                                              existing mode = existing::replace) noexcept;

/// Removes the attribute shown under the name.
///
///     std::error_code error = sorv::remove("notes.txt", "Pages");
[[nodiscard]] SORV_EXPORT std::error_code remove(std::string_view path,
                                                 std::string_view name) noexcept;

/// Gives the attribute shown under one name the other name, with its type and value. The file
/// ends either renamed or as it was: a new name that is there already gives file_exists, a
/// rename to or from a POSIX access list operation_not_permitted, and a typed attribute given a
/// name with a namespace, which has no room for its type, invalid_argument. When another file
/// takes the path meanwhile, that file is left alone and the error is device_or_resource_busy
/// (no_such_file_or_directory when nothing is left there); the file that got the copy keeps both
/// names.
///
///     std::error_code error = sorv::rename("notes.txt", "Printed", "Sent");
[[nodiscard]] SORV_EXPORT std::error_code rename(std::string_view path, std::string_view from,
                                                 std::string_view to) noexcept;

// The calls above for a std::filesystem::path.
//
//     std::filesystem::path notes = std::filesystem::current_path() / "notes.txt";
//     std::error_code error = sorv::set(notes, "Pages", *sorv::value::of(42, sorv::type::int32));

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] result<std::vector<attribute>> list(const Path& path,
                                                  values wanted = values::skip) noexcept {
  return list(std::string_view(path.native()), wanted);
}

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] result<value> get(const Path& path, std::string_view name) noexcept {
  return get(std::string_view(path.native()), name);
}

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] std::error_code set(const Path& path, std::string_view name, type_code type,
                                  std::string_view text, existing mode = existing::replace,
                                  std::string* problem = nullptr) noexcept {
  return set(std::string_view(path.native()), name, type, text, mode, problem);
}

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] std::error_code set(const Path& path, std::string_view name, const value& written,
                                  existing mode = existing::replace) noexcept {
  return set(std::string_view(path.native()), name, written, mode);
}

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] std::error_code remove(const Path& path, std::string_view name) noexcept {
  return remove(std::string_view(path.native()), name);
}

template <typename Path, detail::if_path<Path> = 0>
[[nodiscard]] std::error_code rename(const Path& path, std::string_view from,
                                     std::string_view to) noexcept {
  return rename(std::string_view(path.native()), from, to);
}

}  // namespace sorv
