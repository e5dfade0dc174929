#pragma once
// The group scanner: the group structure of a DXF file checked, and its text made ready,
// before dxflib reads it.

#include <string>
#include <string_view>

namespace lumbrava::dxfdoc::detail {

// Points and sizes past this are refused, so that products of two stay finite.
inline constexpr double kMaxCoordinate = 1e150;

// Checks the group structure before dxflib reads it, and gives the text dxflib is to read.
// dxflib takes what it can and says nothing about the rest, so that a broken file would load
// as a part of its drawing; it allocates what a count says before it sees the items; and it
// reads lines by LF alone. So every line goes to it trimmed and ended by LF (CR LF and CR
// read alike), up to the EOF marker, with every count no larger than its entity's items.
// Throws FileError "NAME: reason" or "NAME:LINE: reason" (binary DXF, text that is not DXF, a
// number that is not finite or past kMaxCoordinate, a line too long for dxflib, a file cut
// short).
std::string checkGroups(std::string_view text, const std::string &name);

} // namespace lumbrava::dxfdoc::detail
