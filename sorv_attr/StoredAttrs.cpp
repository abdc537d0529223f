#include "sorv_attr/StoredAttrs.h"

#include "codec/AttrNames.h"

namespace sorv::attrtool {

std::vector<StoredAttr> storedAttrs(const std::vector<sorv::AttrRow>& rows,
                                    const NamePattern& kept) {
  std::vector<StoredAttr> stored;
  stored.reserve(rows.size());
  for (const sorv::AttrRow& row : rows) {
    bool typed = false;
    std::string kernelName = codec::kernelNameFor(row.name, &typed);
    // The value of a name left out is not copied.
    if (!kept.matches(kernelName)) {
      continue;
    }
    StoredAttr& attr = stored.emplace_back();
    attr.kernelName = std::move(kernelName);
    attr.row = &row;
    attr.status = row.status != B_OK ? row.status : row.hasValue ? B_OK : B_IO_ERROR;
    if (attr.status == B_OK) {
      attr.bytes = typed ? codec::encodeTyped(row.info.type, row.value) : row.value;
    }
  }
  return stored;
}

}  // namespace sorv::attrtool
