#include "attrfile/AttrFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "attribute/Attribute.h"
#include "platform/MimeType.h"

AttrFile::AttrFile(const char* path) {
  entry.SetTo(path, false);
  entry_ref ref;
  entry.GetRef(&ref);
  status = entry.InitCheck();
  if (status != B_OK) {
    if (entry.Exists()) {
      printf("There was a problem reading the file\n");
    } else {
      status = kFileNotFound;
    }
    return;
  }
  CollectVolumeInformation(ref.device);
}

AttrFile::AttrFile(entry_ref ref) {
  entry.SetTo(&ref, false);
  status = entry.InitCheck();
  if (status == B_OK) {
    CollectVolumeInformation(ref.device);
  }
}

AttrFile::~AttrFile() {
  releaseLists();
  free(volumeName);
}

void AttrFile::CollectVolumeInformation(int32_t device) {
  volume.SetTo(device);
  status = volume.InitCheck();
  if (status != B_OK) {
    printf("Problem finding where drive is\n");
    return;
  }
  knowsAttr = volume.KnowsAttr();
  isReadOnly = volume.IsReadOnly();
  knowsQuery = volume.KnowsQuery();
  knowsMime = volume.KnowsMime();
  char name[B_FILE_NAME_LENGTH];
  name[0] = '\0';
  volume.GetName(name);
  free(volumeName);
  volumeName = strdup(name);
  volume.Unset();
}

int32_t AttrFile::fetchSchema(const char* type) {
  BMimeType mime;
  mime.SetTo(type);
  mime.GetAttrInfo(&attrInfo);
  int32_t count = 0;
  type_code fieldType;
  attrInfo.GetInfo("attr:name", &fieldType, &count);
  return count;
}

void AttrFile::releaseLists() {
  for (BList* list : {mimeAttributes, extraAttributes}) {
    if (list == nullptr) {
      continue;
    }
    for (int32_t i = 0; i < list->CountItems(); ++i) {
      delete static_cast<Attribute*>(list->ItemAt(i));
    }
    delete list;
  }
  mimeAttributes = nullptr;
  extraAttributes = nullptr;
}
