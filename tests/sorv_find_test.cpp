// sorv/find.h on a real tree: the same hits in the same order on any number of threads, the
// values asked for, a walk that the caller ends from on_hit or from another thread, what a
// callback throws, and the errors of paths and of the call.
#include <sys/stat.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sorv/attributes.h"
#include "sorv/find.h"
#include "tests/SorvFixture.h"

namespace {

// The fixture's tree holds 300 empty files, 30 in each of ten directories named 0 to 9. Pages is
// set on the files whose number divides by 3, to that number, so each directory has ten of them,
// from 0 to 27, and a query for Pages has 100 hits.
class SorvFindTest : public SorvTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first because the tree's name is made from path.
    SorvTest::SetUp();
    top = path + ".d";
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    for (int directory = 0; directory < 10; ++directory) {
      std::string below = top + "/" + std::to_string(directory);
      ASSERT_EQ(mkdir(below.c_str(), 0755), 0);
      for (int number = 0; number < 30; ++number) {
        std::string file = below + "/" + std::to_string(number);
        // The unnamed stream makes the empty file and closes it at the end of the statement, so
        // the file exists before set gives it an attribute.
        std::ofstream(file) << "";
        if (number % 3 == 0) {
          ASSERT_FALSE(sorv::set(file, "Pages", *sorv::value::of(number, sorv::type::int32)));
        }
      }
    }
  }

  // The paths of the hits, each with the value of Pages when asked for, and the errors.
  std::vector<std::string> find(const std::string& query, const std::vector<std::string>& paths,
                                sorv::find_options options = {}) {
    // Both callbacks append here, which keeps hits and errors in the order they were told. The
    // vector has no lock, so this relies on find running the callbacks one at a time.
    std::vector<std::string> seen;
    std::vector<std::filesystem::path> given(paths.begin(), paths.end());
    std::error_code error = sorv::find(
        query, given, options,
        [&](const sorv::find_hit& hit) {
          std::string line(hit.path);
          for (const std::optional<sorv::value>& value : hit.values) {
            // A value the file lacks becomes "-". One that is there must have an integer reading,
            // since as_int64 is dereferenced unchecked: ask only for number attributes.
            line += value ? "\t" + std::to_string(*value->as_int64()) : "\t-";
          }
          seen.push_back(line);
          return true;
        },
        [&](const sorv::find_error& failed) {
          seen.push_back("error " + std::string(failed.path) + ": " + std::string(failed.message));
        });
    // Paths that fail are told to the second callback and leave this code clear; it stands for the
    // call as a whole.
    EXPECT_FALSE(error) << error.message();
    return seen;
  }

  std::string top;
};

TEST_F(SorvFindTest, TheSameHitsInTheSameOrderOnOneThreadAndOnSixteen) {
  sorv::find_options options;
  options.threads = 1;
  options.values = {"Pages", "Title"};
  // Title is set on no file, so its column must come back as "-" and still hold its place after
  // Pages.
  std::vector<std::string> one = find("Pages >= 20", {top}, options);
  options.threads = 16;
  EXPECT_EQ(find("Pages >= 20", {top}, options), one);
  std::vector<std::string> expected;
  for (int directory = 0; directory < 10; ++directory) {
    // The entries of a directory come in the byte order of their names.
    for (int number : {21, 24, 27}) {
      expected.push_back(top + "/" + std::to_string(directory) + "/" + std::to_string(number) +
                         "\t" + std::to_string(number) + "\t-");
    }
  }
  // Comparing the two runs alone would pass if both had the same wrong order, so the list is also
  // spelled out: 3 hits in each of 10 directories, 30 lines.
  EXPECT_EQ(one, expected);
}

TEST_F(SorvFindTest, ThePathsThatFailAreToldInTheirPlaceAndTheWalkGoesOn) {
  // The trailing slash asks for a directory where 1/0 is a plain file, hence the second error.
  // Each error must stand between the hits of the paths given before and after it.
  std::vector<std::string> seen =
      find("Pages == 27", {top + "/1", top + "/missing", top + "/1/0/", top + "/2"});
  EXPECT_EQ(seen, (std::vector<std::string>{
                      top + "/1/27", "error " + top + "/missing: No such file or directory",
                      "error " + top + "/1/0/: Not a directory", top + "/2/27"}));
}

TEST_F(SorvFindTest, OnHitEndsTheWalk) {
  for (unsigned int threads : {1u, 16u}) {
    size_t hits = 0;
    sorv::find_options options;
    options.threads = threads;
    // The third hit makes 3 < 3 false and ends the walk, with 97 files that have Pages still
    // unreported. A count above 3 would mean a hit was delivered after the refusal.
    std::error_code error = sorv::find(
        "Pages", {top}, options, [&](const sorv::find_hit&) { return ++hits < 3; },
        [](const sorv::find_error&) {});
    EXPECT_FALSE(error);
    EXPECT_EQ(hits, 3u) << threads;
  }
}

TEST_F(SorvFindTest, AnotherThreadEndsTheWalkThroughTheCallersFlag) {
  std::atomic<bool> stop{false};
  std::atomic<bool> asked{false};
  // The stopper leaves its loop only once a hit has set asked, so the join below needs a query
  // that gives at least one hit.
  std::thread stopper([&] {
    while (!asked.load()) {
      std::this_thread::yield();
    }
    stop.store(true);
  });
  sorv::find_options options;
  options.threads = 8;
  options.stop = &stop;
  size_t hits = 0;
  std::error_code error = sorv::find(
      "true", {top}, options,
      [&](const sorv::find_hit&) {
        ++hits;
        // The first hit asks the other thread to stop the walk, and waits until it has: no hit
        // comes after that.
        asked.store(true);
        while (!stop.load()) {
          std::this_thread::yield();
        }
        // Returning true leaves the flag as the only thing that can end the walk here.
        return true;
      },
      [](const sorv::find_error&) {});
  stopper.join();
  EXPECT_FALSE(error);
  EXPECT_EQ(hits, 1u);
}

TEST_F(SorvFindTest, WhatACallbackThrowsComesBackOnceTheWalkIsOver) {
  sorv::find_options options;
  options.threads = 8;
  EXPECT_THROW(static_cast<void>(sorv::find(
                   "Pages", {top}, options,
                   [](const sorv::find_hit&) -> bool { throw std::runtime_error("enough"); },
                   [](const sorv::find_error&) {})),
               std::runtime_error);
  // The missing path is given first, so the error callback throws while the tree after it is still
  // to be walked.
  EXPECT_THROW(
      static_cast<void>(sorv::find(
          "Pages", {top + "/missing", top}, options, [](const sorv::find_hit&) { return true; },
          [](const sorv::find_error&) { throw std::runtime_error("failed"); })),
      std::runtime_error);
}

TEST_F(SorvFindTest, AQueryThatDoesNotParseOrANameThatCannotBeIsRefused) {
  auto nothing = [](const sorv::find_hit&) {
    // ADD_FAILURE records the failure and goes on; FAIL would return without a value, which a
    // lambda that gives bool cannot do.
    ADD_FAILURE() << "a hit of a refused call";
    return true;
  };
  auto none = [](const sorv::find_error&) { ADD_FAILURE() << "an error of a refused call"; };
  std::string why;
  std::error_code error = sorv::find("Pages >=", {top}, {}, nothing, none, &why);
  EXPECT_EQ(error, std::errc::invalid_argument);
  // The caret stands under column 10, the indent of 2 plus the 8 characters of the query: just
  // past its end, where the value is wanted.
  EXPECT_EQ(why,
            "expected a value: a number, a quoted text, true, false, x'...', date(...), now, "
            "today or TYPE(value)\n  Pages >=\n          ^\n");
  sorv::find_options options;
  options.values = {""};
  // The same string is passed again, so the message of the refused query must be replaced, not
  // added to.
  EXPECT_EQ(sorv::find("Pages", {top}, options, nothing, none, &why), std::errc::invalid_argument);
  EXPECT_EQ(why, "'' is no attribute name");
  // Linux allows 255 bytes for the name of an extended attribute, so 300 cannot be stored. This
  // call also leaves out the message pointer.
  options.values = {std::string(300, 'x')};
  EXPECT_EQ(sorv::find("Pages", {top}, options, nothing, none), std::errc::invalid_argument);
}

}  // namespace
