#include "sorv_attr/NamePattern.h"

#include "codec/RegexShape.h"

#include <algorithm>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace sorv::attrtool {
namespace {

// Runs the call in the locale, or in the process's own (the C locale) for null.
template <typename Call>
auto inLocale(locale_t locale, Call call) {
  if (locale == locale_t(0)) {
    return call();
  }
  locale_t previous = uselocale(locale);
  auto result = call();
  uselocale(previous);
  return result;
}

}  // namespace

NamePattern::~NamePattern() {
  release();
}

void NamePattern::release() {
  if (fCopies != nullptr) {
    for (size_t i = 0; i < kCopies; ++i) {
      if (fCopies[i].compiled) {
        regfree(&fCopies[i].expression);
      }
    }
    fCopies.reset();
  }
  if (fLocale != locale_t(0)) {
    freelocale(fLocale);
    fLocale = locale_t(0);
  }
}

int NamePattern::compile(Copy* copy) const {
  int compiled = inLocale(
      fLocale, [&] { return regcomp(&copy->expression, fText.c_str(), REG_EXTENDED | REG_NOSUB); });
  copy->compiled = compiled == 0;
  return compiled;
}

bool NamePattern::set(const std::string& expression, std::string* error) {
  release();
  fGiven = true;
  fAll = expression == "-";
  if (fAll) {
    return true;
  }
  if (std::string reason = codec::regexTooMuch(expression); !reason.empty()) {
    *error = "invalid REGEX '" + expression + "': " + reason;
    return false;
  }
  fText = expression;
  fCopies.reset(new Copy[kCopies]);
  // As getfattr, which sets the locale from the environment: in a UTF-8 locale '.' is one
  // character of several bytes, and a byte that is no part of a character matches no '.'. A
  // locale that the environment names but the system lacks leaves the C locale, as it leaves
  // getfattr's.
  fLocale = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "", locale_t(0));
  int compiled = compile(&fCopies[0]);
  if (compiled == REG_ESPACE) {
    throw std::bad_alloc();
  }
  if (compiled != 0) {
    std::vector<char> text(regerror(compiled, &fCopies[0].expression, nullptr, 0));
    regerror(compiled, &fCopies[0].expression, text.data(), text.size());
    *error = "invalid REGEX '" + expression + "': " + text.data();
    return false;
  }
  // POSIX extended expressions have none; the C library takes them all the same, and matches
  // them in time exponential in the name's length.
  if (codec::regexHasBackReference(expression)) {
    *error = "invalid REGEX '" + expression + "': " + std::string(codec::kBackReferenceRefusal) +
             " and can take time exponential in a name's length";
    return false;
  }
  return true;
}

bool NamePattern::matches(const std::string& kernelName) const {
  if (fAll) {
    return true;
  }
  // The first copy that no other thread holds, looked for from a place of the thread's own so
  // that each thread comes back to the same copy; when every one is held, the thread's own.
  size_t start = std::hash<std::thread::id>()(std::this_thread::get_id()) % kCopies;
  Copy* copy = nullptr;
  std::unique_lock<std::mutex> held;
  for (size_t i = 0; i < kCopies && copy == nullptr; ++i) {
    Copy& candidate = fCopies[(start + i) % kCopies];
    held = std::unique_lock<std::mutex>(candidate.lock, std::try_to_lock);
    copy = held.owns_lock() ? &candidate : nullptr;
  }
  if (copy == nullptr) {
    copy = &fCopies[start];
    held = std::unique_lock<std::mutex>(copy->lock);
  }
  if (!copy->compiled && compile(copy) != 0) {
    // It compiled once, so only memory can be short now.
    throw std::bad_alloc();
  }
  int matched = inLocale(
      fLocale, [&] { return regexec(&copy->expression, kernelName.c_str(), 0, nullptr, 0); });
  if (matched == REG_ESPACE) {
    throw std::bad_alloc();
  }
  return matched == 0;
}

}  // namespace sorv::attrtool
