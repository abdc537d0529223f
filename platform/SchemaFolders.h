#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/Message.h"

// The MIME database of a Linux machine: one schema file per type, "sorv_listattr/mime/TYPE"
// with the type in lower case, under $XDG_DATA_HOME (default ~/.local/share) and then under
// each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share); the first file found is
// the type's schema.
namespace platform {

class SchemaFolders {
 public:
  /// The schema of a type that BMimeType::IsValid accepts, empty when the database declares
  /// none; B_NO_MEMORY when it could not be read whole. Each type's file is read once; the
  /// schema stays valid while this object lives.
  status_t schemaFor(const char* type, const BMessage** schema);
  /// The schema of a type when it was read before; changes nothing, so that readers may share
  /// the object.
  bool find(const char* type, const BMessage** schema) const;

 private:
  static std::vector<std::string> dataFolders();
  /// The type in lower case, as the files are named.
  static std::string keyOf(const char* type);
  status_t load(const std::string& type, BMessage* schema) const;

  bool fFoldersKnown = false;
  std::vector<std::string> fFolders;
  std::map<std::string, BMessage> fSchemas;
};

}  // namespace platform
