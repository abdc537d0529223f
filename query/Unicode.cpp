#include "query/Unicode.h"

#include <algorithm>
#include <iterator>

#include "codec/Utf8.h"

namespace sorv::query {
namespace {

struct Block {
  uint32_t first;
  uint32_t last;
};

struct Run {
  uint32_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
  bool same;
};

struct Expansion {
  uint32_t from;
  uint32_t to[3];
};

#include "query/UnicodeTables.inc"

bool covered(uint32_t cp) {
  for (const Block& block : kCovered) {
    if (cp >= block.first && cp <= block.last) {
      return true;
    }
  }
  return false;
}

// The image of a code point under the runs, or 0 when no run holds it. A code point lies in the
// last run that begins at or before it or, as two runs of stride 2 may interleave, in the one
// before that; unicode_tables.py checks that this finds each one.
template <size_t N>
uint32_t runImage(const Run (&runs)[N], uint32_t cp) {
  const Run* after =
      std::upper_bound(std::begin(runs), std::end(runs), cp,
                       [](uint32_t point, const Run& run) { return point < run.first; });
  for (const Run* run = after; run != std::begin(runs) && run + 2 != after;) {
    --run;
    uint32_t offset = cp - run->first;
    if (offset % run->stride == 0 && offset / run->stride < run->count) {
      return uint32_t(int64_t(run->same ? run->first : cp) + run->delta);
    }
  }
  return 0;
}

bool isMark(uint32_t cp) {
  for (const Block& block : kMarks) {
    if (cp >= block.first && cp <= block.last) {
      return true;
    }
  }
  return false;
}

// A character's image: at most three code points, as folding gives at most three for one and
// stripping at most one, which unicode_tables.py checks as it writes the tables.
struct Image {
  uint32_t points[3];
  size_t count = 0;
  void add(uint32_t cp) { points[count++] = cp; }
};

// Adds the code points that one stands for after stripping: none for a mark, its base for a
// character with marks, else itself.
void stripOne(uint32_t cp, Image* out) {
  if (!covered(cp)) {
    out->add(cp);
  } else if (!isMark(cp)) {
    uint32_t base = runImage(kStripRuns, cp);
    out->add(base != 0 ? base : cp);
  }
}

void foldOne(uint32_t cp, Image* out) {
  if (!covered(cp)) {
    out->add(cp);
    return;
  }
  if (uint32_t single = runImage(kFoldRuns, cp); single != 0) {
    out->add(single);
    return;
  }
  const Expansion* found =
      std::lower_bound(std::begin(kFoldExpansions), std::end(kFoldExpansions), cp,
                       [](const Expansion& e, uint32_t point) { return e.from < point; });
  if (found != std::end(kFoldExpansions) && found->from == cp) {
    for (uint32_t to : found->to) {
      if (to != 0) {
        out->add(to);
      }
    }
    return;
  }
  out->add(cp);
}

uint32_t decode(std::string_view sequence) {
  auto byte = [&](size_t i) { return uint32_t(uint8_t(sequence[i])); };
  switch (sequence.size()) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    case 3:
      return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3f) << 12 | (byte(2) & 0x3f) << 6 |
             (byte(3) & 0x3f);
  }
}

void appendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xc0 | cp >> 6));
    out->push_back(char(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xe0 | cp >> 12));
    out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
    out->push_back(char(0x80 | (cp & 0x3f)));
  } else {
    out->push_back(char(0xf0 | cp >> 18));
    out->push_back(char(0x80 | (cp >> 12 & 0x3f)));
    out->push_back(char(0x80 | (cp >> 6 & 0x3f)));
    out->push_back(char(0x80 | (cp & 0x3f)));
  }
}

}  // namespace

const char* unicodeVersion() {
  return kUnicodeVersion;
}

void appendFolded(std::string* out, std::string_view text, bool fold, bool strip) {
  while (!text.empty()) {
    size_t length = codec::utf8SequenceLength(text);
    if (length == 0) {
      out->push_back(text[0]);
      text.remove_prefix(1);
      continue;
    }
    uint32_t cp = decode(text.substr(0, length));
    text.remove_prefix(length);
    if (cp < 0x80) {
      out->push_back(fold && cp >= 'A' && cp <= 'Z' ? char(cp + 32) : char(cp));
      continue;
    }
    Image image;
    image.add(cp);
    if (strip) {
      Image stripped;
      stripOne(cp, &stripped);
      image = stripped;
    }
    if (fold) {
      Image folded;
      for (size_t i = 0; i < image.count; ++i) {
        foldOne(image.points[i], &folded);
      }
      image = folded;
      if (strip) {
        Image again;
        for (size_t i = 0; i < image.count; ++i) {
          stripOne(image.points[i], &again);
        }
        image = again;
      }
    }
    for (size_t i = 0; i < image.count; ++i) {
      appendUtf8(out, image.points[i]);
    }
  }
}

bool startsWord(std::string_view text) {
  size_t length = codec::utf8SequenceLength(text);
  if (length == 0) {
    return true;
  }
  uint32_t cp = decode(text.substr(0, length));
  if (cp < 0x80) {
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  }
  return !(cp <= 0xbf || cp == 0xd7 || cp == 0xf7 || (cp >= 0x2000 && cp <= 0x206f) ||
           (cp >= 0x3000 && cp <= 0x303f));
}

}  // namespace sorv::query
