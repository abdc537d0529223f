#pragma once

// A tree of real files in a temporary directory, indexed in this process by the work of index
// build and index update, and queried through the index layer, so that a test can put calls of
// its own in place of the clock and of statx.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/Places.h"
#include "index/Search.h"
#include "index/Store.h"
#include "linux/LinuxStorage.h"
#include "query/Plan.h"
#include "query/Query.h"
#include "sorv_attr/IndexRuns.h"
#include "tests/CommandFixture.h"

class IndexFixture : public CommandFixture {
 protected:
  // On tmpfs, which takes values up to the kernel's largest, as ext4 does not. The scans read
  // directories through the storage, as the command's do once its main installed it.
  void SetUp() override {
    linuxos::installLinuxStorage();
    if (!makeDirectory("/dev/shm")) {
      CommandFixture::SetUp();
    }
    ASSERT_EQ(mkdir(at("tree").c_str(), 0755), 0);
  }

  std::string db() const { return at("index.db"); }
  std::string tree(const std::string& name = "") const {
    return name.empty() ? at("tree") : at("tree/" + name);
  }

  void makeTreeFile(const std::string& name) { makeFile("tree/" + name); }

  void set(const std::string& name, const std::string& kernel, const std::string& value) {
    setAttr("tree/" + name, kernel, value);
  }

  bool build(const sorv::attrtool::WriterHooks& hooks = sorv::attrtool::WriterHooks(),
             const std::string& trigrams = "") {
    sorv::attrtool::BuildRequest request;
    request.db = db();
    request.roots = {tree()};
    request.trigrams = trigrams;
    request.scan.threads = threads;
    return sorv::attrtool::buildIndex(request, hooks);
  }

  bool update(const sorv::attrtool::WriterHooks& hooks = sorv::attrtool::WriterHooks()) {
    sorv::attrtool::IndexScanOptions scan;
    scan.threads = threads;
    return sorv::attrtool::updateIndex(db(), scan, hooks);
  }

  /// The paths of the tree that the query matches, by the index, sorted; "error: ..." when the
  /// search failed.
  std::vector<std::string> query(const std::string& text) {
    sorv::query::Node root;
    sorv::query::ParseError error;
    if (!sorv::query::parse(text, &root, &error)) {
      return {"error: does not parse: " + error.message};
    }
    sorv::query::Plan plan(root, sorv::query::clockAt(sorv::index::now() / 1000000000));
    sorv::index::Store store;
    std::string failure;
    if (!store.open(db(), false, &failure)) {
      return {"error: " + failure};
    }
    sorv::index::Search search(store, plan, sorv::index::SearchOptions());
    std::vector<std::string> paths;
    sorv::index::Search::Callbacks callbacks;
    callbacks.hit = [&](const sorv::index::Hit& hit) {
      paths.push_back(hit.path.substr(tree().size()));
      return true;
    };
    callbacks.problem = [&](const std::string& path, const std::string& why) {
      paths.push_back("error: " + path + ": " + why);
    };
    if (!search.prepare(&failure) || !search.run(callbacks, &failure)) {
      return {"error: " + failure};
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  unsigned int threads = 2;
};
