// Text lines are PATH, NAME, "TYPE_NAME (CODE)", SIZE and ORIGIN, with -l the value, joined by
// tabs; on a terminal the path and the name show control bytes as '?'. JSON lines always escape
// them.

#include "sorv_attr/walk/FileListing.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "attrfile/AttrFile.h"
#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/Encoding.h"
#include "codec/Json.h"
#include "codec/TypeCode.h"
#include "codec/TypedJson.h"
#include "codec/ValueText.h"
#include "platform/Directory.h"
#include "sorv/errors.h"
#include "sorv_attr/Messages.h"
#include "sorv_attr/walk/CommandWalk.h"

namespace sorv::attrtool {
namespace {

void appendTypeName(std::string* out, type_code type) {
  char name[sorv::kTypeTextSize];
  sorv::typeText(type, name);
  out->append(name);
}

void appendSize(std::string* out, int64_t size) {
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, size);
  out->append(text, end.ptr);
}

// A path or a name as the text lines show it.
void appendShown(std::string* out, const std::string& text) {
  if (sorv::outputIsTerminal()) {
    out->append(sorv::ShownText(text.c_str()).c_str());
  } else {
    out->append(text);
  }
}

// What the text lines of one thread share: the shown path of the file being listed with its tab,
// and the type column of each type met, "TYPE_NAME (CODE)" and a tab, made once.
struct LineParts {
  std::string path;
  std::vector<std::pair<type_code, std::string>> types;

  const std::string& typeColumn(type_code type) {
    for (const auto& [known, text] : types) {
      if (known == type) {
        return text;
      }
    }
    // A walk meets few types; a file system of many keeps the first ones.
    if (types.size() == kKeptTypes) {
      types.pop_back();
    }
    std::string& text = types.emplace_back(type, std::string()).second;
    appendTypeName(&text, type);
    text.append(" (");
    text.append(codec::typeCodeText(type));
    text.append(")\t");
    return text;
  }

  static constexpr size_t kKeptTypes = 32;
};

struct ListScratch final : RowsScratch {
  LineParts parts;
};

}  // namespace

void reserveLines(std::string* out, const std::string& shown,
                  const std::vector<platform::AttrRow>& rows, bool values) {
  size_t room = 0;
  for (const platform::AttrRow& row : rows) {
    room += shown.size() + row.name.size() + 64;
    if (values && row.hasValue) {
      room += codec::valueTextSizeHint(row.info.type, row.value.size());
    }
  }
  if (out->capacity() - out->size() < room) {
    out->reserve(std::max(out->size() + room, out->capacity() + out->capacity() / 2));
  }
}

namespace {

void appendTextLine(std::string* out, LineParts* parts, const platform::AttrRow& row,
                    const ListFormat& format) {
  out->append(parts->path);
  appendShown(out, row.name);
  out->push_back('\t');
  if (row.status != B_OK) {
    out->append("unknown\tunknown\t");
    out->append(sorv::originWord(row.origin));
    if (format.values) {
      out->push_back('\t');
    }
    out->push_back(format.end);
    return;
  }
  out->append(parts->typeColumn(row.info.type));
  appendSize(out, row.info.size);
  out->push_back('\t');
  out->append(sorv::originWord(row.origin));
  if (format.values) {
    out->push_back('\t');
    if (row.hasValue) {
      codec::appendValueText(out, row.info.type, row.value);
    }
  }
  out->push_back(format.end);
}

void appendJsonLine(std::string* out, const std::string& path, const platform::AttrRow& row,
                    const ListFormat& format) {
  out->push_back('{');
  codec::appendJsonTextField(out, "path", path);
  out->push_back(',');
  codec::appendJsonTextField(out, "name", row.name);
  if (row.status != B_OK) {
    out->append(",\"type\":null,\"type_name\":null,\"size\":null");
  } else {
    out->append(",\"type\":");
    codec::appendJsonString(out, codec::typeCodeText(row.info.type));
    out->append(",\"type_name\":");
    std::string name;
    appendTypeName(&name, row.info.type);
    codec::appendJsonString(out, name);
    out->append(",\"size\":");
    appendSize(out, row.info.size);
  }
  out->append(",\"origin\":\"");
  out->append(sorv::originWord(row.origin));
  out->push_back('"');
  if (format.values && row.status == B_OK && row.hasValue) {
    // The value by its type for scripts, and the stored bytes for a restore that is exact.
    out->append(",\"value\":");
    codec::appendJsonValue(out, row.info.type, row.value);
    out->append(",\"bytes\":\"");
    codec::appendBase64(out, row.value);
    out->push_back('"');
  }
  out->push_back('}');
  out->push_back(format.end);
}

}  // namespace

bool readFile(const walk::FileAt& at, bool values, std::vector<platform::AttrRow>* rows,
              walk::ListedFile* result) {
  std::optional<AttrFile> made;
  if (at.found != nullptr) {
    made.emplace(at.local.c_str(), *at.found, *at.volume);
  } else {
    made.emplace(at.local.c_str(), true);
  }
  AttrFile& file = *made;
  // Whatever the kernel lists, also on a file system without user attributes, where that is
  // few names or none: only a call that fails is an error.
  int32_t collected = file.status == B_OK ? file.CollectAttributes(rows, values) : file.status;
  // A file that its directory's read told of is set up anew by the listing when it is not the
  // one told of, which may fail as the setup from a path does.
  if (file.status != B_OK) {
    appendPathError(result->errors, at.shown, sorv::status_text(file.SetupReason()));
    result->failed = true;
    return false;
  }
  // The entry is set up, so what was found of it is whole.
  const platform::EntryInfo& found = file.EntryInformation();
  result->volume = found.volume;
  result->type = found.identity.type;
  if (platform::isDirectoryType(result->type)) {
    result->found = found;
    result->volumeInfo = file.VolumeInformation();
  }
  if (collected != B_OK) {
    appendPathError(result->errors, at.shown, sorv::status_text(collected));
    result->failed = true;
    return false;
  }
  return true;
}

ListVisitor::ListVisitor(const WalkOptions& options, const ListFormat& format)
    : CommandSink(options.progress), walk::TreeVisitor(options, *this), fFormat(format) {}

std::unique_ptr<engine::Scratch> ListVisitor::makeScratch() {
  return std::make_unique<ListScratch>();
}

void ListVisitor::visitFile(const walk::FileAt& file, walk::WalkScratch& scratch,
                            walk::ListedFile* result) {
  std::vector<platform::AttrRow>& rows = static_cast<RowsScratch&>(scratch).rows;
  if (!readFile(file, fFormat.values, &rows, result)) {
    return;
  }
  reserveLines(result->out, file.shown, rows, fFormat.values);
  LineParts* parts = nullptr;
  if (!fFormat.json && !rows.empty()) {
    parts = &static_cast<ListScratch&>(scratch).parts;
    parts->path.clear();
    appendShown(&parts->path, file.shown);
    parts->path.push_back('\t');
  }
  for (const platform::AttrRow& row : rows) {
    if (fFormat.json) {
      appendJsonLine(result->out, file.shown, row, fFormat);
    } else {
      appendTextLine(result->out, parts, row, fFormat);
    }
    if (row.status != B_OK) {
      appendAttrError(result->errors, file.shown, row.name, sorv::status_text(row.status));
      result->failed = true;
    }
  }
  result->attributes = rows.size();
}

}  // namespace sorv::attrtool
