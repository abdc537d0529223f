// A program of the kind a user writes with the C++ values of sorv/attributes.h, built with
// -Wconversion -Wsign-conversion -Werror: each call that makes, writes and reads a value, on a
// file in the directory that the test gives.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "linux/LinuxStorage.h"
#include "sorv/attributes.h"

namespace {

// Failed checks are only counted, so the checks after one still run; main turns the count into its
// exit code.
int failures = 0;

void check(bool holds, const char* what) {
  if (!holds) {
    std::cerr << "failed: " << what << '\n';
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: values_program DIRECTORY\n";
    return 2;
  }
  linuxos::installLinuxStorage();
  std::filesystem::path file = std::filesystem::path(argv[1]) / "values";
  // The temporary stream creates or empties the file and closes it at the end of this statement,
  // before an attribute is set on it.
  std::ofstream(file) << "";

  sorv::result<sorv::value> pages = sorv::value::of(42, sorv::type::int32);
  check(pages.has_value() && pages->bytes().size() == 4, "of(42, int32) is 4 bytes");
  // What set returns is true on failure, hence the negation; remove and rename below are tested
  // the same way.
  check(!sorv::set(file, "Pages", *pages), "set through a std::filesystem::path");
  // A failed get falls back to a default value and a failed as_int64 to 0, so neither is
  // dereferenced while empty.
  check(sorv::get(file, "Pages").value_or(sorv::value()).as_int64().value_or(0) == 42,
        "get gives 42 back");
  // An int8 ends at 127, so 128 is the first value above its range.
  check(sorv::value::of(128, sorv::type::int8).error() == std::errc::invalid_argument,
        "of(128, int8) is refused");
  // A conversion in the language would wrap -1 to the largest uint64; here it has to be an error.
  check(sorv::value::of(-1, sorv::type::uint64).error() == std::errc::invalid_argument,
        "of(-1, uint64) is refused");
  check(sorv::value::of(1, sorv::type::text).error() == std::errc::invalid_argument,
        "of(1, text) is refused");

  check(!sorv::set(file, "Ratio", sorv::value::of(0.1)), "set a DBLE");
  check(sorv::get(file, "Ratio")->as_double() == 0.1, "the DBLE reads back");
  check(sorv::get(file, "Ratio")->type() == sorv::type::float64, "of(double) is DBLE");
  sorv::value single = sorv::value::of(0.5f);
  // 0.5 is exact in binary, so the float widens to the same double; 0.1f would not equal 0.1.
  check(single.type() == sorv::type::float32 && single.as_double() == 0.5, "of(float) is FLOT");
  // A NaN is unequal even to itself, so == could not test this.
  check(std::isnan(sorv::value::of(std::numeric_limits<double>::quiet_NaN()).as_double().value()),
        "a NaN stays one");

  check(sorv::value::of(true).as_bool() == true && sorv::value::of(false).as_bool() == false,
        "of(bool)");

  // A time past 2038 takes 8 bytes, one before it 4.
  std::chrono::system_clock::time_point due =
      std::chrono::system_clock::from_time_t(std::time_t(2208988800));
  sorv::value later = sorv::value::of(due);
  // 2208988800 is above 2147483647, the largest signed 32-bit number.
  check(later.bytes().size() == 8, "a time past 2038 is 8 bytes");
  check(!sorv::set(file, "Due", later), "set a TIME past 2038");
  std::optional<sorv::time_point> read = sorv::get(file, "Due")->as_time();
  check(read && read->time_since_epoch().count() == 2208988800, "the TIME reads back");
  check(sorv::value::of(sorv::time_point(std::chrono::seconds(0))).bytes().size() == 4,
        "a time of 1970 is 4 bytes");
  // A time point between two seconds counts as the second before it.
  check(sorv::value::of(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1)))
                .as_int64() == -1,
        "a time point is counted down to the second");

  sorv::result<sorv::value> title = sorv::value::of("Quarterly");
  // The length 10 keeps the written NUL after the nine letters; without it the string would end
  // before that NUL.
  check(title && title->bytes() == std::string("Quarterly\0", 10), "of(text) closes with NUL");
  check(title->type() == sorv::type::text, "of(text) is CSTR");
  // The explicit length carries the view past the NUL; built from the pointer alone it would be
  // just "a".
  check(sorv::value::of(std::string_view("a\0b", 3)).error() == std::errc::invalid_argument,
        "a text with a NUL is refused");
  check(sorv::value::of(std::string("report")).value_or(sorv::value()).as_text() == "report",
        "of(std::string)");
  sorv::result<sorv::value> raw = sorv::value::of_bytes(std::string_view("\0\1", 2));
  check(raw && raw->type() == sorv::type::raw && raw->bytes().size() == 2, "of_bytes");

  sorv::result<sorv::file> opened = sorv::file::open(file);
  check(opened.has_value(), "file::open of a std::filesystem::path");
  check(!sorv::remove(file, "Pages"), "remove through a path");
  // This is the errc of ENODATA, which Linux gives for an attribute that is not there.
  check(sorv::get(file, "Pages").error() == std::errc::no_message_available, "Pages is gone");
  check(!sorv::rename(file, "Ratio", "Share"), "rename through a path");
  sorv::result<std::vector<sorv::attribute>> listed = sorv::list(file, sorv::values::read);
  // Three attributes were set: Pages is removed and Ratio has become Share, which leaves Share and
  // Due.
  check(listed && listed->size() == 2, "list through a path");

  std::filesystem::path link = std::filesystem::path(argv[1]) / "link";
  // The relative target is resolved from the link's own directory. The call throws where the link
  // exists already, so each run needs a fresh directory.
  std::filesystem::create_symlink("values", link);
  check(sorv::file::open(link, sorv::links::follow)->get("Share").has_value(),
        "a link is followed when asked");
  check(!sorv::file::open(link)->get("Share").has_value(), "and not otherwise");

  if (failures == 0) {
    std::cout << "every call of the C++ values works\n";
  }
  return failures == 0 ? 0 : 1;
}
