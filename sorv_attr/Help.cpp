#include <cstring>

#include "sorv_attr/Commands.h"

namespace sorv::attrtool {
namespace {

struct Help {
  const char* command;
  const char* text;
};

constexpr const char* kToolHelp =
    "usage: sorv_attr COMMAND [OPTION...] [--] ARG...\n"
    "\n"
    "List, read, write, rename and remove the typed extended attributes of files.\n"
    "\n"
    "Commands:\n"
    "  list [-l] [-R] [-x] [--json] [--threads N] PATH...\n"
    "                        list every attribute of each path\n"
    "  get [-e text|hex|base64] PATH... NAME\n"
    "                        print the value of one attribute\n"
    "  set [--create] PATH NAME TYPE VALUE\n"
    "                        write one typed attribute\n"
    "  rm PATH... NAME       remove one attribute\n"
    "  rename PATH OLD NEW   rename one attribute, leaving it as it was on failure\n"
    "  scan PATH             print the scan of the attributes against the file type's schema\n"
    "\n"
    "Options:\n"
    "  -h, --help            show this help; 'sorv_attr COMMAND --help' shows a command's own\n"
    "      --version         show the version\n"
    "\n"
    "Exit status: 0 when everything worked, 1 when something failed, 2 for a usage error.\n"
    "See sorv_attr(1).\n";

constexpr Help kHelps[] = {
    {"list",
     "usage: sorv_attr list [-l] [-R] [-x] [--json] [--threads N] [--] PATH...\n"
     "\n"
     "List every attribute of each path, one line each:\n"
     "PATH<TAB>NAME<TAB>TYPE_NAME (CODE)<TAB>SIZE<TAB>ORIGIN[<TAB>VALUE]\n"
     "\n"
     "  -l, --long             add each value as text\n"
     "  -R, --recursive        descend into folders, never following symbolic links\n"
     "  -x, --one-file-system  stay on the file system of each starting path\n"
     "      --json             one JSON object per attribute per line\n"
     "      --threads N        list with N threads (default: the number of processors)\n"
     "  -h, --help             show this help\n"},
    {"get",
     "usage: sorv_attr get [-e text|hex|base64] [--] PATH... NAME\n"
     "\n"
     "Print the value of the attribute NAME of each path; with several paths each line is\n"
     "PATH<TAB>VALUE.\n"
     "\n"
     "  -e, --encoding=ENC     text (as 'list -l' shows it, the default), hex (0x...) or\n"
     "                         base64 (0s...)\n"
     "  -h, --help             show this help\n"},
    {"set",
     "usage: sorv_attr set [--create] [--] PATH NAME TYPE VALUE\n"
     "\n"
     "Write the attribute NAME of type TYPE, a four-character code (CSTR, LONG, TIME...) or\n"
     "0x and hex digits. VALUE is read by the type:\n"
     "  CSTR MIME MIMS             text, stored with a closing NUL\n"
     "  BYTE SHRT LONG LLNG        decimal or 0x numbers, in the machine's byte order\n"
     "  UBYT USHT ULNG ULLG        the same, unsigned\n"
     "  BOOL                       true, false, 1 or 0\n"
     "  TIME                       seconds since 1970 or YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]\n"
     "  any other                  text, \"quoted text\" with escapes, 0x hex or 0s base64\n"
     "A name with a namespace (user.xdg.origin.url) is a kernel attribute: it takes only RAWT.\n"
     "\n"
     "      --create           refuse to replace an existing attribute\n"
     "  -h, --help             show this help\n"},
    {"rm",
     "usage: sorv_attr rm [--] PATH... NAME\n"
     "\n"
     "Remove the attribute NAME from each path.\n"
     "\n"
     "  -h, --help             show this help\n"},
    {"rename",
     "usage: sorv_attr rename [--] PATH OLD NEW\n"
     "\n"
     "Rename the attribute OLD of PATH to NEW, which must not exist yet; the file ends either\n"
     "renamed or as it was. POSIX access lists are never renamed.\n"
     "\n"
     "  -h, --help             show this help\n"},
    {"scan",
     "usage: sorv_attr scan [--] PATH\n"
     "\n"
     "Print the report of the scan that matches the attributes of PATH against the schema of\n"
     "its MIME type (its attribute BEOS:TYPE).\n"
     "\n"
     "  -h, --help             show this help\n"},
};

}  // namespace

const char* helpText(const char* command) {
  if (command == nullptr) {
    return kToolHelp;
  }
  for (const Help& help : kHelps) {
    if (strcmp(help.command, command) == 0) {
      return help.text;
    }
  }
  return nullptr;
}

}  // namespace sorv::attrtool
