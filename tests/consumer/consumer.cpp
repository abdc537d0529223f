#include "consumer.h"

#include <cstdio>
#include <cstdlib>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "linux/LinuxStorage.h"
#include "platform/Errors.h"

int consume(int argc, char** argv) {
  if (argc != 4) {
    printf("usage: consumer FILE ATTRIBUTE NEW-NAME\n");
    return 2;
  }
  // The machine's storage answers the library's calls.
  linuxos::installLinuxStorage();
  AttrFile file(argv[1]);
  if (file.status != B_OK) {
    return 1;
  }
  file.ReadAttributes();
  // GetAttr gives the number of bytes read, which can equal a refusal's code (1 or 2): the
  // record pointer, not the number, tells whether it worked.
  Attribute* record = nullptr;
  int32_t read = file.GetAttr(argv[2], &record);
  if (record == nullptr) {
    fprintf(stderr, "consumer: %s: cannot read %s (%d)\n", argv[1], argv[2], int(read));
    return 1;
  }
  char* text = record->getString();
  printf("%s = '%s' (%d bytes)\n", record->name, text != nullptr ? text : "", int(read));
  free(text);
  delete record;
  if (file.RenameAttr(argv[2], argv[3]) != B_OK) {
    return 1;
  }
  printf("\n");
  return file.PrintAttributes();
}
