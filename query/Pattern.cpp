/*
 * Matches wildcard patterns, lists of words and plain substrings against text, stepping by whole
 * characters. The base is matches, which tries one pattern on a whole text. For word tests,
 * patternWords cuts the pattern and splitWords the text by the same check, startsWord, and
 * matchesWords slides the one list along the other, calling matches pair by pair. Bytes are
 * compared exactly, so any folding must be done on both sides beforehand.
 */
#include "query/Pattern.h"

#include "codec/Utf8.h"
#include "query/Unicode.h"

namespace sorv::query {
namespace {

// Whether the bytes of text from a character's start up to end end with a character, so that a
// match of bytes does not end inside one.
bool endsCharacter(std::string_view text, size_t start, size_t end) {
  size_t at = start;
  while (at < end) {
    at += codec::characterLength(text.substr(at));
  }
  return at == end;
}

// Needs at to be no more than text.size(), as the subtraction is unsigned, and to be the start of
// a character, from which endsCharacter walks.
bool textAt(std::string_view text, size_t at, const std::string& piece) {
  return text.size() - at >= piece.size() && text.compare(at, piece.size(), piece) == 0 &&
         endsCharacter(text, at, at + piece.size());
}

}  // namespace

void appendText(Pattern* pattern, std::string_view text) {
  if (pattern->empty() || pattern->back().kind != Piece::Kind::kText) {
    pattern->push_back({Piece::Kind::kText, std::string()});
  }
  pattern->back().text.append(text);
}

bool hasWildcards(const Pattern& pattern) {
  for (const Piece& piece : pattern) {
    if (piece.kind != Piece::Kind::kText) {
      return true;
    }
  }
  return false;
}

std::string patternText(const Pattern& pattern) {
  std::string text;
  for (const Piece& piece : pattern) {
    text.append(piece.text);
  }
  return text;
}

bool matches(const Pattern& pattern, std::string_view text) {
  // Each piece but `*` matches a fixed run of characters, so going back only to the last `*`
  // seen, which then takes one more character, finds a match wherever there is one.
  size_t piece = 0;
  size_t at = 0;
  // The value pattern.size() means that no star was seen. For a*b on acb, the star is met at 1 and
  // first takes nothing; b fails on c, so starAt moves to 2, where b matches and both ends are
  // reached.
  size_t starPiece = pattern.size();
  size_t starAt = 0;
  while (piece < pattern.size() || at < text.size()) {
    if (piece < pattern.size()) {
      const Piece& p = pattern[piece];
      if (p.kind == Piece::Kind::kAny) {
        starPiece = piece++;
        starAt = at;
        continue;
      }
      if (p.kind == Piece::Kind::kOne && at < text.size()) {
        at += codec::characterLength(text.substr(at));
        ++piece;
        continue;
      }
      if (p.kind == Piece::Kind::kText && textAt(text, at, p.text)) {
        at += p.text.size();
        ++piece;
        continue;
      }
    }
    if (starPiece == pattern.size() || starAt == text.size()) {
      return false;
    }
    starAt += codec::characterLength(text.substr(starAt));
    at = starAt;
    piece = starPiece + 1;
  }
  return true;
}

std::vector<Pattern> patternWords(const Pattern& pattern) {
  std::vector<Pattern> words;
  // Stays set from one piece to the next, so that a wildcard joins the text on either side of it:
  // the text ab, a star and the text "c d" give the words ab*c and d.
  bool open = false;
  for (const Piece& piece : pattern) {
    if (piece.kind != Piece::Kind::kText) {
      if (!open) {
        words.emplace_back();
        open = true;
      }
      words.back().push_back(piece);
      continue;
    }
    std::string_view text = piece.text;
    while (!text.empty()) {
      size_t length = codec::characterLength(text);
      if (!startsWord(text)) {
        open = false;
      } else {
        if (!open) {
          words.emplace_back();
          open = true;
        }
        appendText(&words.back(), text.substr(0, length));
      }
      text.remove_prefix(length);
    }
  }
  return words;
}

void splitWords(std::string_view text, std::vector<std::string_view>* words) {
  words->clear();
  // npos means that no word is open; one still open at the end of the text is pushed after the
  // loop.
  size_t start = std::string_view::npos;
  size_t at = 0;
  while (at < text.size()) {
    std::string_view rest = text.substr(at);
    bool word = startsWord(rest);
    if (word && start == std::string_view::npos) {
      start = at;
    } else if (!word && start != std::string_view::npos) {
      words->push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    }
    at += codec::characterLength(rest);
  }
  if (start != std::string_view::npos) {
    words->push_back(text.substr(start));
  }
}

bool matchesWords(const std::vector<Pattern>& patterns,
                  const std::vector<std::string_view>& words) {
  if (patterns.size() > words.size()) {
    return patterns.empty();
  }
  // With the patterns b and c* on the words a, b, cd, the run at 0 fails on a and the run at 1
  // matches both.
  for (size_t first = 0; first + patterns.size() <= words.size(); ++first) {
    size_t i = 0;
    while (i < patterns.size() && matches(patterns[i], words[first + i])) {
      ++i;
    }
    if (i == patterns.size()) {
      return true;
    }
  }
  return patterns.empty();
}

bool containsText(std::string_view text, std::string_view needle) {
  // Characters begin only where the walk from the text's start puts them.
  size_t at = 0;
  // An empty needle is found at once, at 0.
  while (true) {
    if (text.size() - at >= needle.size() && text.compare(at, needle.size(), needle) == 0 &&
        endsCharacter(text, at, at + needle.size())) {
      return true;
    }
    if (at == text.size()) {
      return false;
    }
    at += codec::characterLength(text.substr(at));
  }
}

}  // namespace sorv::query
