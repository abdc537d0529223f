// A program of a user's, built as one is against the installed headers, that defines at global
// scope names which the library uses for its own workings, with the same parameters: the
// helpers that once collided with a user's (lookupType, typeText, sizeText) and others like them.
// Linked against the static library, a name of the library's at global scope fails the link
// with a multiple definition; against the shared library, an exported one would take the place
// of the program's, or the program's the library's. It then checks that each side calls its own,
// and that the library's table descriptions reads in the program as the library reads it.
//
// Built with USER_DEFINES_LIBRARY_NAMES, it also defines names that the library itself defines
// and uses: its table descriptions, getType and the lookup behind the type names. Against the
// shared library the program has its own and the library keeps its own; against the static
// library the link must fail with a multiple definition of each.
//
// Usage: user_names DIRECTORY (in which it makes a directory of its own for its file)

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "attribute/TypeNames.h"
#include "linux/LinuxStorage.h"

const char* lookupType(uint32_t) {
  return "mine";
}

void typeText(uint32_t, char* text) {
  strcpy(text, "mine");
}

void sizeText(int64_t, char* text) {
  strcpy(text, "mine");
}

const char* originWord(AttrOrigin) {
  return "mine";
}

bool outputIsTerminal(int) {
  return true;
}

char shownChar(char) {
  return '!';
}

bool hasNamespace(std::string_view) {
  return true;
}

void rawShownName(std::string_view, std::string* shown) {
  *shown = "mine";
}

std::vector<std::string_view> split(std::string_view, char) {
  return {"mine"};
}

bool isUtf8(std::string_view) {
  return false;
}

// The usage of the command sorv_listattr, whose name the library leaves to programs.
void print_usage_and_die() {
  exit(2);
}

#ifdef USER_DEFINES_LIBRARY_NAMES
// The declarations are the library's headers', the definitions the program's own.
const sorv::TypeDescription descriptions[22] = {
    {B_STRING_TYPE, "mine"}, {B_RAW_TYPE, "mine"}, {B_INT32_TYPE, "mine"}};

char* getType(long) {
  return strdup("mine");
}

namespace sorv {

const char* lookupType(type_code) {
  return "mine";
}

}  // namespace sorv
#endif

namespace {

int failures = 0;

void expect(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "user_names: %s\n", what);
    ++failures;
  }
}

// What PrintAttributes writes to standard output. The tests' own capture (tests/Capture.h) comes
// with the library's layers, which a program of a user's links nothing of.
std::string printedTable(AttrFile& file, const std::string& directory) {
  std::string captured = directory + "/table";
  fflush(stdout);
  int saved = dup(1);
  FILE* sink = fopen(captured.c_str(), "w");
  if (saved < 0 || sink == nullptr) {
    return "";
  }
  dup2(fileno(sink), 1);
  file.PrintAttributes();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(sink);
  std::string text;
  if (FILE* in = fopen(captured.c_str(), "r")) {
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, in)) > 0) {
      text.append(buffer, count);
    }
    fclose(in);
  }
  remove(captured.c_str());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: user_names DIRECTORY\n");
    return 2;
  }
  linuxos::installLinuxStorage();
  std::string made = std::string(argv[1]) + "/user_names.XXXXXX";
  if (mkdtemp(made.data()) == nullptr) {
    perror("user_names: mkdtemp");
    return 1;
  }
  std::string directory = made;
  std::string path = directory + "/file";
  if (FILE* made = fopen(path.c_str(), "w")) {
    fclose(made);
  }
  if (lsetxattr(path.c_str(), "user.beos.Title", "CSTRhello", 9, 0) != 0 ||
      lsetxattr(path.c_str(), "user.beos.Count", "LONG\x2a\0\0\0", 8, 0) != 0 ||
      lsetxattr(path.c_str(), "user.note", "plain", 5, 0) != 0) {
    perror("user_names: lsetxattr");
    return 1;
  }

  // The program's own names are its own.
  char text[16];
  typeText(B_STRING_TYPE, text);
  expect(strcmp(lookupType(B_STRING_TYPE), "mine") == 0, "lookupType is not the program's");
  expect(strcmp(text, "mine") == 0, "typeText is not the program's");
  expect(!isUtf8("plain") && hasNamespace("x"), "the program's helpers are not its own");

#ifdef USER_DEFINES_LIBRARY_NAMES
  char* named = getType(B_STRING_TYPE);
  expect(named != nullptr && strcmp(named, "mine") == 0, "getType is not the program's");
  free(named);
  expect(strcmp(descriptions[0].name, "mine") == 0 && descriptions[3].name == nullptr,
         "descriptions is not the program's");
  expect(strcmp(sorv::lookupType(B_INT32_TYPE), "mine") == 0,
         "sorv::lookupType is not the program's");
#else
  // The library's table, which the program reads where the library put it or in a copy of its
  // own, holds what the library's lookup finds.
  char* named = getType(B_STRING_TYPE);
  expect(named != nullptr && strcmp(named, "Text") == 0, "getType did not name CSTR Text");
  free(named);
  expect(descriptions[16].type == B_INT32_TYPE && strcmp(descriptions[16].name, "Int-32") == 0,
         "descriptions does not name LONG Int-32");
  for (const sorv::TypeDescription& row : descriptions) {
    expect(sorv::lookupType(row.type) == row.name, "descriptions is not the library's table");
  }
#endif

  // The library's workings are the library's.
  AttrFile file(path.c_str());
  expect(file.status == B_OK, "the file could not be set up");
  std::string table = printedTable(file, directory);
  expect(table.find("      Text          5                             Title    foreign\n") !=
             std::string::npos,
         "the table's typed row is not the library's");
  expect(table.find("       Raw          5                         user.note    foreign\n") !=
             std::string::npos,
         "the table's raw row is not the library's");
  expect(table.find("    Int-32          4                             Count    foreign\n") !=
             std::string::npos,
         "the table's Int-32 row is not the library's");
  Attribute* record = nullptr;
  file.GetAttr("Title", &record);
  char* typeName = record != nullptr ? record->getType() : nullptr;
  expect(typeName != nullptr && strcmp(typeName, "Text") == 0, "Attribute::getType is not Text");
  free(typeName);
  delete record;
  expect(strcmp(platform::strerror(kNoAttributeSupport), "Unknown error") != 0,
         "strerror has no text for kNoAttributeSupport");

  remove(path.c_str());
  rmdir(directory.c_str());
  if (failures > 0) {
    fputs(table.c_str(), stderr);
    return 1;
  }
  printf("the program's names and the library's keep apart\n");
  return 0;
}
