// Renames one attribute through the library and prints its report: the rename report as a
// terminal shows it can only be found from a process of its own.

#include "attrfile/AttrFile.h"
#include "linux/LinuxStorage.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    return 2;
  }
  linuxos::installLinuxStorage();
  AttrFile file(argv[1]);
  return file.status == B_OK && file.RenameAttr(argv[2], argv[3]) == B_OK ? 0 : 1;
}
