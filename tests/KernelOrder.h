#pragma once

// The order in which the kernel lists a file's extended attributes, which is the order of every
// listing: tests build their expected output in it.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

/// The kernel names of the file's extended attributes, in the kernel's order.
inline std::vector<std::string> kernelNames(const std::string& path) {
  std::vector<char> list(65536);
  ssize_t size = llistxattr(path.c_str(), list.data(), list.size());
  EXPECT_GE(size, 0) << path;
  std::vector<std::string> names;
  for (ssize_t i = 0; i < size; i += ssize_t(strlen(&list[i])) + 1) {
    names.emplace_back(&list[i]);
  }
  return names;
}

/// The pieces given by kernel name, joined in the kernel's order; every piece must be used, and
/// with every set, every name must have one.
inline std::string inKernelOrder(const std::string& path,
                                 const std::map<std::string, std::string>& pieces,
                                 bool every = false) {
  std::string text;
  size_t found = 0;
  for (const std::string& name : kernelNames(path)) {
    auto piece = pieces.find(name);
    if (piece != pieces.end()) {
      text += piece->second;
      ++found;
    } else {
      EXPECT_FALSE(every) << "no piece for " << name;
    }
  }
  EXPECT_EQ(found, pieces.size());
  return text;
}
