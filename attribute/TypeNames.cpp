#include "attribute/TypeNames.h"

#include <cstdio>
#include <cstring>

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

const char* lookupType(type_code type) {
  for (const TypeDescription& row : descriptions) {
    if (row.type == type) {
      return row.name;
    }
  }
  return nullptr;
}

bool hasTextForm(type_code type) {
  return lookupType(type) != nullptr;
}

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

char* getType(long type) {
  char text[80];
  sorv::typeText(static_cast<type_code>(type), text);
  return strdup(text);
}
