// How restore reads a dump. The input goes through the line reader in pieces of the size that
// its first byte chooses, with a small bound so that short inputs reach the cut lines too: the
// lines must be those of splitting the whole input at newlines and NULs, each cut to the bound
// exactly when it is longer. Every line is then read as restore reads it, whole, and a cut one
// also from its start. A line read as a file or an attribute is written back by the dump's
// writer and read again to the same path, name and bytes, in each encoding that keeps every
// byte, also as written for a terminal; no path that is read is longer than the kernel takes,
// and no path or name holds a NUL.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/AttrDump.h"

namespace {

// Long enough for every kind of line, short enough to cut some of the corpus's.
constexpr size_t kBound = 48;

void checkWritten(const sorv::codec::DumpLine& parsed, bool forTerminal);

void checkLine(std::string_view line, bool cut) {
  sorv::codec::DumpLine parsed;
  if (cut) {
    sorv::codec::parseCutDumpLine(line, &parsed);
    if (parsed.kind == sorv::codec::DumpLine::kFile ||
        parsed.kind == sorv::codec::DumpLine::kAttribute) {
      abort();  // a line that was not kept whole is never applied
    }
  } else {
    sorv::codec::parseDumpLine(line, &parsed);
  }
  bool refused = parsed.kind == sorv::codec::DumpLine::kInvalid ||
                 parsed.kind == sorv::codec::DumpLine::kInvalidFile;
  if (refused != (parsed.problem != nullptr)) {
    abort();  // a refusal always says why, and only a refusal
  }
  if (parsed.path.find('\0') != std::string::npos || parsed.name.find('\0') != std::string::npos ||
      parsed.path.size() > sorv::codec::kMaxPathLength) {
    abort();
  }
  for (bool forTerminal : {false, true}) {
    checkWritten(parsed, forTerminal);
  }
}

void checkWritten(const sorv::codec::DumpLine& parsed, bool forTerminal) {
  sorv::codec::DumpLine again;
  if (parsed.kind == sorv::codec::DumpLine::kFile) {
    std::string written;
    sorv::codec::appendDumpFile(&written, parsed.path, '\n', forTerminal);
    written.pop_back();
    sorv::codec::parseDumpLine(written, &again);
    // A path that ends in a carriage return loses it, as a line end of another system.
    if (parsed.path.back() != '\r' && (again.kind != parsed.kind || again.path != parsed.path)) {
      abort();
    }
  }
  if (parsed.kind != sorv::codec::DumpLine::kAttribute) {
    return;
  }
  for (sorv::codec::DumpEncoding encoding :
       {sorv::codec::DumpEncoding::kHex, sorv::codec::DumpEncoding::kBase64}) {
    std::string written;
    sorv::codec::appendDumpAttribute(&written, parsed.name, parsed.value, encoding, forTerminal);
    written.pop_back();
    sorv::codec::parseDumpLine(written, &again);
    if (again.kind != parsed.kind || again.name != parsed.name || again.value != parsed.value) {
      abort();
    }
  }
}

// Takes the next line that the reader gives and checks it against the next one of the input.
void expectLine(std::string_view* expected, std::string_view line, bool cut) {
  size_t end = expected->find_first_of(std::string_view("\n\0", 2));
  std::string_view whole = expected->substr(0, end);
  expected->remove_prefix(end == std::string_view::npos ? expected->size() : end + 1);
  if (cut != (whole.size() > kBound) || line != whole.substr(0, kBound)) {
    abort();
  }
  // Restore's own bound is far longer: the whole line is read as it reads one that it keeps.
  checkLine(whole, false);
  if (cut) {
    checkLine(line, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  size_t piece = data[0] % 64 + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string_view expected = input;
  sorv::codec::DumpLineReader reader(kBound);
  std::string_view line;
  bool cut;
  for (size_t at = 0; at < input.size(); at += piece) {
    std::string_view bytes = input.substr(at, piece);
    while (reader.next(&bytes, &line, &cut)) {
      expectLine(&expected, line, cut);
    }
  }
  if (reader.finish(&line, &cut)) {
    expectLine(&expected, line, cut);
  }
  if (!expected.empty()) {
    abort();  // every line of the input was given
  }
  return 0;
}
