#pragma once

#include <cstdint>

// Integers of either signedness and floating-point numbers compared exactly: a 64-bit unsigned
// value never passes through a double, where 2^64 - 1 and 2^64 would be equal.
namespace sorv::query {

/// An integer from -(2^64 - 1) to 2^64 - 1 as a sign and a magnitude, which holds every signed
/// and unsigned 64-bit value and a 64-bit time moved by an offset of up to 2^63 - 1.
struct Number {
  /// Never set with a magnitude of 0.
  bool negative = false;
  uint64_t magnitude = 0;

  static Number ofSigned(int64_t value);
  static Number ofUnsigned(uint64_t value);
  /// The number as a signed 64-bit value; false when it has none.
  bool toSigned(int64_t* value) const;
};

/// How one number compares with another; kUnordered when either is NaN.
enum class Order { kLess, kEqual, kGreater, kUnordered };

Order compareNumbers(Number a, Number b);
/// The exact comparison of an integer with a double.
Order compareNumbers(Number a, double b);
/// As IEEE 754 compares: NaN is unordered with everything, -0.0 equals 0.0.
Order compareNumbers(double a, double b);
Order reversed(Order order);

/// a + b into sum; false when the sum leaves the range of Number.
bool addNumbers(Number a, Number b, Number* sum);

}  // namespace sorv::query
