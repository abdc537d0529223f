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
    "List, read, write, rename, remove, back up and restore the typed extended attributes of\n"
    "files.\n"
    "\n"
    "Commands:\n"
    "  list [-l] [-R] [-x] [-L] [-0] [--json] [--threads N] PATH...\n"
    "                        list every attribute of each path\n"
    "  get [-e text|hex|base64|raw] [--only-values] [-H|--no-filename] [-L] [-0] NAME PATH...\n"
    "                        print the value of one attribute of each path\n"
    "  set [--create] [--text] [-L] NAME TYPE VALUE PATH...\n"
    "  set [--create] [-e raw] [-L] --value-file FILE NAME TYPE PATH...\n"
    "                        write one typed attribute to each path\n"
    "  rm [-L] NAME PATH...  remove one attribute from each path\n"
    "  rename [-L] OLD NEW PATH...\n"
    "                        rename one attribute of each path, leaving it as it was on failure\n"
    "  dump [-R] [-x] [-L] [-0] [-m REGEX] [-e hex|base64|text] [-P] PATH...\n"
    "                        write every attribute as getfattr -h --dump -m - does\n"
    "  restore [-P] [FILE|-] write back the attributes of a dump of getfattr or sorv_attr\n"
    "  copy [-m REGEX] [-L] SOURCE DEST...\n"
    "                        copy every attribute of SOURCE to each DEST\n"
    "  clear [-m REGEX] [-L] PATH...\n"
    "                        remove every user attribute of each path\n"
    "  scan PATH             print the scan of the attributes against the file type's schema\n"
    "\n"
    "Options:\n"
    "  -h, --help            show this help; 'sorv_attr COMMAND --help' shows a command's own\n"
    "      --version         show the version\n"
    "\n"
    "Long options may be abbreviated where no other option begins the same way. An argument\n"
    "that begins with a dash and a digit or a dot, and -inf, -infinity and -nan, are operands\n"
    "(a negative VALUE), but for -0; '--' ends the options.\n"
    "\n"
    "Exit status: 0 when everything worked, 1 when something failed, 2 for a usage error.\n"
    "See sorv_attr(1).\n";

constexpr Help kHelps[] = {
    {"list",
     "usage: sorv_attr list [-l] [-R] [-x] [-L] [-0] [--json] [--threads N] [--] PATH...\n"
     "\n"
     "List every attribute of each path, one line each:\n"
     "PATH<TAB>NAME<TAB>TYPE_NAME (CODE)<TAB>SIZE<TAB>ORIGIN[<TAB>VALUE]\n"
     "\n"
     "  -l, --long             add each value: as text, or with --json by its type and as\n"
     "                         base64 bytes\n"
     "  -R, --recursive        descend into directories, never following symbolic links\n"
     "  -x, --one-file-system  stay on the file system of each starting path\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
     "  -0, --null             end each line with NUL instead of newline\n"
     "      --json             one JSON object per attribute per line; a path or name that\n"
     "                         is not UTF-8 also as base64 in path_bytes or name_bytes\n"
     "      --threads N        list with N threads (default: the number of processors)\n"
     "      --progress         count entries and attributes on standard error as the walk goes\n"
     "      --no-progress      never; the default shows it with -R when standard error is a\n"
     "                         terminal and standard output is not\n"
     "  -h, --help             show this help\n"},
    {"get",
     "usage: sorv_attr get [-e text|hex|base64|raw] [-H|--no-filename] [-L] [-0] [--] NAME\n"
     "                      PATH...\n"
     "   or: sorv_attr get --only-values [-L] [-0] [--] NAME PATH...\n"
     "\n"
     "Print the value of the attribute NAME of each path, one line each; with a file name the\n"
     "line is PATH<TAB>VALUE.\n"
     "\n"
     "  -e, --encoding=ENC     text (as 'list -l' shows it, the default; a string's text\n"
     "                         itself without a file name), hex (0x...), base64 (0s...) or\n"
     "                         raw (the value's bytes alone, for one path)\n"
     "  -H, --with-filename    name the path on each line (the default with several paths)\n"
     "      --no-filename      never name the path (the default with one)\n"
     "  -0, --null             end each line with NUL instead of newline\n"
     "      --only-values      write each value's bytes alone, each followed by a newline\n"
     "                         (NUL with -0), for any number of paths\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
     "  -h, --help             show this help\n"},
    {"set",
     "usage: sorv_attr set [--create] [--text] [-L] [--] NAME TYPE VALUE PATH...\n"
     "   or: sorv_attr set [--create] [-e raw] [-L] --value-file FILE [--] NAME TYPE PATH...\n"
     "\n"
     "Write the attribute NAME of type TYPE to each path. TYPE is a name, of any case (int8 to\n"
     "int64, uint8 to uint64, float, double, bool, time, text, mime, raw, or one that list\n"
     "shows: Int-32, Text, MIME str...), a four-character code (CSTR, LONG, DBLE...) or 0x and\n"
     "hex digits; a name wins over a code of the same letters (TEXT is CSTR). VALUE is read by\n"
     "the type:\n"
     "  CSTR MIME MIMS             text, stored with a closing NUL\n"
     "  BYTE SHRT LONG LLNG        decimal or 0x numbers, in the machine's byte order\n"
     "  UBYT USHT ULNG ULLG        the same, unsigned\n"
     "  FLOT DBLE                  a decimal number, inf, -inf or nan (of any case), read to\n"
     "                             the nearest float; out of range is refused; 0x and the\n"
     "                             stored bytes' hex digits for a NaN with a payload\n"
     "  BOOL                       true, false, yes, no, on, off (of any case), or a number\n"
     "                             from 0 to 255\n"
     "  TIME                       now, seconds since 1970, YYYY-MM-DD[THH:MM[:SS]][Z|+HH:MM]\n"
     "                             or YYYY/MM/DD, HH:MM:SS; a local time that occurs twice\n"
     "                             needs its offset; stored in 4 bytes when it fits a signed\n"
     "                             32-bit count (1901 to 2038), else in 8\n"
     "  RAWT and the other named   text, \"quoted text\" with escapes, 0x hex or 0s base64\n"
     "  types\n"
     "  any other type             only 0x hex, 0s base64 or \"quoted text\" (or --text,\n"
     "                             --value-file)\n"
     "A name with a namespace (user.xdg.origin.url) is a kernel attribute: it takes only RAWT\n"
     "and stores the bytes as they are (under user.beos.N, a typed N from four bytes on).\n"
     "\n"
     "      --create           refuse to replace an existing attribute\n"
     "      --text             store VALUE's text as it is, for a type that is no number\n"
     "      --value-file=FILE  read VALUE from FILE ('-' for standard input), without its\n"
     "                         last newline; a type without a text form takes its bytes; at\n"
     "                         most 65536 bytes, the kernel's largest value\n"
     "  -e, --encoding=raw     with --value-file: the file holds the value's bytes\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
     "  -h, --help             show this help\n"},
    {"rm",
     "usage: sorv_attr rm [-L] [--] NAME PATH...\n"
     "\n"
     "Remove the attribute NAME from each path.\n"
     "\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"

     "  -h, --help             show this help\n"},
    {"rename",
     "usage: sorv_attr rename [-L] [--] OLD NEW PATH...\n"
     "\n"
     "Rename the attribute OLD of each path to NEW, which must not exist yet; each file ends\n"
     "either renamed or as it was. POSIX access lists are never renamed.\n"
     "\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"

     "  -h, --help             show this help\n"},
    {"dump",
     "usage: sorv_attr dump [-R] [-x] [-L] [-0] [-m REGEX] [-e hex|base64|text] [-P] [--]\n"
     "                       PATH...\n"
     "\n"
     "Write every extended attribute of each path under its kernel name, as\n"
     "'getfattr -h --dump -m - -e hex' does, in the format that 'setfattr --restore' and\n"
     "'sorv_attr restore' read: '# file: PATH', NAME=VALUE lines sorted by name, a blank\n"
     "line. Files without attributes are left out; a symbolic link is dumped itself, not the\n"
     "file it points to, unless -L.\n"
     "\n"
     "  -e, --encoding=ENC     hex (0x..., the default), base64 (0s...) or text (\"...\", which\n"
     "                         drops a closing NUL as getfattr does)\n"
     "  -m, --match=REGEX      only the names that the extended regular expression matches\n"
     "  -P, --absolute-names   keep a leading '/' of the paths\n"
     "  -R, --recursive        descend into directories, never following symbolic links\n"
     "  -x, --one-file-system  stay on the file system of each starting path\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
     "  -0, --null             end each '# file:' line with NUL instead of newline\n"
     "      --threads N        read with N threads (default: the number of processors)\n"
     "      --progress         count entries and attributes on standard error as the walk goes\n"
     "      --no-progress      never (see 'list --help' for the default)\n"
     "  -h, --help             show this help\n"},
    {"restore",
     "usage: sorv_attr restore [-P] [--] [FILE|-]\n"
     "\n"
     "Write back every attribute of a dump read from FILE or standard input, byte for byte,\n"
     "to the paths below the working directory, never through a symbolic link: a path that\n"
     "is absolute, climbs out with '..' or has a link among its directories is refused. Each\n"
     "line that cannot be applied is reported with its number, and the rest go on.\n"
     "\n"
     "  -P, --absolute-names   also write to absolute paths and above the working directory,\n"
     "                         still through no symbolic link\n"
     "  -h, --help             show this help\n"},
    {"copy",
     "usage: sorv_attr copy [-m REGEX] [-L] [--] SOURCE DEST...\n"
     "\n"
     "Copy every attribute of SOURCE, typed and raw, of every namespace, to each DEST,\n"
     "replacing those of the same names. POSIX access lists are never copied.\n"
     "\n"
     "  -m, --match=REGEX      only the kernel names that the expression matches\n"
     "  -L, --dereference      follow SOURCE and each DEST where it is a symbolic link\n"
     "  -h, --help             show this help\n"},
    {"clear",
     "usage: sorv_attr clear [-m REGEX] [-L] [--] PATH...\n"
     "\n"
     "Remove every user attribute (user.*, typed ones included) of each path, or with -m every\n"
     "attribute whose kernel name matches. POSIX access lists are never removed.\n"
     "\n"
     "  -m, --match=REGEX      the kernel names to remove, in any namespace\n"
     "  -L, --dereference      follow a symbolic link given as a path (never one below it)\n"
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
