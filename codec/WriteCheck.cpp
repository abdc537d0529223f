/*
 * Turns a shown attribute name and a value's text into the kernel name and bytes to store, or into
 * a refusal with a sentence for the reader. prepareWrite runs both halves in order: checkWriteName
 * fills in the name and its form, then parseWrittenValue the bytes. A refusal can leave the Write
 * partly filled, so its contents count only after kNone.
 */
#include "codec/WriteCheck.h"

#include "codec/AttrNames.h"
#include "codec/Text.h"
#include "codec/TypeCode.h"
#include "codec/ValueParse.h"
#include "codec/ValueTypes.h"

namespace sorv::codec {
namespace {

std::string quoted(std::string_view name) {
  return "'" + std::string(name) + "'";
}

// Whether the text gives a value's bytes written out: in hexadecimal or base64, or as the quoted
// text that a printable value is shown in.
bool isWrittenOut(std::string_view text) {
  // The size test comes first: front and back need a character, and a lone quote must not count as
  // both ends.
  bool quotedText = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  return startsWith(text, "0x") || startsWith(text, "0X") || startsWith(text, "0s") ||
         startsWith(text, "0S") || quotedText;
}

}  // namespace

WriteRefusal checkWriteName(std::string_view name, type_code type, Write* write,
                            std::string* problem) {
  write->kernelName = kernelNameFor(name, &write->typed);
  // The kernel takes names up to a NUL byte, so one with a NUL in it would stand for another.
  if (write->kernelName.empty() || name.find('\0') != std::string_view::npos) {
    *problem = quoted(name) + " is no attribute name";
    return WriteRefusal::kNoName;
  }
  if (!write->typed && type != B_RAW_TYPE) {
    *problem =
        quoted(name) + " has a namespace, so it is a kernel attribute and takes only the type RAWT";
    return WriteRefusal::kTypeOfKernelName;
  }
  // The limit covers the whole kernel name, so the sentence for a typed name takes the prefix off
  // the allowance.
  if (write->kernelName.size() > kMaxNameLength) {
    *problem = write->typed ? "NAME is too long: a typed name takes at most " +
                                  std::to_string(kMaxNameLength - kTypedPrefix.size()) + " bytes"
                            : "NAME is too long: a kernel name takes at most " +
                                  std::to_string(kMaxNameLength) + " bytes";
    return WriteRefusal::kNameTooLong;
  }
  return WriteRefusal::kNone;
}

WriteRefusal parseWrittenValue(type_code type, std::string_view text, TextReading reading,
                               std::string* bytes, std::string* problem,
                               std::string_view moreWays) {
  // The text 42 for a LONG is stored here as two characters, not as a number; string types still
  // go through parseValue.
  if (reading == TextReading::kAsText && !isStringType(type)) {
    bytes->assign(text);
    return WriteRefusal::kNone;
  }
  std::string typeText = typeCodeText(type);
  // Only the outer shape is tested: 0xZZ passes on to parseValue, while a bare 42 is refused here.
  if (reading == TextReading::kBytesOnly && !isWrittenOut(text)) {
    *problem = "invalid " + typeText + " value " + quoted(text) + ": " + typeText +
               " has no text form: give 0x and hex digits, 0s and base64" +
               (moreWays.empty() ? std::string(" or \"quoted text\"")
                                 : ", \"quoted text\", " + std::string(moreWays));
    return WriteRefusal::kNoTextForm;
  }
  std::string why;
  if (!parseValue(type, text, bytes, &why)) {
    *problem = "invalid " + typeText + " value " + quoted(text) + ": " + why;
    return WriteRefusal::kBadValue;
  }
  return WriteRefusal::kNone;
}

WriteRefusal prepareWrite(std::string_view name, type_code type, std::string_view text,
                          TextReading reading, Write* write, std::string* problem) {
  if (WriteRefusal refusal = checkWriteName(name, type, write, problem);
      refusal != WriteRefusal::kNone) {
    return refusal;
  }
  // moreWays stays empty, so a kNoTextForm sentence ends with the quoted text.
  return parseWrittenValue(type, text, reading, &write->bytes, problem);
}

}  // namespace sorv::codec
