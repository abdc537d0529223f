/*
 * Ties one file's entry to the facts of the volume that holds it, and supplies the schema, row and
 * record helpers that the listing and the scan build on. A path goes through setUp, which sets the
 * entry, settles status and probes the volume only when status is B_OK. An entry found by a
 * directory's read skips this until confirm sends it the same way. The flags and volumeName refer
 * into fVolume, so resetting fVolume must reset volumeName too.
 */
#include "attrfile/AttrFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "attribute/Attribute.h"
#include "platform/MimeType.h"
#include "platform/Node.h"

AttrFile::AttrFile(const char* path) : AttrFile(path, false) {}

AttrFile::AttrFile(const char* path, bool quiet) : AttrFile(path, quiet, false) {}

AttrFile::AttrFile(const char* path, bool quiet, bool follow) : fQuiet(quiet) {
  setUp(path, follow);
}

AttrFile::AttrFile(const char* path, const platform::EntryInfo& found,
                   const platform::VolumeInfo& volume)
    : fQuiet(true), fFromDirectory(true) {
  status = entry.SetFound(path, found);
  if (status != B_OK) {
    return;
  }
  try {
    fVolume = volume;
  } catch (const std::bad_alloc&) {
    // The copy may throw partway, so fVolume is wiped and no flag or name of a half-made copy
    // remains.
    forgetVolume();
    status = B_NO_MEMORY;
    return;
  }
  volumeName = fVolume.name.data();
}

void AttrFile::forgetVolume() {
  fVolume = platform::VolumeInfo();
  volumeName = nullptr;
}

void AttrFile::setUp(const char* path, bool follow) {
  fFromDirectory = false;
  fSetupMessage = nullptr;
  status = B_NO_INIT;
  forgetVolume();
  entry.SetTo(path, follow);
  entry_ref ref;
  status_t refStatus = entry.GetRef(&ref);
  status = entry.InitCheck();
  // GetRef can run out of memory although the entry itself is set; the probe must not go on with
  // that ref's device.
  if (status == B_OK && refStatus == B_NO_MEMORY) {
    status = B_NO_MEMORY;
  }
  // Memory that ran out says nothing about the file, nor does a program that installed no
  // storage, so neither gets a message of the file's own.
  if (status != B_OK && status != B_NO_MEMORY && status != B_NO_STORAGE) {
    if (entry.Exists()) {
      setupMessage("There was a problem reading the file\n");
    } else {
      status = kFileNotFound;
    }
    return;
  }
  if (status == B_OK) {
    CollectVolumeInformation(ref.device);
  }
}

int32_t AttrFile::SetupReason() const {
  status_t found = entry.InitCheck();
  return status == kFileNotFound && found < 0 && found != B_ENTRY_NOT_FOUND ? found : status;
}

void AttrFile::confirm() {
  if (!fFromDirectory) {
    return;
  }
  // The path is copied out first because setUp resets the entry that holds it.
  std::string path;
  try {
    path = entry.Path();
  } catch (const std::bad_alloc&) {
    // With the flag cleared, later calls do not try again; with knowsAttr cleared, the table and
    // the scan stop at kNoAttributeSupport.
    fFromDirectory = false;
    status = B_NO_MEMORY;
    entry.Unset();
    knowsAttr = false;
    return;
  }
  setUp(path.c_str(), false);
}

AttrFile::AttrFile(entry_ref ref) {
  entry.SetTo(&ref, false);
  status = entry.InitCheck();
  if (status == B_OK) {
    CollectVolumeInformation(ref.device);
  }
}

void AttrFile::setupMessage(const char* line) {
  fSetupMessage = line;
  if (!fQuiet) {
    fputs(line, stdout);
  }
}

AttrFile::~AttrFile() {
  releaseLists();
}

void AttrFile::CollectVolumeInformation(int32_t device) {
  volume.SetTo(device);
  status = volume.InitCheck();
  if (status != B_OK) {
    if (status != B_NO_MEMORY) {
      setupMessage("Problem finding where drive is\n");
    }
    return;
  }
  knowsAttr = volume.KnowsAttr();
  isReadOnly = volume.IsReadOnly();
  knowsQuery = volume.KnowsQuery();
  knowsMime = volume.KnowsMime();
  char name[B_FILE_NAME_LENGTH];
  name[0] = '\0';
  volume.GetName(name);
  try {
    fVolume.name = name;
    volumeName = fVolume.name.data();
  } catch (const std::bad_alloc&) {
    volumeName = nullptr;
    status = B_NO_MEMORY;
  }
  volume.Unset();
}

status_t AttrFile::fetchSchema(const char* type, int32_t* count) {
  BMimeType mime;
  mime.SetTo(type);
  status_t status = mime.GetAttrInfo(&attrInfo);
  *count = 0;
  type_code fieldType;
  attrInfo.GetInfo("attr:name", &fieldType, count);
  return status;
}

const platform::AttrRow* AttrFile::readRow(BNode& node, const char* name, status_t* status) {
  const platform::AttrRow* row = node.readRow(name, status);
  // newRecord converts the size to size_t and adds 1, so a negative one must stop here. A size of
  // 2147483648, one over INT32_MAX, gives B_BAD_VALUE.
  if (row != nullptr && (row->info.size < 0 || row->info.size > INT32_MAX)) {
    *status = B_BAD_VALUE;
    return nullptr;
  }
  return row;
}

int64_t AttrFile::newRecord(const char* name, const platform::AttrRow& row, Attribute** record) {
  // A value of 5 bytes gets a block of 6 whose last byte stays zero, and an empty value still gets
  // a block of 1.
  void* bytes = calloc(size_t(row.info.size) + 1, 1);
  if (bytes == nullptr) {
    return B_NO_MEMORY;
  }
  int64_t count = platform::copyValue(row.value, 0, bytes, size_t(row.info.size));
  Attribute* made = new (std::nothrow) Attribute(name, row.info.type, row.info.size, bytes);
  if (made == nullptr || made->name == nullptr) {
    // Once an Attribute exists the block is left to it, so only a failed new frees it here.
    if (made == nullptr) {
      free(bytes);
    }
    delete made;
    return B_NO_MEMORY;
  }
  *record = made;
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
  // Null pointers let the next scan or the destructor call this again without deleting twice.
  mimeAttributes = nullptr;
  extraAttributes = nullptr;
}
