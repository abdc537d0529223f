/*
 * Compares and adds integers held as a sign and a 64-bit magnitude, and compares them with doubles
 * without turning the integer into one. Comparisons that involve a Number settle differing signs
 * first, then compare magnitudes and reverse the result if both are negative. That works only
 * while zero carries no sign, which addNumbers sees to.
 */
#include "query/Number.h"

#include <cmath>

namespace sorv::query {
namespace {

Order compareMagnitudes(uint64_t a, uint64_t b) {
  return a < b ? Order::kLess : a > b ? Order::kGreater : Order::kEqual;
}

// A magnitude against a double that is not NaN and not below zero.
Order compareMagnitude(uint64_t a, double b) {
  // 2^64 is exact as a double, and every magnitude lies below it.
  if (b >= 18446744073709551616.0) {
    return Order::kLess;
  }
  // b is below 2^64 here, so its whole part fits uint64_t. The fraction matters only on a tie: 5
  // against 5.5 ties at 5, and the remaining half makes 5 the lesser.
  double whole = std::floor(b);
  Order order = compareMagnitudes(a, uint64_t(whole));
  if (order != Order::kEqual) {
    return order;
  }
  return b > whole ? Order::kLess : Order::kEqual;
}

}  // namespace

Number Number::ofSigned(int64_t value) {
  Number number;
  number.negative = value < 0;
  // Negating as unsigned avoids overflow: INT64_MIN gives 2^63.
  number.magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  return number;
}

Number Number::ofUnsigned(uint64_t value) {
  Number number;
  number.magnitude = value;
  return number;
}

bool Number::toSigned(int64_t* value) const {
  if (!negative) {
    if (magnitude > uint64_t(INT64_MAX)) {
      return false;
    }
    *value = int64_t(magnitude);
    return true;
  }
  // The negative side reaches one further, as 2^63 is the magnitude of INT64_MIN.
  if (magnitude > uint64_t(INT64_MAX) + 1) {
    return false;
  }
  *value = int64_t(uint64_t(0) - magnitude);
  return true;
}

Order compareNumbers(Number a, Number b) {
  if (a.negative != b.negative) {
    return a.negative ? Order::kLess : Order::kGreater;
  }
  Order order = compareMagnitudes(a.magnitude, b.magnitude);
  return a.negative ? reversed(order) : order;
}

Order compareNumbers(Number a, double b) {
  // Must come first, since each test below would be false for NaN and give an order.
  if (std::isnan(b)) {
    return Order::kUnordered;
  }
  if (!a.negative) {
    return b < 0 ? Order::kGreater : compareMagnitude(a.magnitude, b);
  }
  // a lies below zero, and so below every b from -0.0 up.
  return b >= 0 ? Order::kLess : reversed(compareMagnitude(a.magnitude, -b));
}

Order compareNumbers(double a, double b) {
  if (a < b) {
    return Order::kLess;
  }
  if (a > b) {
    return Order::kGreater;
  }
  return a == b ? Order::kEqual : Order::kUnordered;
}

Order reversed(Order order) {
  switch (order) {
    case Order::kLess:
      return Order::kGreater;
    case Order::kGreater:
      return Order::kLess;
    default:
      return order;
  }
}

bool addNumbers(Number a, Number b, Number* sum) {
  if (a.negative == b.negative) {
    // Tested by subtraction, because the sum itself would wrap.
    if (a.magnitude > UINT64_MAX - b.magnitude) {
      return false;
    }
    sum->negative = a.negative;
    sum->magnitude = a.magnitude + b.magnitude;
  } else if (a.magnitude >= b.magnitude) {
    sum->negative = a.negative;
    sum->magnitude = a.magnitude - b.magnitude;
  } else {
    sum->negative = b.negative;
    sum->magnitude = b.magnitude - a.magnitude;
  }
  if (sum->magnitude == 0) {
    sum->negative = false;
  }
  return true;
}

}  // namespace sorv::query
