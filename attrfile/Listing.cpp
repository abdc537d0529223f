#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/TableRow.h"
#include "platform/MimeType.h"
#include "platform/Node.h"
#include "platform/String.h"

namespace {

AttrOrigin prefixOrigin(const char* name, AttrOrigin origin) {
  if (strncmp(name, "BEOS:", 5) == 0) {
    return kBeOSAttribute;
  }
  if (strncmp(name, "_trk/", 5) == 0) {
    return kTrackerAttribute;
  }
  return origin;
}

// The declarations of a schema, as FindString and FindInt32 give them at each index, taken
// once for a whole listing rather than for each index of each attribute.
class Declarations {
 public:
  Declarations(const BMessage& schema, int32_t count)
      : fNames(schema.FindStrings("attr:name")),
        fTypes(schema.FindInt32s("attr:type")),
        fCount(count > 0 ? size_t(count) : 0) {}

  // Native when any entry declares both the name and the type code; an entry with the name and
  // another type never undoes a match.
  bool declare(const char* name, type_code type) const {
    size_t names = fNames != nullptr ? fNames->size() : 0;
    size_t types = fTypes != nullptr ? fTypes->size() : 0;
    size_t length = strlen(name);
    bool declared = false;
    for (size_t i = 0; i < fCount; ++i) {
      if (i < names && (*fNames)[i].size() == length &&
          memcmp((*fNames)[i].data(), name, length) == 0 &&
          type_code(i < types ? (*fTypes)[i] : 0) == type) {
        declared = true;
      }
    }
    return declared;
  }

  // The origin class: a prefix first, then a declaration with the same name and type.
  AttrOrigin originOf(const char* name, type_code type) const {
    return prefixOrigin(name, declare(name, type) ? kNativeAttribute : kForeignAttribute);
  }

 private:
  const std::vector<std::string>* fNames;
  const std::vector<int32_t>* fTypes;
  size_t fCount;
};

constexpr char kTableHeader[] =
    "  Type         Size                 Name                   Native \n"
    "----------  ---------   -------------------------------  ---------\n";

// The lines of one table, written in few large pieces, when the buffer for them is full and at
// flush: to standard output, or appended to a text. Appending may throw std::bad_alloc.
class TableOutput {
 public:
  explicit TableOutput(std::string* text) : fText(text) {}
  TableOutput(const TableOutput&) = delete;
  TableOutput& operator=(const TableOutput&) = delete;

  void add(const char* type, const char* size, const char* name, const char* origin) {
    if (fUsed + sorv::codec::kLongestRow > sizeof fBuffer) {
      flush();
    }
    fUsed += sorv::codec::formatRow(fBuffer + fUsed, type, size, name, origin);
  }

  void write(const char* bytes, size_t count) {
    // The header and the blank line that end a table join its rows, so that a table of few
    // rows goes out in one piece.
    if (fUsed + count <= sizeof fBuffer) {
      memcpy(fBuffer + fUsed, bytes, count);
      fUsed += count;
      return;
    }
    flush();
    put(bytes, count);
  }

  void flush() {
    put(fBuffer, fUsed);
    fUsed = 0;
  }

 private:
  void put(const char* bytes, size_t count) {
    if (count == 0) {
      return;
    }
    if (fText != nullptr) {
      fText->append(bytes, count);
    } else {
      fwrite(bytes, 1, count, stdout);
    }
  }

  std::string* fText;
  char fBuffer[2048];
  size_t fUsed = 0;
};

}  // namespace

namespace sorv {

const char* tableHeader() {
  return kTableHeader;
}

const char* originWord(AttrOrigin origin) {
  static const char* const kWords[] = {"BeOS", "native", "foreign", "Tracker"};
  return origin >= kBeOSAttribute && origin <= kTrackerAttribute ? kWords[size_t(origin)]
                                                                 : "foreign";
}

}  // namespace sorv

status_t AttrFile::fetchTypeSchema(BNode& node, int32_t* count) {
  BString mimeString;
  status_t typeStatus = node.ReadAttrString("BEOS:TYPE", &mimeString);
  if (mimeString.Length() == 0 || !BMimeType::IsValid(mimeString.String())) {
    mimeString = "unknown";
  }
  status_t schemaStatus = fetchSchema(mimeString.String(), count);
  return typeStatus == B_NO_MEMORY || schemaStatus == B_NO_MEMORY ? B_NO_MEMORY : B_OK;
}

int32_t AttrFile::CollectAttributes(std::vector<platform::AttrRow>* rows, bool values) {
  int32_t collected = collectRows(rows, values);
  if (collected != B_ENTRY_NOT_CONFIRMED) {
    return collected;
  }
  // Not the file that the directory's read told of: it is set up from its path and listed the
  // way every other entry is.
  confirm();
  return status == B_OK ? collectRows(rows, values) : status;
}

int32_t AttrFile::collectRows(std::vector<platform::AttrRow>* rows, bool values) {
  BNode node;
  node.SetTo(&entry);
  node.SetListValues(values);
  // The listing fills the rows that the vector holds already, so that their texts' room serves
  // again, and gives them back whole.
  node.lendRows(rows);
  char name[B_ATTR_NAME_LENGTH];
  // The names are all read by the first one asked for.
  status_t next = node.GetNextAttrName(name);
  int32_t count = 0;
  // A file that a directory's read told of is one of many that a walk lists: where it has no
  // attributes, or they could not be listed, no schema can make any of them native.
  if (next == B_OK || !fFromDirectory) {
    if (status_t status = fetchTypeSchema(node, &count); status != B_OK) {
      rows->clear();
      return status;
    }
  }
  Declarations declarations(attrInfo, count);
  status_t listed = node.takeRows(rows);
  node.Unset();
  if (listed != B_OK) {
    rows->clear();
    return listed;
  }
  for (platform::AttrRow& row : *rows) {
    row.origin = row.status == B_OK ? declarations.originOf(row.name.c_str(), row.info.type)
                                    : prefixOrigin(row.name.c_str(), kForeignAttribute);
  }
  return B_OK;
}

int32_t AttrFile::PrintAttributes() {
  return listTable(nullptr);
}

int32_t AttrFile::FormatAttributes(std::string* table) {
  table->clear();
  try {
    return listTable(table);
  } catch (const std::bad_alloc&) {
    // The table is never left half made: it is the header alone, as for any other failure,
    // written into the room that held more before.
    table->clear();
    if (table->capacity() >= sizeof kTableHeader) {
      table->append(kTableHeader).push_back('\n');
    }
    return B_NO_MEMORY;
  }
}

int32_t AttrFile::listTable(std::string* text) {
  confirm();
  BNode node;
  node.SetTo(&entry);
  if (!knowsAttr) {
    return kNoAttributeSupport;
  }

  int32_t count = 0;
  status_t schemaStatus = fetchTypeSchema(node, &count);

  // The names are all read by the first one asked for, so a failure to read them shows here,
  // before any row: the table then stays empty and the failure is the result, never a table
  // that looks complete. So does a schema that could not be read for want of memory, which
  // would make every declared attribute look foreign.
  char name[B_ATTR_NAME_LENGTH];
  status_t next = node.GetNextAttrName(name);
  if (next == B_OK && schemaStatus != B_OK) {
    next = schemaStatus;
  }
  TableOutput rows(text);
  rows.write(kTableHeader, sizeof kTableHeader - 1);
  Declarations declarations(attrInfo, count);
  for (; next == B_OK; next = node.GetNextAttrName(name)) {
    // The row that gave the name holds its type and size, as GetAttrInfo would find them there.
    const platform::AttrRow* row = node.CurrentAttr();
    if (row->status != B_OK) {
      // Still there but its type and size cannot be found: the row says so rather than leave
      // the attribute out.
      rows.add("unknown", "unknown", sorv::ShownText(name).c_str(),
               sorv::originWord(prefixOrigin(name, kForeignAttribute)));
      continue;
    }
    const attr_info& info = row->info;
    AttrOrigin origin = declarations.originOf(name, info.type);
    // The text that getType gives, without a heap copy for every row of every file.
    char typeName[sorv::kTypeTextSize];
    sorv::typeText(info.type, typeName);
    char size[sorv::codec::kSizeTextSize];
    sorv::codec::sizeText(info.size, size);
    rows.add(typeName, size, sorv::ShownText(name).c_str(), sorv::originWord(origin));
  }
  rows.write("\n", 1);
  rows.flush();
  node.Unset();
  return next == B_ENTRY_NOT_FOUND ? B_OK : next;
}
