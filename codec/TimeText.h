#pragma once

#include <cstdint>
#include <string_view>

namespace sorv::codec {

/// Reads a point in time as seconds since 1970 (UTC): a decimal count of seconds, an ISO 8601
/// date "YYYY-MM-DD" or date and time "YYYY-MM-DDTHH:MM[:SS]" (a blank may stand for the T)
/// with an optional zone "Z", "+HH", "+HHMM" or "+HH:MM" (or "-"), or the form that values are
/// shown in, "YYYY/MM/DD, HH:MM:SS". Without a zone the time is local time. False when the text
/// has none of these forms or names no real date and time.
bool parseTime(std::string_view text, int64_t* seconds);

}  // namespace sorv::codec
