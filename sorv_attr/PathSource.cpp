/*
 * Hands out paths one by one, first the operands and then each list in turn, while holding just
 * one block of list data. Options are taken first, then open() sets the starting operand and opens
 * the lists, then next() is called until it gives false. The lists share a single buffer, which
 * works because next() finishes one list before it reads another. A refused path or a read error
 * sets the failure flag and the walk goes on.
 */
#include "sorv_attr/PathSource.h"

#include <cerrno>
#include <cstring>

#include "sorv_attr/Messages.h"

namespace sorv::attrtool {
namespace {

// Each list is read in blocks of this size: big enough that a list of a million paths takes
// few reads, small enough that paths from a pipe are taken soon after they are written.
constexpr size_t kBlockSize = 16384;

}  // namespace

PathSource::~PathSource() {
  for (List& list : fLists) {
    close(&list);
  }
}

bool PathSource::takeOption(const GivenOption& option) {
  if (option.id != OptionId::kFilesFrom && option.id != OptionId::kFiles0From) {
    return false;
  }
  List list;
  list.name = option.value;
  list.nul = option.id == OptionId::kFiles0From;
  fLists.push_back(std::move(list));
  return true;
}

bool PathSource::readsStandardInput() const {
  for (const List& list : fLists) {
    if (list.name == "-") {
      return true;
    }
  }
  return false;
}

bool PathSource::open(size_t first) {
  fNext = first;
  if (fLists.empty()) {
    return true;
  }
  fBlock.reset(new char[kBlockSize]);
  for (List& list : fLists) {
    // The separator is chosen here and not in takeOption(), so -0 counts whether it came before or
    // after --files-from.
    list.reader = codec::PathListReader(list.nul || fNul ? '\0' : '\n');
    list.stream = list.name == "-" ? stdin : fopen(list.name.c_str(), "rbe");
    if (list.stream == nullptr) {
      reportPathError(list.name, strerror(errno));
      fFailed = true;
      return false;
    }
  }
  return true;
}

bool PathSource::next(std::string* path) {
  if (fNext < fOperands.size()) {
    path->assign(fOperands[fNext++]);
    return true;
  }
  while (fCurrent < fLists.size()) {
    List& list = fLists[fCurrent];
    std::string_view given;
    codec::ListedPathProblem problem;
    if (list.reader.next(&list.pending, &given, &problem)) {
      if (take(list, given, problem, path)) {
        return true;
      }
      continue;
    }
    // Reached only once the reader has no more to give from pending, so the fread below overwrites
    // no bytes still waiting. A last path from finish() is returned first, and the list is closed
    // on the following call.
    if (list.ended) {
      close(&list);
      ++fCurrent;
      continue;
    }
    size_t read = fread(fBlock.get(), 1, kBlockSize, list.stream);
    if (read > 0) {
      list.pending = std::string_view(fBlock.get(), read);
      continue;
    }
    list.ended = true;
    if (ferror(list.stream) != 0) {
      // A path cut short by the error is no path of the list.
      report(list.name, strerror(errno));
    } else if (list.reader.finish(&given, &problem) && take(list, given, problem, path)) {
      return true;
    }
  }
  return false;
}

bool PathSource::take(const List& list, std::string_view given, codec::ListedPathProblem problem,
                      std::string* path) {
  if (problem != codec::ListedPathProblem::kNone) {
    // A path refused at number 7 of the list "names" is reported under "names:7".
    report(list.name + ":" + std::to_string(list.reader.number()),
           codec::listedPathProblemText(problem));
    return false;
  }
  path->assign(given);
  return true;
}

void PathSource::report(const std::string& where, const char* text) {
  fFailed = true;
  if (fMessages != nullptr) {
    appendPathError(fMessages, where, text);
  } else {
    reportPathError(where, text);
  }
}

// The stream becomes null because the destructor closes every list again, even those that next()
// has finished; stdin stays open.
void PathSource::close(List* list) {
  if (list->stream != nullptr && list->stream != stdin) {
    fclose(list->stream);
  }
  list->stream = nullptr;
}

}  // namespace sorv::attrtool
