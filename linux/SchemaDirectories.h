#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Message.h"

// The MIME database of a Linux machine: one schema file per type, "sorv_listattr/mime/TYPE"
// with the type in lower case, under $XDG_DATA_HOME (default ~/.local/share) and then under
// each directory of $XDG_DATA_DIRS (default /usr/local/share:/usr/share); the first file found
// is the type's schema.
namespace linuxos {

/// Adds the declarations of a schema file's text to the message, in line order, as the parallel
/// fields "attr:name", "attr:type" and "attr:public_name"; B_NO_MEMORY when the message could
/// not take every one.
status_t parseSchemaInto(std::string_view text, BMessage* schema);

class SchemaDirectories {
 public:
  /// The schema of a type that BMimeType::IsValid accepts, empty when the database declares
  /// none; B_NO_MEMORY when it could not be read whole. Each type's file is read once; the
  /// schema stays valid while this object lives.
  status_t schemaFor(const char* type, const BMessage** schema);
  /// The schema of a type when it was read before; changes nothing, so that readers may share
  /// the object.
  bool find(const char* type, const BMessage** schema) const;

 private:
  static std::vector<std::string> dataDirectories();
  /// The type in lower case, as the files are named.
  static std::string keyOf(const char* type);
  status_t load(const std::string& type, BMessage* schema) const;

  bool fDirectoriesKnown = false;
  std::vector<std::string> fDirectories;
  std::map<std::string, BMessage> fSchemas;
};

}  // namespace linuxos
