#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small text helpers that the machine's storage shares.
namespace platform::text {

/// The pieces of a text between separators, empty pieces included.
std::vector<std::string_view> split(std::string_view text, char separator);

/// The folder part of a path by its text alone: "." for a bare name, "/" for the root.
std::string dirnameOf(const std::string& path);

/// Reads from the descriptor to its end into the text, or fails past the limit; the buffer is
/// on the heap, so that a small stack suffices.
bool readAll(int fd, size_t limit, std::string* text);

}  // namespace platform::text
