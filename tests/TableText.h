#pragma once

#include <string>

inline const std::string kTableHeader =
    "  Type         Size                 Name                   Native \n"
    "----------  ---------   -------------------------------  ---------\n";

inline std::string rightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

/// One row of the attribute table, for names of at most 31 bytes and type names of at most 10.
inline std::string tableRow(const std::string& type, const std::string& size,
                            const std::string& name, const std::string& origin) {
  return rightAligned(type, 10) + "  " + rightAligned(size, 9) + "   " + rightAligned(name, 31) +
         "  " + rightAligned(origin, 9) + "\n";
}
