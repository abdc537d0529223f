// The word-at-a-time checks and encoders of value text against plain ones that take one
// character or byte at a time through the same rules (controlLength, utf8SequenceLength): on
// every input they must give the same answer and the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/Encoding.h"
#include "codec/Utf8.h"
#include "codec/ValueText.h"

namespace {

bool slowHasControl(std::string_view text) {
  for (; !text.empty(); text.remove_prefix(sorv::codec::characterLength(text))) {
    if (sorv::codec::controlLength(text) > 0) {
      return true;
    }
  }
  return false;
}

bool slowIsPrintable(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t length = sorv::codec::utf8SequenceLength(bytes);
    if (length == 0) {
      return false;
    }
    char first = bytes[0];
    if (sorv::codec::controlLength(bytes) > 0 && first != '\t' && first != '\n' && first != '\r') {
      return false;
    }
    bytes.remove_prefix(length);
  }
  return true;
}

size_t slowPrintableAsciiLength(std::string_view text) {
  size_t length = 0;
  while (length < text.size() && text[length] >= 0x20 && text[length] < 0x7f) {
    ++length;
  }
  return length;
}

std::string slowHex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Every suffix, so that each byte is met at each place within a word of eight.
  for (size_t start = 0; start < input.size() && start < 8; ++start) {
    std::string_view text = input.substr(start);
    if (sorv::codec::hasControl(text) != slowHasControl(text) ||
        sorv::codec::isPrintable(text) != slowIsPrintable(text) ||
        sorv::codec::printableAsciiLength(text) != slowPrintableAsciiLength(text)) {
      abort();
    }
    std::string hex = "prefix";
    sorv::codec::appendHex(&hex, text);
    if (hex != "prefix" + slowHex(text)) {
      abort();
    }
  }
  return 0;
}
