#pragma once

#include <string>

#include "index/Entry.h"
#include "index/NameFilter.h"
#include "linux/Location.h"
#include "platform/Errors.h"

// Reading one entry for the index through the Linux binding: statx, never following a final
// symbolic link, and then the attributes that the index holds. The times come first, so that a
// change while the attributes are read shows in the next update's statx.
namespace sorv::index {

/// The location of an entry named by its whole path.
linuxos::Location atPath(const std::string& path);

/// What statx tells of the entry at the location.
status_t statEntry(const linuxos::Location& at, EntryFacts* facts);

/// The facts of the entry, then its attributes whose names the filter holds, into entry; the
/// status of statx. An attribute removed between the list and its read is left out.
status_t readEntry(const linuxos::Location& at, const NameFilter& names, ReadEntry* entry);

/// The attributes alone, whose names the filter holds; the facts stay as they are.
status_t readValues(const linuxos::Location& at, const NameFilter& names, ReadEntry* entry);

}  // namespace sorv::index
