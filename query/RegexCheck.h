#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the C library's regcomp is not given: the C library copies the part that a repetition
// repeats, once per repetition that it must count, so that "((a{100}){100}){100}" or
// "a++++++++++++++++++++++++++++++" takes memory beyond any bound, and its back-references,
// which POSIX extended expressions do not have, take time beyond any bound to match.
namespace sorv::query {

/// At most this many copies of the expression's characters, brackets and groups, counted as
/// the C library makes them.
constexpr size_t kMaxRegexSize = 1000;

/// Why an expression is refused before it is compiled, or empty: a back-reference, or more than
/// kMaxRegexSize copies. May throw std::bad_alloc.
std::string regexRefusal(std::string_view expression);

}  // namespace sorv::query
