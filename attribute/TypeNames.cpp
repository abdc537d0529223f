/*
 * Translates between type codes and the names that people read and write. Display goes from code
 * to name through descriptions, with hexadecimal digits as the fallback. Parsing goes the other
 * way and tries kPlainNames, then descriptions, then a literal type code. The tables are constant,
 * so the functions share no changing state.
 */
#include "attribute/TypeNames.h"

#include <cstdio>
#include <cstring>

#include <string_view>

#include "codec/TypeCode.h"

// Made at compile time: a program that reads the table holds a copy of it that the dynamic linker
// makes before any code of the library runs.
constexpr sorv::TypeDescription descriptions[22] = {
    {makeTypeCode('T', 'X', 'T', ' '), "ascii"},     {makeTypeCode('B', 'O', 'O', 'L'), "Bool"},
    {makeTypeCode('R', 'R', 'E', 'F'), "ref"},       {makeTypeCode('R', 'A', 'W', 'T'), "Raw"},
    {makeTypeCode('A', 'N', 'Y', 'T'), "any"},       {makeTypeCode('C', 'H', 'A', 'R'), "Char"},
    {makeTypeCode('C', 'S', 'T', 'R'), "Text"},      {makeTypeCode('M', 'I', 'M', 'E'), "MIME"},
    {makeTypeCode('M', 'I', 'M', 'S'), "MIME str"},  {makeTypeCode('P', 'N', 'T', 'R'), "pointer"},
    {makeTypeCode('O', 'P', 'T', 'R'), "object"},    {makeTypeCode('M', 'S', 'G', 'G'), "message"},
    {makeTypeCode('M', 'S', 'N', 'G'), "messenger"}, {makeTypeCode('T', 'I', 'M', 'E'), "Time"},
    {makeTypeCode('B', 'Y', 'T', 'E'), "Int-8"},     {makeTypeCode('S', 'H', 'R', 'T'), "Int-16"},
    {makeTypeCode('L', 'O', 'N', 'G'), "Int-32"},    {makeTypeCode('L', 'L', 'N', 'G'), "Int-64"},
    {makeTypeCode('U', 'B', 'Y', 'T'), "uint8"},     {makeTypeCode('U', 'S', 'H', 'T'), "uint16"},
    {makeTypeCode('U', 'L', 'N', 'G'), "uint32"},    {makeTypeCode('U', 'L', 'L', 'G'), "uint64"},
};

namespace sorv {

// A linear search in table order; with two rows for one code, the earlier one would give the name.
const char* lookupType(type_code type) {
  for (const TypeDescription& row : descriptions) {
    if (row.type == type) {
      return row.name;
    }
  }
  return nullptr;
}

// The two floating-point types are named here because descriptions has no row for them.
bool hasTextForm(type_code type) {
  return lookupType(type) != nullptr || type == B_FLOAT_TYPE || type == B_DOUBLE_TYPE;
}

// The longest name in descriptions, "messenger", takes 10 bytes with its NUL, and the hexadecimal
// form takes up to 11. A new display name may therefore have at most 10 characters.
void typeText(type_code type, char* text) {
  const char* name = lookupType(type);
  if (name != nullptr) {
    // The longest display name is far shorter than the buffer.
    strcpy(text, name);
  } else {
    snprintf(text, kTypeTextSize, "0x%x", static_cast<unsigned int>(type));
  }
}

}  // namespace sorv

namespace sorv {
namespace {

// The names that people write besides the table's display names.
constexpr TypeDescription kPlainNames[] = {
    {B_BOOL_TYPE, "bool"},     {B_INT8_TYPE, "int8"},     {B_INT16_TYPE, "int16"},
    {B_INT32_TYPE, "int32"},   {B_INT64_TYPE, "int64"},   {B_UINT8_TYPE, "uint8"},
    {B_UINT16_TYPE, "uint16"}, {B_UINT32_TYPE, "uint32"}, {B_UINT64_TYPE, "uint64"},
    {B_FLOAT_TYPE, "float"},   {B_DOUBLE_TYPE, "double"}, {B_TIME_TYPE, "time"},
    {B_STRING_TYPE, "text"},   {B_MIME_TYPE, "mime"},     {B_RAW_TYPE, "raw"},
};

// Changes only A to Z, so the result does not depend on the locale as tolower() would.
char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// text is bounded by length and needs no NUL. Comparing the lengths first keeps a prefix such as
// "int" from matching "int8" and keeps the loop inside both texts.
bool isName(const char* text, size_t length, const char* name) {
  if (strlen(name) != length) {
    return false;
  }
  for (size_t i = 0; i < length; ++i) {
    if (asciiLower(text[i]) != asciiLower(name[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The order of the steps decides what a text means. "INT-32" misses the plain names and matches
// the display name "Int-32"; "CHAR" is taken as the display name "Char"; "LONG" matches neither
// table and is left to parseTypeCode. type is not written here before a name matches.
bool parseTypeName(const char* text, size_t length, type_code* type) {
  std::string_view given(text, length);
  if (given.size() > 2 && given[0] == '0' && given[1] == 'x') {
    return codec::parseTypeCode(given, type);
  }
  for (const TypeDescription& row : kPlainNames) {
    if (isName(text, length, row.name)) {
      *type = row.type;
      return true;
    }
  }
  for (const TypeDescription& row : descriptions) {
    if (isName(text, length, row.name)) {
      *type = row.type;
      return true;
    }
  }
  return codec::parseTypeCode(given, type);
}

// Written out by hand, so a name added to kPlainNames or descriptions must be added here too. The
// unsigned names are in both tables and are listed once.
const char* typeNameList() {
  return "bool, int8, int16, int32, int64, uint8, uint16, uint32, uint64, float, double, time, "
         "text, mime, raw, and the names that list shows: Bool, Char, Text, Time, Int-8, Int-16, "
         "Int-32, Int-64, MIME, MIME str, Raw, ascii, any, ref, pointer, object, message, "
         "messenger";
}

}  // namespace sorv

char* getType(long type) {
  char text[80];
  sorv::typeText(static_cast<type_code>(type), text);
  return strdup(text);
}
