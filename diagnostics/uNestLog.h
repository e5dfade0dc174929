#pragma once
// The diagnostic log: one append-only UTF-8 text file for support,
// <local application data>/LumbravaData/diagnostico.log.

#include <string>

namespace lumbrava::host {

// Appends "yyyy-mm-dd hh:nn:ss.zzz [D1] <message>\r\n" (local time) to the log, creating
// its folder and file as needed. Never throws: when the folder or file cannot be made or
// opened, or another writer holds the file, the line is dropped.
void NestLog(const std::string &message) noexcept;

} // namespace lumbrava::host
