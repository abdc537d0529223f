// How restore reads a dump: the input is split into lines as restore splits them (at newlines
// and NULs). A line read as a file or an attribute is written back by the dump's writer and
// read again to the same path, name and bytes, in each encoding that keeps every byte, also as
// written for a terminal.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/AttrDump.h"

namespace {

void checkWritten(const sorv::codec::DumpLine& parsed, bool forTerminal);

void checkLine(std::string_view line) {
  sorv::codec::DumpLine parsed;
  sorv::codec::parseDumpLine(line, &parsed);
  if (parsed.kind == sorv::codec::DumpLine::kInvalid && parsed.problem == nullptr) {
    abort();  // a refusal always says why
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    size_t end = input.find_first_of(std::string_view("\n\0", 2));
    checkLine(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return 0;
}
