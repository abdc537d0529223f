// Times queries answered from an index in this process, as the index commands answer them but
// for the start of a process: each query many times, with the first N paths or every match
// counted, by the driver that the planner chose or by each of the ways in it offered.
//
// Usage: index_query_bench DB QUERIES [--limit N] [--runs N] [--drivers] [--profile]
//
// QUERIES holds one query a line. For each query it prints one line of JSON: the query, the
// matches, the times of the runs in microseconds (p50, p95, min, and the p50 of the processor
// time of the thread) and, with --drivers, the median time and the estimate of each way in, the
// chosen one marked; with --profile, on standard error the time and the runs of each statement
// per run, as SQLite's profile reports them.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "codec/Json.h"
#include "index/Places.h"
#include "index/Search.h"
#include "index/Store.h"
#include "query/Plan.h"
#include "query/Query.h"

namespace {

// With --profile: the time and the runs of each statement, by its text, summed over the runs.
struct Profiled {
  double nanoseconds = 0;
  uint64_t runs = 0;
};
std::map<std::string, Profiled> profiled;

int profile(unsigned, void*, void* statement, void* nanoseconds) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  Profiled& each = profiled[sql != nullptr ? sql : "?"];
  each.nanoseconds += double(*static_cast<sqlite3_int64*>(nanoseconds));
  ++each.runs;
  return 0;
}

double cpuMicroseconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Timed {
  double median = 0;
  double p95 = 0;
  double least = 0;
  /// The median of the processor time of the runs: what a machine that others load adds to
  /// the times, by taking the processor away, left out.
  double cpuMedian = 0;
  uint64_t matches = 0;
};

// Runs the query with the driver (-1 for the planner's), each run from its plan to its last
// match, as a command would after it opened the index.
bool timeRuns(sorv::index::Store& store, const sorv::query::Plan& plan, size_t limit, int runs,
              long driver, Timed* timed) {
  std::vector<double> times;
  std::vector<double> cpuTimes;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuMicroseconds();
    sorv::index::SearchOptions options;
    options.limit = limit;
    options.driver = driver;
    // A count, as --count runs it, needs no paths; the first paths of a query do.
    options.wantPaths = limit != SIZE_MAX;
    sorv::index::Search search(store, plan, options);
    std::string error;
    uint64_t matches = 0;
    sorv::index::Search::Callbacks callbacks;
    callbacks.hit = [&](const sorv::index::Hit&) {
      ++matches;
      return true;
    };
    callbacks.problem = [](const std::string&, const std::string&) {};
    if (!search.prepare(&error) || !search.run(callbacks, &error)) {
      fprintf(stderr, "index_query_bench: %s\n", error.c_str());
      return false;
    }
    auto end = std::chrono::steady_clock::now();
    cpuTimes.push_back(cpuMicroseconds() - cpuStart);
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    timed->matches = matches;
  }
  std::sort(times.begin(), times.end());
  timed->median = times[times.size() / 2];
  std::sort(cpuTimes.begin(), cpuTimes.end());
  timed->cpuMedian = cpuTimes[cpuTimes.size() / 2];
  timed->p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
  timed->least = times.front();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr,
            "usage: index_query_bench DB QUERIES [--limit N] [--runs N] [--drivers] [--profile]\n");
    return 2;
  }
  size_t limit = SIZE_MAX;
  int runs = 20;
  bool drivers = false;
  bool profiling = false;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      limit = size_t(atoll(argv[++i]));
    } else if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--drivers") == 0) {
      drivers = true;
    } else if (strcmp(argv[i], "--profile") == 0) {
      profiling = true;
    }
  }
  sorv::index::Store store;
  std::string error;
  if (!store.open(argv[1], false, &error)) {
    fprintf(stderr, "index_query_bench: %s\n", error.c_str());
    return 1;
  }
  if (profiling) {
    sqlite3_trace_v2(store.db().get(), SQLITE_TRACE_PROFILE, profile, nullptr);
  }
  std::ifstream queries(argv[2]);
  std::string text;
  sorv::query::Clock clock = sorv::query::clockAt(sorv::index::now() / 1000000000);
  while (std::getline(queries, text)) {
    if (text.empty()) {
      continue;
    }
    sorv::query::Node root;
    sorv::query::ParseError parseError;
    if (!sorv::query::parse(text, &root, &parseError)) {
      fprintf(stderr, "index_query_bench: %s: %s\n", text.c_str(), parseError.message.c_str());
      return 1;
    }
    sorv::query::Plan plan(root, clock);
    Timed chosen;
    if (!timeRuns(store, plan, limit, runs, -1, &chosen)) {
      return 1;
    }
    std::string line = "{\"query\":";
    sorv::codec::appendJsonString(&line, text);
    char figures[200];
    snprintf(figures, sizeof figures,
             ",\"matches\":%llu,\"p50_us\":%.1f,\"p95_us\":%.1f,\"min_us\":%.1f,"
             "\"cpu_p50_us\":%.1f",
             static_cast<unsigned long long>(chosen.matches), chosen.median, chosen.p95,
             chosen.least, chosen.cpuMedian);
    line += figures;
    if (drivers) {
      sorv::index::SearchOptions options;
      sorv::index::Search search(store, plan, options);
      if (!search.prepare(&error)) {
        return 1;
      }
      line += ",\"drivers\":[";
      for (size_t i = 0; i < search.drivers().size(); ++i) {
        Timed each;
        if (!timeRuns(store, plan, limit, std::max(3, runs / 4), long(i), &each)) {
          return 1;
        }
        const sorv::index::Driver& driver = search.drivers()[i];
        line += i == 0 ? "{\"term\":" : ",{\"term\":";
        sorv::codec::appendJsonString(&line, driver.shown);
        snprintf(figures, sizeof figures, ",\"estimate\":%.0f,\"p50_us\":%.1f,\"chosen\":%s}",
                 driver.estimate, each.median, i == search.chosen() ? "true" : "false");
        line += figures;
      }
      line += "]";
    }
    puts((line + "}").c_str());
    fflush(stdout);
    for (const auto& [sql, each] : profiled) {
      fprintf(stderr, "%10.1f us %8llu runs  %s\n", each.nanoseconds / 1000 / runs,
              static_cast<unsigned long long>(each.runs / unsigned(runs)), sql.c_str());
    }
    profiled.clear();
  }
  return 0;
}
