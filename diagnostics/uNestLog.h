#pragma once
// The diagnostic log: one append-only UTF-8 text file for support,
// <local application data>/LumbravaData/diagnostico.log.

#include <cstddef>
#include <string>

namespace lumbrava::diagnostics {

// The log stays under this size: when a line would pass it, the older half of the lines
// goes to "diagnostico.log.1" beside it, replacing what was there.
inline constexpr std::size_t kNestLogMaxBytes = 5u * 1024 * 1024;

// Appends "yyyy-mm-dd hh:nn:ss.zzz [D1] <message>\r\n" (local time) to the log, creating
// its folder and file as needed, and keeps the file under kNestLogMaxBytes. Never throws:
// when the folder or file cannot be made or opened, or another writer holds the file, the
// line is dropped.
void NestLog(const std::string &message) noexcept;

} // namespace lumbrava::diagnostics
