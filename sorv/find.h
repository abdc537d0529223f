#pragma once

// The files below paths whose attributes and facts answer a query of the language of
// sorv_attr find, on the same walk: each hit in the order in which `sorv_attr find` prints it,
// on the caller's thread, while other threads read the files ahead of it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Export.h"
#include "sorv/value.h"

namespace sorv {

/// How find walks.
struct SORV_EXPORT find_options {
  /// The threads that read files side by side besides the caller's; 0 for as many as there are
  /// processors, 1 for the caller's thread alone. At most 1024, and no more than the limit on
  /// open files leaves room for.
  unsigned int threads = 0;
  /// Stays on the file system of each starting path (`find -xdev`, `sorv_attr find -x`).
  bool one_file_system = false;
  /// Follows a starting path that is a symbolic link (`sorv_attr find -L`); a link below one is
  /// never followed.
  bool follow = false;
  /// The attributes, by the names that sorv_attr shows, whose values each hit gives.
  std::vector<std::string> values;
  /// The time that `now` and `today` stand for, in seconds since 1970; unset for the time of
  /// the call.
  std::optional<int64_t> now;
  /// When not null, the walk ends soon after it becomes true, from any thread: the files that
  /// the walk's threads are reading are done, and no hit is given after it.
  const std::atomic<bool>* stop = nullptr;
};

/// A file that matched.
struct SORV_EXPORT find_hit {
  /// Its path as `sorv_attr find` prints it: a starting path as given, the entries below it
  /// joined by '/'. Valid during the call.
  std::string_view path;
  /// For each name of find_options::values, in that order, the file's value, or none where the
  /// file has no such attribute.
  const std::vector<std::optional<value>>& values;
};

/// A path or an attribute that could not be read; the walk goes on.
struct SORV_EXPORT find_error {
  /// The path as a hit would show it, or "." for the working directory; empty for a failure of
  /// the walk itself (no memory).
  std::string_view path;
  /// The attribute whose value could not be read, as sorv_attr shows its name; empty where the
  /// file itself could not be.
  std::string_view name;
  std::error_code error;
  /// What `sorv_attr find` says of it after the path and name.
  std::string_view message;
};

/// Calls on_hit for each file at or below the paths that matches the query, in the order of
/// `sorv_attr find`, reading only the attributes that the query and values name; and on_error
/// for each path or attribute that could not be read, in its place among the hits, as that
/// command reports them. Symbolic links are not followed below the paths, and no file is opened.
/// Both calls come on the caller's thread, one at a time; on_hit gives false to end the walk,
/// after which no call comes. Gives invalid_argument for a query that does not parse (why, when
/// not null, holds what was expected, the query and a caret under where it stopped) or a name
/// of values that no attribute can have, not_enough_memory, else nothing, also when a path
/// failed or on_hit ended the walk. Throws nothing of its own: what on_hit or on_error throws
/// ends the walk, whose threads are joined, and is thrown again to the caller.
///
///     sorv::find("Pages >= 10", {"docs"}, {},
///                [](const sorv::find_hit& hit) { std::cout << hit.path << '\n'; return true; },
///                [](const sorv::find_error& e) { std::cerr << e.path << ": " << e.message << '\n';
///                });
[[nodiscard]] SORV_EXPORT std::error_code find(
    std::string_view query, const std::vector<std::filesystem::path>& paths,
    const find_options& options, const std::function<bool(const find_hit&)>& on_hit,
    const std::function<void(const find_error&)>& on_error, std::string* why = nullptr);

}  // namespace sorv
