// The query language's parser: a query that parses prints into a form that parses into the same
// printed form, and so does its normalised form, which normalising again leaves as it is; a
// query that does not parse says why, at a position within it. Each query that parses is also
// planned and evaluated on a file with a few attributes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/AttrNames.h"
#include "platform/Errors.h"
#include "query/Evaluator.h"
#include "query/Plan.h"
#include "query/Query.h"

namespace {

using sorv::query::Node;
using sorv::query::ParseError;

class Source final : public sorv::query::AttrSource {
 public:
  status_t fetch(const char* kernelName, std::string* stored) override {
    std::string_view name(kernelName);
    if (name == "user.beos.Pages") {
      int32_t pages = 12;
      *stored = sorv::codec::encodeTyped(B_INT32_TYPE,
                                         std::string_view(reinterpret_cast<char*>(&pages), 4));
    } else if (name == "user.beos.Title") {
      *stored =
          sorv::codec::encodeTyped(B_STRING_TYPE, std::string("Quarterly R\xc3\xa9port\0", 18));
    } else if (name == "user.xdg.tags") {
      *stored = "a,urgent,\xff";
    } else if (name == "user.beos.Bad") {
      return B_PERMISSION_DENIED;
    } else {
      return B_ENTRY_NOT_FOUND;
    }
    return B_OK;
  }

  status_t listNames(std::string* names) override {
    static constexpr char kNames[] =
        "user.beos.Pages\0user.beos.Title\0user.xdg.tags\0user.beos.Bad";
    names->assign(kNames, sizeof kNames);
    return B_OK;
  }
};

// The printed form of a query that must parse; aborts where it does not.
std::string reprinted(const std::string& text) {
  Node root;
  ParseError error;
  if (!sorv::query::parse(text, &root, &error)) {
    abort();
  }
  return sorv::query::print(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Node root;
  ParseError error;
  if (!sorv::query::parse(text, &root, &error)) {
    if (error.position > size || error.message.empty()) {
      abort();
    }
    std::string shown = sorv::query::renderError(text, error, "  ");
    if (shown.empty() || shown.back() != '\n') {
      abort();
    }
    return 0;
  }
  std::string printed = sorv::query::print(root);
  if (reprinted(printed) != printed) {
    abort();
  }
  Node normal = sorv::query::normalise(root);
  std::string normalised = sorv::query::print(normal);
  if (reprinted(normalised) != normalised ||
      sorv::query::print(sorv::query::normalise(normal)) != normalised) {
    abort();
  }
  sorv::query::Plan plan(root, sorv::query::Clock{1714557600, 1714521600});
  if (plan.query() != normalised || plan.explain().empty()) {
    abort();
  }
  sorv::query::Evaluator evaluator(plan);
  Source source;
  sorv::query::FileFacts facts;
  facts.path = "dir/report.txt";
  facts.name = "report.txt";
  facts.type = 'f';
  facts.size = 4096;
  sorv::query::Outcome outcome = evaluator.evaluate(facts, source);
  if (outcome.verdict == sorv::query::Verdict::kError && outcome.status == B_OK) {
    abort();
  }
  return 0;
}
