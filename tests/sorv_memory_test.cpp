// sorv/attributes.h when memory runs out: every call gives the error of no memory, or its result
// where it found a way around, and never throws, ends the process or leaves a rename half done.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>

#include "sorv/attributes.h"
#include "tests/SorvFixture.h"

namespace {

// The allocation that fails, counted from when the test arms it; -1 when none does.
long gFailAt = -1;
long gAllocations = 0;

}  // namespace

// The replacements pair malloc with free, which GCC cannot see through the replaced operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  if (gFailAt >= 0 && gAllocations++ == gFailAt) {
    throw std::bad_alloc();
  }
  if (void* memory = malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* memory) noexcept {
  free(memory);
}
void operator delete[](void* memory) noexcept {
  free(memory);
}
void operator delete(void* memory, size_t) noexcept {
  free(memory);
}
void operator delete[](void* memory, size_t) noexcept {
  free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  free(memory);
}

namespace {

class SorvMemoryTest : public SorvTest {};

TEST_F(SorvMemoryTest, EachCallGivesNoMemoryWhereverAnAllocationFails) {
  // A name long enough that its strings live on the heap.
  const std::string name = "AnAttributeNameLongEnoughForTheHeap";
  const std::string other = "AnotherAttributeNameLongEnoughForTheHeap";
  struct Call {
    const char* what;
    std::function<std::error_code()> run;
  } calls[] = {
      {"open", [&] { return sorv::file::open(path).error(); }},
      {"list",
       [&] {
         sorv::result<std::vector<sorv::attribute>> listed = sorv::list(path, sorv::values::read);
         gFailAt = -1;  // what follows may allocate
         // A listing that found a way around a failed allocation is still whole.
         if (listed) {
           EXPECT_EQ(listed->size(), 1u);
           EXPECT_EQ(listed->at(0).name, name);
           EXPECT_TRUE(listed->at(0).value.has_value());
           EXPECT_EQ(listed->at(0).value.value_or(sorv::value()).as_text(), "first text");
         }
         return listed.error();
       }},
      {"get", [&] { return sorv::get(path, name).error(); }},
      {"set text", [&] { return sorv::set(path, name, B_STRING_TYPE, "some text"); }},
      {"set value",
       [&] { return sorv::set(path, name, sorv::value(B_STRING_TYPE, "another text")); }},
      {"rename", [&] { return sorv::rename(path, name, other); }},
      {"rename back", [&] { return sorv::rename(path, other, name); }},
      {"file get",
       [&] {
         sorv::result<sorv::file> opened = sorv::file::open(path);
         return opened ? opened->get(name).error() : opened.error();
       }},
      {"remove", [&] { return sorv::remove(path, name); }},
  };
  ASSERT_FALSE(sorv::set(path, name, B_STRING_TYPE, "first text"));
  for (const Call& call : calls) {
    // Fail the first allocation, then the second, and so on, until the call needs no more.
    for (long failAt = 0;; ++failAt) {
      gAllocations = 0;
      gFailAt = failAt;
      std::error_code error = call.run();
      bool failed = gAllocations > failAt;
      gFailAt = -1;
      if (!failed) {
        EXPECT_FALSE(error) << call.what << ": " << error.message();
        break;
      }
      // Some allocations have a way around them; the others end the call with no memory.
      EXPECT_TRUE(!error || error == std::errc::not_enough_memory)
          << call.what << " at allocation " << failAt << ": " << error.message();
      // Whatever failed, the attribute is under one of its two names.
      EXPECT_NE(stored("user.beos." + name) == "<none>", stored("user.beos." + other) == "<none>")
          << call.what << " at allocation " << failAt << "\n"
          << state();
      ASSERT_LT(failAt, 10000) << call.what;
    }
  }
  EXPECT_EQ(stored("user.beos." + name), "<none>");
}

// The file descriptors open in the process.
size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST_F(SorvMemoryTest, ASchemaReadThatRunsOutOfMemoryClosesItsFile) {
  setAttr("user.beos.Title", "CSTRhello");
  // What the process keeps open from its first listing on (the mount table, the directory) is
  // open before the count.
  ASSERT_TRUE(sorv::list(path));
  size_t before = openDescriptors();
  for (long failAt = 0;; ++failAt) {
    // A type of its own each time, whose schema no listing has read before.
    std::string type = "text/x-sorv-memory-" + std::to_string(failAt);
    writeSchema(type, "Title\tCSTR\tTitle\n");
    setAttr("user.beos.BEOS:TYPE", "MIMS" + type + std::string(1, '\0'));
    gAllocations = 0;
    gFailAt = failAt;
    sorv::result<std::vector<sorv::attribute>> listed = sorv::list(path);
    bool failed = gAllocations > failAt;
    gFailAt = -1;
    EXPECT_EQ(openDescriptors(), before) << "at allocation " << failAt;
    if (!failed) {
      ASSERT_TRUE(listed) << listed.error().message();
      break;
    }
    ASSERT_LT(failAt, 10000);
  }
}

}  // namespace
