#include "codec/TimeText.h"

#include <cerrno>
#include <ctime>

namespace sorv::codec {
namespace {

// Reads exactly count digits.
bool takeDigits(std::string_view* text, size_t count, int* value) {
  if (text->size() < count) {
    return false;
  }
  int result = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = (*text)[i];
    if (c < '0' || c > '9') {
      return false;
    }
    result = result * 10 + (c - '0');
  }
  text->remove_prefix(count);
  *value = result;
  return true;
}

bool take(std::string_view* text, char c) {
  if (text->empty() || (*text)[0] != c) {
    return false;
  }
  text->remove_prefix(1);
  return true;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool hasZone = false;
  int offsetSeconds = 0;
};

bool parseZone(std::string_view text, DateTime* when) {
  if (text.empty()) {
    return true;
  }
  when->hasZone = true;
  if (text == "Z") {
    return true;
  }
  int sign = text[0] == '+' ? 1 : text[0] == '-' ? -1 : 0;
  if (sign == 0) {
    return false;
  }
  text.remove_prefix(1);
  int hours = 0;
  int minutes = 0;
  if (!takeDigits(&text, 2, &hours)) {
    return false;
  }
  if (!text.empty()) {
    take(&text, ':');
    if (!takeDigits(&text, 2, &minutes) || !text.empty()) {
      return false;
    }
  }
  if (hours > 23 || minutes > 59) {
    return false;
  }
  when->offsetSeconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

bool parseDateTime(std::string_view text, DateTime* when) {
  bool shownForm = text.size() > 4 && text[4] == '/';
  char dateSeparator = shownForm ? '/' : '-';
  if (!takeDigits(&text, 4, &when->year) || !take(&text, dateSeparator) ||
      !takeDigits(&text, 2, &when->month) || !take(&text, dateSeparator) ||
      !takeDigits(&text, 2, &when->day)) {
    return false;
  }
  if (shownForm) {
    if (!take(&text, ',') || !take(&text, ' ') || !takeDigits(&text, 2, &when->hour) ||
        !take(&text, ':') || !takeDigits(&text, 2, &when->minute) || !take(&text, ':') ||
        !takeDigits(&text, 2, &when->second) || !text.empty()) {
      return false;
    }
  } else if (!text.empty()) {
    if (!take(&text, 'T') && !take(&text, ' ')) {
      return false;
    }
    if (!takeDigits(&text, 2, &when->hour) || !take(&text, ':') ||
        !takeDigits(&text, 2, &when->minute)) {
      return false;
    }
    if (take(&text, ':') && !takeDigits(&text, 2, &when->second)) {
      return false;
    }
    if (!parseZone(text, when)) {
      return false;
    }
  }
  return when->month >= 1 && when->month <= 12 && when->day >= 1 &&
         when->day <= daysInMonth(when->year, when->month) && when->hour <= 23 &&
         when->minute <= 59 && when->second <= 59;
}

bool parseCount(std::string_view text, int64_t* seconds) {
  bool negative = take(&text, '-');
  if (text.empty() || text.size() > 18) {
    return false;
  }
  int64_t count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    count = count * 10 + (c - '0');
  }
  *seconds = negative ? -count : count;
  return true;
}

}  // namespace

bool parseTime(std::string_view text, int64_t* seconds) {
  if (parseCount(text, seconds)) {
    return true;
  }
  DateTime when;
  if (!parseDateTime(text, &when)) {
    return false;
  }
  if (when.hasZone) {
    *seconds = daysFromCivil(when.year, when.month, when.day) * 86400 + when.hour * 3600 +
               when.minute * 60 + when.second - when.offsetSeconds;
    return true;
  }
  struct tm local {};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  local.tm_sec = when.second;
  local.tm_isdst = -1;
  errno = 0;
  time_t result = mktime(&local);
  if (result == time_t(-1) && errno != 0) {
    return false;
  }
  // A time that the clocks skip over (the hour that daylight saving time leaves out) comes back
  // moved: it is no time of this zone.
  if (local.tm_year != when.year - 1900 || local.tm_mon != when.month - 1 ||
      local.tm_mday != when.day || local.tm_hour != when.hour || local.tm_min != when.minute ||
      local.tm_sec != when.second) {
    return false;
  }
  *seconds = int64_t(result);
  return true;
}

}  // namespace sorv::codec
