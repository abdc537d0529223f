/*
 * Runs the verbose scan, which prints its report while it sorts records into the two lists. Each
 * name from the node is matched against the schema of the file's MIME type; a string, 32-bit
 * integer or date value is then read through readRow, made into a record by newRecord and handed
 * to one list. Trouble with a single attribute does not end the loop: a lack of memory is
 * remembered in failure and returned after the report.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "attrfile/AttrFile.h"
#include "attribute/Attribute.h"
#include "attribute/ShownText.h"
#include "platform/MimeType.h"
#include "platform/Node.h"
#include "platform/String.h"

namespace {

void printTypeWord(type_code type) {
  switch (type) {
    case B_STRING_TYPE:
      printf("string\n");
      break;
    case B_INT8_TYPE:
      printf("int8\n");
      break;
    case B_ANY_TYPE:
      printf("any\n");
      break;
    case B_COLOR_8_BIT_TYPE:
      printf("colour 8 bit\n");
      break;
    case B_MIME_TYPE:
      printf("mime\n");
      break;
    case B_INT32_TYPE:
      printf("int32\n");
      break;
    case B_INT16_TYPE:
      printf("int16\n");
      break;
    case B_TIME_TYPE:
      printf("date\n");
      break;
    default:
      // The code prints as a signed number, so 0xFFFFFFFF shows as -1.
      printf("unknown: %ld\n", long(int32_t(type)));
      break;
  }
}

}  // namespace

int32_t AttrFile::ReadAttributes() {
  confirm();
  releaseLists();
  mimeAttributes = new (std::nothrow) BList(20);
  extraAttributes = new (std::nothrow) BList(20);
  if (mimeAttributes == nullptr || extraAttributes == nullptr) {
    // One of the lists may have been made; this deletes it and leaves both pointers null.
    releaseLists();
    return B_NO_MEMORY;
  }

  BNode node;
  node.SetTo(&entry);
  if (!knowsAttr) {
    node.Unset();
    return kNoAttributeSupport;
  }

  char name[B_ATTR_NAME_LENGTH];
  BString mimeString;
  node.ReadAttrString("BEOS:TYPE", &mimeString);
  printf("mime type is: %s\n", sorv::ShownText(mimeString.String()).c_str());
  // Unlike fetchTypeSchema, the scan does not fall back to "unknown": a type that IsValid rejects
  // ends it here, with both lists empty.
  if (!BMimeType::IsValid(mimeString.String())) {
    // Names that could not be read at all are the failure, not the type that was among them.
    status_t names = node.GetNextAttrName(name);
    node.Unset();
    return names == B_OK || names == B_ENTRY_NOT_FOUND ? kInvalidMimeType : names;
  }
  int32_t count = 0;
  // What ran out of memory on the way is the result once the report is complete.
  status_t failure = fetchSchema(mimeString.String(), &count) == B_NO_MEMORY ? B_NO_MEMORY : B_OK;
  printf("MIME type has %ld attribute(s)\n", long(count));

  status_t next;
  while ((next = node.GetNextAttrName(name)) == B_OK) {
    sorv::ShownText shownName(name);
    if (strncmp(name, "BEOS:", 5) == 0) {
      printf("> Attr name: %s - ", shownName.c_str());
      printf("common type\n");
      continue;
    }
    attr_info info;
    status_t infoStatus = node.GetAttrInfo(name, &info);
    printf("> Attr name: %s - ", shownName.c_str());
    if (infoStatus != B_OK) {
      printf("%s\n", platform::strerror(infoStatus));
      continue;
    }
    // The loop runs on after a match, so the report shows each schema entry of this name. For a
    // string attribute declared first as int32 and then as string, it prints "almost mime type",
    // then "mime type", and declared ends true.
    bool declared = false;
    for (int32_t i = 0; i < count; ++i) {
      const char* declaredName = attrInfo.FindString("attr:name", i);
      if (declaredName == nullptr || strcmp(declaredName, name) != 0) {
        continue;
      }
      type_code declaredType = type_code(attrInfo.FindInt32("attr:type", i));
      printf("attr_info: %ld and mime info: %ld\n", long(int32_t(info.type)),
             long(int32_t(declaredType)));
      if (declaredType == info.type) {
        printf("mime type\n");
        declared = true;
      } else {
        printf("almost mime type\n");
      }
    }
    printf("%s a mime type - ", declared ? "is" : "not");
    printTypeWord(info.type);

    if (info.type != B_STRING_TYPE && info.type != B_INT32_TYPE && info.type != B_TIME_TYPE) {
      continue;
    }
    status_t read;
    const platform::AttrRow* row = readRow(node, name, &read);
    Attribute* record = nullptr;
    if (row != nullptr) {
      read = status_t(newRecord(name, *row, &record));
    }
    // Success is told by the record, not by read, which after newRecord holds a byte count such as
    // 5 rather than a status. Only a lack of memory is kept for the result; other read errors just
    // skip the value.
    if (record == nullptr) {
      if (read == B_NO_MEMORY) {
        failure = B_NO_MEMORY;
      }
      continue;
    }
    char* text = record->getString();
    printf("attribute data: '%s'\n", sorv::ShownText(text != nullptr ? text : "").c_str());
    free(text);
    // A schema entry without a public name shows the record's own name.
    const char* niceName = record->getName(attrInfo);
    printf("nice name: '%s'\n",
           sorv::ShownText(niceName != nullptr ? niceName : record->name).c_str());
    if (!declared) {
      printf("extra type\n");
    }
    // A list that takes the record owns it until releaseLists; a refused record is deleted here.
    if (!(declared ? mimeAttributes : extraAttributes)->AddItem(record)) {
      delete record;
      failure = B_NO_MEMORY;
    }
  }
  printf("\n");
  printf("file has %ld mime attributes\n", long(mimeAttributes->CountItems()));
  printf("file has %ld extra attributes\n", long(extraAttributes->CountItems()));
  node.Unset();
  // B_ENTRY_NOT_FOUND is the normal end of the names. Another status means that they broke off,
  // and it takes precedence over failure.
  if (next != B_ENTRY_NOT_FOUND) {
    return next;
  }
  return failure;
}
