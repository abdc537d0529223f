#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 and control characters: what is valid UTF-8, and which characters a terminal takes for
// controls, so that texts from files are never shown raw on one.
namespace sorv::codec {

/// The length of the valid UTF-8 sequence that starts the text (1 to 4), or 0 when it starts
/// with a byte that no valid sequence has there: overlong forms, surrogates and code points
/// past U+10FFFF are not valid.
size_t utf8SequenceLength(std::string_view text);

/// The length of the character that starts a text that is not empty: its UTF-8 length when it
/// is valid, else 1 (a stray byte).
size_t characterLength(std::string_view text);

/// Whether every byte belongs to a valid UTF-8 sequence.
bool isUtf8(std::string_view text);

/// The number of bytes of the control character that starts the text, or 0 when it starts with
/// none: a byte below 0x20 or 0x7f (1), U+0080 to U+009F written in UTF-8 (2), a byte 0x80 to
/// 0x9f that is no part of valid UTF-8 (1), which a terminal of 8-bit characters takes for a
/// control as well, or a bidirectional control, which makes a terminal show the text around it
/// in another order: U+061C (2), U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069 (3).
size_t controlLength(std::string_view text);

/// The number of bytes at the start of the text that are printable ASCII (0x20 to 0x7e), which
/// are valid UTF-8 and no control character; read eight bytes at a time.
size_t printableAsciiLength(std::string_view text);

/// Whether the text holds a control character, C1 ones, stray bytes 0x80 to 0x9f and
/// bidirectional controls included: controlLength of each character, with runs of printable
/// ASCII passed over eight bytes at a time.
bool hasControl(std::string_view text);

/// Writes the text with each control character replaced by one '?' into out, which has room
/// for the text's length, and gives the number of bytes written; characters of several bytes
/// stay whole, so that their later bytes are not taken for stray ones.
size_t writeShownForm(std::string_view text, char* out);

}  // namespace sorv::codec
