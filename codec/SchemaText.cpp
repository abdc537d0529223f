/*
 * Cuts the text into lines, checks each one's fields and hands what passes to the sink at once, so
 * declarations before a refusal have already been delivered. A malformed line and an accepted one
 * both give true from parseLine.
 */
#include "codec/SchemaText.h"

#include "codec/TypeCode.h"

namespace sorv::codec {
namespace {

bool isName(std::string_view text) {
  return !text.empty() && text.size() < B_ATTR_NAME_LENGTH &&
         text.find('\0') == std::string_view::npos;
}

// False only when the sink refused the line's declaration.
bool parseLine(std::string_view line, SchemaSink* sink) {
  size_t firstTab = line.find('\t');
  if (firstTab == std::string_view::npos) {
    return true;
  }
  std::string_view name = line.substr(0, firstTab);
  std::string_view rest = line.substr(firstTab + 1);
  size_t secondTab = rest.find('\t');
  // Without a second tab, secondTab is npos and the whole rest is the type.
  std::string_view typeText = rest.substr(0, secondTab);
  std::string_view publicName;
  if (secondTab != std::string_view::npos) {
    publicName = rest.substr(secondTab + 1);
    if (publicName.find('\t') != std::string_view::npos) {
      return true;
    }
  }
  type_code type;
  if (!isName(name) || !parseTypeCode(typeText, &type)) {
    return true;
  }
  // An empty third field, as in "a<tab>CSTR<tab>", counts as no public name.
  if (publicName.empty()) {
    publicName = name;
  } else if (!isName(publicName)) {
    return true;
  }
  return sink->declare(name, type, publicName);
}

}  // namespace

bool parseSchema(std::string_view text, SchemaSink* sink) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The text moves on before the line is judged, so the continue below cannot meet the same line
    // again.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    if (!parseLine(line, sink)) {
      return false;
    }
  }
  return true;
}

}  // namespace sorv::codec
