#pragma once

#include <cstdint>
#include <string>

#include "platform/SupportDefs.h"
#include "query/Query.h"
#include "query/Scanner.h"

// The values of a query: numbers, texts, bytes, times, typed values, type codes and file types,
// each read and checked where the test that takes it stands.
namespace sorv::query {

/// What the values of a test may be, by what it reads.
enum class Expect : unsigned char {
  /// An attribute's value: any value; its stored type decides how it compares.
  kAny,
  kInteger,
  kText,
  /// A time or a number of seconds.
  kTime,
  kTypeCode,
  kFileType,
};

class LiteralReader {
 public:
  explicit LiteralReader(Scanner* scan) : fScan(scan) {}

  /// Reads the value that begins where the scanner stands, a quoted text in the mode given;
  /// false with the scanner's error set where there is none of what is expected.
  bool read(Expect expect, QuoteMode mode, Literal* value);

 private:
  bool parseTypeCode(Literal* value);
  bool parseFileType(Literal* value);
  bool parseAnyValue(QuoteMode mode, Literal* value);
  void setNumber(const NumberWord& number, Literal* value);
  bool parseDate(Literal* value);
  bool readTime(const std::string& text, size_t start, int64_t* seconds);
  bool parseOffsets(Literal* value);
  bool parseTyped(type_code type, Literal* value);

  Scanner* fScan;
};

}  // namespace sorv::query
