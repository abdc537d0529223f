#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small helpers for texts and paths by their text alone.
namespace sorv::codec {

/// The pieces of a text between separators, empty pieces included.
std::vector<std::string_view> split(std::string_view text, char separator);

/// Whether the text begins with the prefix.
bool startsWith(std::string_view text, std::string_view prefix);

/// The directory part of a path by its text alone: "." for a bare name, "/" for the root.
std::string dirnameOf(const std::string& path);

}  // namespace sorv::codec
