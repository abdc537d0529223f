#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorv::codec {

/// What reading a point in time found.
enum class TimeReading {
  kTime,
  /// The text has none of the forms, or names no real date and time.
  kInvalid,
  /// A local time that the clocks skip (the hour that summer time leaves out).
  kSkipped,
  /// Second 60 of a minute that has no leap second in the zone's rules.
  kNoLeapSecond,
  /// A local time that occurs twice (the hour that repeats when summer time ends).
  kAmbiguous,
};

/// A point in time as read, with both candidates of an ambiguous local time, earlier first.
struct ParsedTime {
  TimeReading reading = TimeReading::kInvalid;
  int64_t seconds = 0;
  int64_t later = 0;
};

/// Reads a point in time as seconds since 1970 (UTC): a decimal count of seconds, an ISO 8601
/// date "YYYY-MM-DD" or date and time "YYYY-MM-DDTHH:MM[:SS]" (a blank may stand for the T)
/// with an optional zone "Z", "+HH", "+HHMM" or "+HH:MM" (or "-"), or the form that values are
/// shown in, "YYYY/MM/DD, HH:MM:SS". Without a zone the time is local time, where second 60 is
/// read where the zone's rules have that leap second.
ParsedTime parseTime(std::string_view text);

/// Appends the time in ISO 8601 in the local zone with its offset, "Z" for UTC
/// ("2024-05-01T09:30:00Z", "2024-10-27T02:30:00+02:00"); false when the C library cannot
/// break it down or its local year is not one of 0 to 9999. May throw std::bad_alloc.
bool appendIsoTime(std::string* out, int64_t seconds);

}  // namespace sorv::codec
