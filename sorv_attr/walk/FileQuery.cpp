// Rows of `find` are `list -l`'s without the origin, which only a file type's schema tells and
// which is not worth reading a schema for: PATH, NAME, "TYPE_NAME (CODE)", SIZE and VALUE joined
// by tabs, or JSON objects with "path", "name", "type", "type_name", "size", "value" and
// "bytes" (and "path_bytes" and "name_bytes" where those are no UTF-8). A file that matches and has
// none of the attributes is a row of its path alone.

#include "sorv_attr/walk/FileQuery.h"

#include <charconv>
#include <new>
#include <string_view>

#include "attribute/ShownText.h"
#include "attribute/TypeNames.h"
#include "codec/AttrNames.h"
#include "codec/Encoding.h"
#include "codec/Json.h"
#include "codec/TypeCode.h"
#include "codec/TypedJson.h"
#include "codec/ValueText.h"
#include "sorv_attr/walk/CommandWalk.h"

namespace sorv::attrtool {

namespace {

void appendShown(std::string* out, const std::string& text, bool forTerminal) {
  if (forTerminal) {
    out->append(sorv::ShownText(text.c_str()).c_str());
  } else {
    out->append(text);
  }
}

void appendNumber(std::string* out, uint64_t number) {
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
  out->append(text, end.ptr);
}

void appendRow(std::string* out, const std::string& path, std::string_view name, type_code type,
               std::string_view value, const FindFormat& format) {
  char typeName[sorv::kTypeTextSize];
  sorv::typeText(type, typeName);
  if (format.json) {
    out->push_back('{');
    codec::appendJsonTextField(out, "path", path);
    out->push_back(',');
    codec::appendJsonTextField(out, "name", name);
    out->append(",\"type\":");
    codec::appendJsonString(out, codec::typeCodeText(type));
    out->append(",\"type_name\":");
    codec::appendJsonString(out, typeName);
    out->append(",\"size\":");
    appendNumber(out, value.size());
    out->append(",\"value\":");
    codec::appendJsonValue(out, type, value);
    out->append(",\"bytes\":\"");
    codec::appendBase64(out, value);
    out->append("\"}");
  } else {
    appendShown(out, path, format.forTerminal);
    out->push_back('\t');
    appendShown(out, std::string(name), format.forTerminal);
    out->push_back('\t');
    out->append(typeName);
    out->append(" (");
    out->append(codec::typeCodeText(type));
    out->append(")\t");
    appendNumber(out, value.size());
    out->push_back('\t');
    codec::appendValueText(out, type, value);
  }
  out->push_back(format.end);
}

void appendPathRow(std::string* out, const std::string& path, const FindFormat& format) {
  if (format.json) {
    out->push_back('{');
    codec::appendJsonTextField(out, "path", path);
    out->push_back('}');
  } else {
    appendShown(out, path, format.forTerminal);
  }
  out->push_back(format.end);
}

}  // namespace

FindVisitor::FindVisitor(const WalkOptions& options, const query::Plan& plan,
                         const FindFormat& format)
    : CommandSink(options.progress), walk::QueryVisitor(options, *this, plan), fFormat(format) {}

void FindVisitor::writeOut(std::string_view bytes) {
  if (fFormat.output == FindFormat::Output::kCount ||
      fFormat.output == FindFormat::Output::kQuiet) {
    // A byte for each file that matched.
    fPrinted += bytes.size();
    return;
  }
  walk::TreeVisitor::writeOut(bytes);
}

void FindVisitor::matched(const walk::FileAt& file, walk::QueryScratch& scratch,
                          walk::ListedFile* result) {
  switch (fFormat.output) {
    case FindFormat::Output::kPaths:
      appendShown(result->out, file.shown, fFormat.forTerminal);
      result->out->push_back(fFormat.end);
      return;
    case FindFormat::Output::kCount:
      result->out->push_back('\n');
      return;
    case FindFormat::Output::kQuiet:
      result->out->push_back('\n');
      result->endsWalk = true;
      return;
    case FindFormat::Output::kRows:
      break;
  }
  size_t rowsBefore = result->out->size();
  scratch.evaluator.readAttributes(&scratch.read);
  if (fFormat.printNames.empty()) {
    for (const query::ReadAttribute& attr : scratch.read) {
      appendRow(result->out, file.shown, attr.name, attr.type, attr.value, fFormat);
    }
  } else {
    // Each name that the query read is taken from what it read; the others are read now.
    for (size_t i = 0; i < fFormat.printNames.size(); ++i) {
      walk::MatchedValue value;
      if (valueOf(file, scratch, fFormat.printKernelNames[i], fFormat.printNames[i], result,
                  &value)) {
        appendRow(result->out, file.shown, value.name, value.type, value.value, fFormat);
      }
    }
  }
  if (result->out->size() == rowsBefore) {
    appendPathRow(result->out, file.shown, fFormat);
  }
}

}  // namespace sorv::attrtool
