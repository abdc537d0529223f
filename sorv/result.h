#pragma once

#include <cassert>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/Export.h"

namespace sorv {

/// The outcome of a call that gives a value: the value, or the error_code that tells why there
/// is none. It reads like C++23's std::expected: test it, then take the value with * or -> (which
/// assert that there is one, in builds without NDEBUG), or take value_or. It has no value()
/// that throws when there is none, as the library throws nothing.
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
  T& operator*() & noexcept {
    assert(fValue.has_value() && "the value of a result that holds an error");
    return *fValue;
  }
  const T& operator*() const& noexcept {
    assert(fValue.has_value() && "the value of a result that holds an error");
    return *fValue;
  }
  T&& operator*() && noexcept {
    assert(fValue.has_value() && "the value of a result that holds an error");
    return std::move(*fValue);
  }
  T* operator->() noexcept {
    assert(fValue.has_value() && "the value of a result that holds an error");
    return &*fValue;
  }
  const T* operator->() const noexcept {
    assert(fValue.has_value() && "the value of a result that holds an error");
    return &*fValue;
  }

  /// The value, or the fallback when there is none.
  ///
  ///     int64_t pages = sorv::get("notes.txt", "Pages")
  ///                         .value_or(sorv::value())
  ///                         .as_int64()
  ///                         .value_or(0);
  template <typename U>
  T value_or(U&& fallback) const& {
    return fValue.has_value() ? *fValue : static_cast<T>(std::forward<U>(fallback));
  }
  template <typename U>
  T value_or(U&& fallback) && {
    return fValue.has_value() ? std::move(*fValue) : static_cast<T>(std::forward<U>(fallback));
  }

  /// Why there is no value; 0 when there is one.
  std::error_code error() const noexcept { return fError; }

 private:
  std::optional<T> fValue;
  std::error_code fError;
};

}  // namespace sorv
