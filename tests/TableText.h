#pragma once

#include <string>

inline const std::string kTableHeader =
    "  Type         Size                 Name                   Native \n"
    "----------  ---------   -------------------------------  ---------\n";

inline std::string rightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

/// One row of the attribute table; the type name is cut to 10 bytes and the name to 31.
inline std::string tableRow(const std::string& type, const std::string& size,
                            const std::string& name, const std::string& origin) {
  return rightAligned(type.substr(0, 10), 10) + "  " + rightAligned(size, 9) + "   " +
         rightAligned(name.substr(0, 31), 31) + "  " + rightAligned(origin, 9) + "\n";
}
