#include <cstdio>
#include <cstdlib>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    printf("usage: consumer FILE ATTRIBUTE NEW-NAME\n");
    return 2;
  }
  AttrFile file(argv[1]);
  if (file.status != B_OK) {
    return 1;
  }
  file.ReadAttributes();
  Attribute* record = nullptr;
  int32_t read = file.GetAttr(argv[2], &record);
  if (read < 0) {
    return 1;
  }
  char* text = record->getString();
  printf("%s = '%s' (%d bytes)\n", record->name, text, int(read));
  free(text);
  delete record;
  if (file.RenameAttr(argv[2], argv[3]) != B_OK) {
    return 1;
  }
  printf("\n");
  return file.PrintAttributes();
}
