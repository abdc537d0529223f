#pragma once

#include <string>
#include <string_view>
#include <vector>

// Wildcard patterns of `==` and of name patterns `{GLOB}`, and the words of the [w] modifier,
// matched character by character: a character is a valid UTF-8 sequence or a byte that is no
// part of one.
namespace sorv::query {

/// One piece of a pattern: a text, `?` (any one character) or `*` (any characters).
struct Piece {
  enum class Kind : unsigned char { kText, kOne, kAny };
  Kind kind = Kind::kText;
  std::string text;
};

using Pattern = std::vector<Piece>;

/// Appends a text piece, joined to a text piece before it.
void appendText(Pattern* pattern, std::string_view text);

bool hasWildcards(const Pattern& pattern);

/// The pattern's text when it holds no wildcards.
std::string patternText(const Pattern& pattern);

/// Whether the whole text matches the pattern.
bool matches(const Pattern& pattern, std::string_view text);

/// The pattern split into the patterns of its words, where the characters that separate words
/// (Unicode.h) end one and a wildcard belongs to the word it touches.
std::vector<Pattern> patternWords(const Pattern& pattern);

/// The words of a text, views into it.
void splitWords(std::string_view text, std::vector<std::string_view>* words);

/// Whether some run of consecutive words of the text matches the patterns one by one; true for
/// no patterns.
bool matchesWords(const std::vector<Pattern>& patterns, const std::vector<std::string_view>& words);

/// Whether the text holds the needle, beginning and ending between characters.
bool containsText(std::string_view text, std::string_view needle);

}  // namespace sorv::query
