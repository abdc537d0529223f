#pragma once

#include <string>
#include <string_view>

// What an extended regular expression asks of the C library's regcomp and regexec, read before
// it is compiled: the matcher recurses for each group that a group lies in and for each part of
// what it builds, copies what a repetition repeats once per repetition that it must count, and
// takes time exponential in the text's length for back-references, which POSIX extended
// expressions do not have. An expression beyond the bounds is refused, so that neither -m nor a
// query's =~ can exhaust the stack, memory or time of the walk.
namespace sorv::codec {

/// Why the expression is refused before it is compiled, or empty: groups nested too deep, too
/// many parts once each repetition is written out, too many repetitions of what can match
/// nothing. May throw std::bad_alloc.
std::string regexTooMuch(std::string_view expression);

/// Whether the expression holds a back-reference (a backslash and a digit from 1 to 9 outside a
/// bracket expression).
bool regexHasBackReference(std::string_view expression);

/// Why a back-reference is refused.
constexpr std::string_view kBackReferenceRefusal =
    "back-references are no part of extended regular expressions";

}  // namespace sorv::codec
