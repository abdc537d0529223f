// An index file as it comes, which may be any bytes: opened as a database image in memory, it is
// refused or its names, paths, statistics and values are read, and a few queries answered from
// it; nothing it holds may make the reads crash, loop or read beyond a row.

#include <cstdint>
#include <string>
#include <string_view>

#include "index/Search.h"
#include "index/Store.h"
#include "query/Plan.h"
#include "query/Query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sorv::index::Store store;
  std::string error;
  if (!store.openImage(std::string_view(reinterpret_cast<const char*>(data), size), &error)) {
    return 0;
  }
  sorv::index::IndexInfo info;
  sorv::index::IndexFigures figures;
  store.readInfo(&info, &error);
  store.readFigures(&figures, &error);
  for (const char* text : {"Pages >= 10 && Title ~ \"report\"", "{*} || @name == \"a*\"",
                           "!(user.xdg.tags) && size(Title) > 3"}) {
    sorv::query::Node root;
    sorv::query::ParseError parseError;
    if (!sorv::query::parse(text, &root, &parseError)) {
      continue;
    }
    sorv::query::Plan plan(root, sorv::query::clockAt(1714557600));
    sorv::index::SearchOptions options;
    options.limit = 50;
    sorv::index::Search search(store, plan, options);
    if (!search.prepare(&error)) {
      continue;
    }
    search.explain();
    sorv::index::Search::Callbacks callbacks;
    std::vector<std::pair<int64_t, std::string>> hits;
    callbacks.hit = [&](const sorv::index::Hit& hit) {
      hits.emplace_back(hit.file, hit.absolute);
      return true;
    };
    callbacks.problem = [](const std::string&, const std::string&) {};
    search.run(callbacks, &error);
    std::vector<sorv::index::FoundValue> values;
    for (const auto& [file, path] : hits) {
      search.valuesOf(file, path, {}, &values, &error);
    }
  }
  return 0;
}
