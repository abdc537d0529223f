#include "sorv_attr/StoredAttrs.h"

#include "codec/AttrNames.h"

namespace sorv::attrtool {

std::vector<StoredAttr> storedAttrs(const std::vector<platform::AttrRow>& rows,
                                    const NamePattern& kept) {
  std::vector<StoredAttr> stored;
  stored.reserve(rows.size());
  for (const platform::AttrRow& row : rows) {
    // The value of a name left out is not copied.
    if (!kept.matches(row.kernelName)) {
      continue;
    }
    StoredAttr& attr = stored.emplace_back();
    attr.row = &row;
    attr.status = row.status != B_OK ? row.status : row.hasValue ? B_OK : B_IO_ERROR;
    if (attr.status == B_OK) {
      // A name without a namespace is a typed attribute's, stored after its type code.
      attr.bytes =
          codec::hasNamespace(row.name) ? row.value : codec::encodeTyped(row.info.type, row.value);
    }
  }
  return stored;
}

}  // namespace sorv::attrtool
