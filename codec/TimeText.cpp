#include "codec/TimeText.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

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
  // Second 60 is a leap second, which only a local time can name: a count of seconds since
  // 1970 with an offset has none.
  return when->month >= 1 && when->month <= 12 && when->day >= 1 &&
         when->day <= daysInMonth(when->year, when->month) && when->hour <= 23 &&
         when->minute <= 59 && (when->second <= 59 || (when->second == 60 && !when->hasZone));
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

bool showsFields(time_t when, const DateTime& fields, int second) {
  struct tm local;
  return localtime_r(&when, &local) != nullptr && local.tm_year == fields.year - 1900 &&
         local.tm_mon == fields.month - 1 && local.tm_mday == fields.day &&
         local.tm_hour == fields.hour && local.tm_min == fields.minute && local.tm_sec == second;
}

long offsetAt(time_t when) {
  struct tm local;
  return localtime_r(&when, &local) != nullptr ? local.tm_gmtoff : 0;
}

// Every second whose local time shows the fields, at most two of them, earliest first; the
// number found is the result.
int localTimes(const DateTime& fields, int64_t found[2]) {
  int second = fields.second == 60 ? 59 : fields.second;
  std::vector<time_t> tries;
  // mktime picks one of the two times of an hour that repeats by the daylight-saving flag it is
  // given; a change of the zone's offset that is no change of that flag is found by the offsets
  // a day before and after.
  for (int dst : {-1, 0, 1}) {
    struct tm local {};
    local.tm_year = fields.year - 1900;
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = second;
    local.tm_isdst = dst;
    errno = 0;
    time_t result = mktime(&local);
    if (result == time_t(-1) && errno != 0) {
      continue;
    }
    long shift = offsetAt(result - 86400) - offsetAt(result + 86400);
    tries.insert(tries.end(), {result, result + shift, result - shift});
  }
  int count = 0;
  for (time_t when : tries) {
    if (!showsFields(when, fields, second)) {
      continue;
    }
    if (fields.second == 60) {
      // The zone's rules have this leap second when the second after :59 shows :60.
      if (!showsFields(when + 1, fields, 60)) {
        continue;
      }
      ++when;
    }
    bool known = false;
    for (int i = 0; i < count; ++i) {
      known = known || found[i] == int64_t(when);
    }
    if (!known && count < 2) {
      found[count++] = int64_t(when);
    }
  }
  if (count == 2 && found[0] > found[1]) {
    std::swap(found[0], found[1]);
  }
  return count;
}

}  // namespace

ParsedTime parseTime(std::string_view text) {
  ParsedTime parsed;
  if (parseCount(text, &parsed.seconds)) {
    parsed.reading = TimeReading::kTime;
    return parsed;
  }
  DateTime when;
  if (!parseDateTime(text, &when)) {
    return parsed;
  }
  if (when.hasZone) {
    parsed.seconds = daysFromCivil(when.year, when.month, when.day) * 86400 + when.hour * 3600 +
                     when.minute * 60 + when.second - when.offsetSeconds;
    parsed.reading = TimeReading::kTime;
    return parsed;
  }
  int64_t found[2];
  int count = localTimes(when, found);
  if (count == 0) {
    // Any local time but a leap second that shows nowhere is one that the clocks skip.
    parsed.reading = when.second == 60 ? TimeReading::kNoLeapSecond : TimeReading::kSkipped;
    return parsed;
  }
  parsed.seconds = found[0];
  parsed.later = found[count - 1];
  parsed.reading = count == 1 ? TimeReading::kTime : TimeReading::kAmbiguous;
  return parsed;
}

bool appendIsoTime(std::string* out, int64_t seconds) {
  time_t when = time_t(seconds);
  struct tm local;
  // ISO 8601 writes a year in four digits; others only by an agreement of the reader's.
  if (int64_t(when) != seconds || localtime_r(&when, &local) == nullptr || local.tm_year < -1900 ||
      local.tm_year > 9999 - 1900) {
    return false;
  }
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  out->append(text);
  long offset = local.tm_gmtoff;
  if (offset == 0) {
    out->push_back('Z');
    return true;
  }
  long magnitude = offset < 0 ? -offset : offset;
  snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
           magnitude / 60 % 60);
  out->append(text);
  // An offset with seconds (local mean time before time zones) cannot be written in ISO 8601's
  // hours and minutes; it is written cut to the minute.
  return true;
}

}  // namespace sorv::codec
