#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text rules of the [c], [d] and [w] modifiers: Unicode's full case folding and the
// stripping of marks, for Latin, Greek, Cyrillic, Armenian, Georgian, Glagolitic and Coptic with
// their extensions, letter-like symbols, circled letters, ligatures and the fullwidth forms
// (query/unicode_tables.py names the blocks); other code points stay as they are. A byte that
// is no part of valid UTF-8 is a character of its own and stays as it is.
namespace sorv::query {

/// The version of the Unicode data that the tables were written from.
const char* unicodeVersion();

/// Appends the text with each character stripped of its marks (its canonical decomposition
/// without the marks, nothing for a mark) when strip is set, then case-folded when fold is set,
/// and stripped once more when both are. May throw std::bad_alloc.
void appendFolded(std::string* out, std::string_view text, bool fold, bool strip);

/// Whether the character at the start of a text that is not empty belongs to a word: letters,
/// digits and marks do, and so does a byte that is no part of valid UTF-8; the other ASCII
/// characters, U+0080 to U+00BF, U+00D7, U+00F7, General Punctuation (U+2000 to U+206F) and CJK
/// punctuation (U+3000 to U+303F) separate words.
bool startsWord(std::string_view text);

}  // namespace sorv::query
