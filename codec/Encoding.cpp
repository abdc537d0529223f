#include "codec/Encoding.h"

#include <cstdint>
#include <cstring>

namespace sorv::codec {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two digits of each byte, made at compile time: the bulk of a listing with values is long
// values in hexadecimal.
struct HexPairs {
  char digits[256][2];
};

constexpr HexPairs makeHexPairs() {
  HexPairs pairs{};
  for (int b = 0; b < 256; ++b) {
    pairs.digits[b][0] = kHexDigits[b >> 4];
    pairs.digits[b][1] = kHexDigits[b & 0x0f];
  }
  return pairs;
}

constexpr HexPairs kHexPairs = makeHexPairs();

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  return c == '/' ? 63 : -1;
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

bool appendCommonEscape(std::string* out, char c) {
  switch (c) {
    case '"':
      out->append("\\\"");
      return true;
    case '\\':
      out->append("\\\\");
      return true;
    case '\n':
      out->append("\\n");
      return true;
    case '\t':
      out->append("\\t");
      return true;
    case '\r':
      out->append("\\r");
      return true;
    default:
      return false;
  }
}

void appendOctalEscape(std::string* out, unsigned char c) {
  out->push_back('\\');
  out->push_back(char('0' + (c >> 6)));
  out->push_back(char('0' + ((c >> 3) & 7)));
  out->push_back(char('0' + (c & 7)));
}

void appendHex(std::string* out, std::string_view bytes) {
  size_t start = out->size();
  out->resize(start + 2 * bytes.size());
  char* digits = out->data() + start;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t size = bytes.size();
  size_t i = 0;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Sixteen bytes a round in vectors of the compiler's (SSE2 on x86-64, NEON on arm64): each
  // byte widened to 16 bits holds its high digit in its first byte and its low one in its second.
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  typedef uint16_t Lanes8 __attribute__((vector_size(16)));
  typedef uint8_t Bytes8 __attribute__((vector_size(8)));
  for (; i + 16 <= size; i += 16) {
    for (size_t half = 0; half < 16; half += 8) {
      Bytes8 eight;
      memcpy(&eight, in + i + half, 8);
      Lanes8 wide = __builtin_convertvector(eight, Lanes8);
      Bytes16 nibbles = (Bytes16)((wide >> 4) | ((wide & 0x0f) << 8));
      // '0' to '9', and 'a' to 'f' for the nibbles above 9, whose comparison gives all ones.
      Bytes16 text = nibbles + '0' + ((Bytes16)(nibbles > 9) & ('a' - '0' - 10));
      memcpy(digits + 2 * (i + half), &text, 16);
    }
  }
#endif
  for (; i < size; ++i) {
    memcpy(digits + 2 * i, kHexPairs.digits[in[i]], 2);
  }
}

void appendBase64(std::string* out, std::string_view bytes) {
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) {
      out->push_back(kBase64Digits[(group >> shift) & 0x3f]);
    }
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    uint32_t group = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
    out->push_back(kBase64Digits[(group >> 18) & 0x3f]);
    out->push_back(kBase64Digits[(group >> 12) & 0x3f]);
    out->push_back(left == 2 ? kBase64Digits[(group >> 6) & 0x3f] : '=');
    out->push_back('=');
  }
}

bool decodeHex(std::string_view digits, std::string* bytes) {
  if (digits.size() % 2 != 0) {
    return false;
  }
  size_t size = digits.size() / 2;
  bytes->resize(size);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(digits.data());
  char* out = bytes->data();
  size_t i = 0;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Sixteen digits a round, the reverse of appendHex: each digit's value in its byte, then each
  // pair of bytes read as one 16-bit lane, its high digit in its first byte.
  typedef uint8_t Bytes16 __attribute__((vector_size(16)));
  typedef uint16_t Lanes8 __attribute__((vector_size(16)));
  typedef uint8_t Bytes8 __attribute__((vector_size(8)));
  for (; i + 8 <= size; i += 8) {
    Bytes16 text;
    memcpy(&text, in + 2 * i, 16);
    Bytes16 decimal = text - '0';
    Bytes16 letter = (text | 0x20) - 'a';
    Bytes16 isDecimal = (Bytes16)(decimal < 10);
    Bytes16 isLetter = (Bytes16)(letter < 6);
    uint64_t halves[2];
    Bytes16 bad = ~(isDecimal | isLetter);
    memcpy(halves, &bad, 16);
    if ((halves[0] | halves[1]) != 0) {
      return false;
    }
    Bytes16 values = (decimal & isDecimal) | ((letter + 10) & isLetter);
    Lanes8 pairs;
    memcpy(&pairs, &values, 16);
    Bytes8 eight = __builtin_convertvector((pairs & 0x0f) << 4 | pairs >> 8, Bytes8);
    memcpy(out + i, &eight, 8);
  }
#endif
  for (; i < size; ++i) {
    int high = hexDigitValue(char(in[2 * i]));
    int low = hexDigitValue(char(in[2 * i + 1]));
    if (high < 0 || low < 0) {
      return false;
    }
    out[i] = char(high * 16 + low);
  }
  return true;
}

bool decodeBase64(std::string_view text, std::string* bytes) {
  if (text.size() % 4 != 0) {
    return false;
  }
  bytes->clear();
  bytes->reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    // Padding only at the very end: "xx==" or "xxx=".
    size_t padding = 0;
    if (last && text[i + 3] == '=') {
      padding = text[i + 2] == '=' ? 2 : 1;
    }
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int value = k >= 4 - padding ? 0 : base64Value(text[i + k]);
      if (value < 0) {
        return false;
      }
      group = (group << 6) | uint32_t(value);
    }
    bytes->push_back(char(group >> 16));
    if (padding < 2) {
      bytes->push_back(char(group >> 8));
    }
    if (padding < 1) {
      bytes->push_back(char(group));
    }
  }
  return true;
}

}  // namespace sorv::codec
