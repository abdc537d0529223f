#pragma once

#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/Export.h"

namespace sorv {

/// The outcome of a call that gives a value: the value, or the error_code that tells why there
/// is none. It reads like C++23's std::expected: test it, then take the value with * or ->. It
/// has no value() that throws when there is none, as the library throws nothing.
///
///     sorv::result<sorv::value> pages = sorv::get("notes.txt", "Pages");
///     if (!pages) {
///       std::cerr << "Pages: " << pages.error().message() << '\n';
///     } else if (std::optional<int64_t> count = pages->as_int64()) {
///       std::cout << *count << '\n';
///     }
template <typename T>
class SORV_EXPORT result {
 public:
  /// A result that holds the value.
  result(T value) noexcept(std::is_nothrow_move_constructible_v<T>) : fValue(std::move(value)) {}
  /// A result without a value, for the reason that error gives; error is never 0.
  result(std::error_code error) noexcept : fError(error) {}

  bool has_value() const noexcept { return fValue.has_value(); }
  explicit operator bool() const noexcept { return fValue.has_value(); }

  /// The value, of a result that holds one.
  T& operator*() & noexcept { return *fValue; }
  const T& operator*() const& noexcept { return *fValue; }
  T&& operator*() && noexcept { return std::move(*fValue); }
  T* operator->() noexcept { return &*fValue; }
  const T* operator->() const noexcept { return &*fValue; }

  /// Why there is no value; 0 when there is one.
  std::error_code error() const noexcept { return fError; }

 private:
  std::optional<T> fValue;
  std::error_code fError;
};

}  // namespace sorv
