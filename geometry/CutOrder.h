#pragma once
// The order in which a laser that cuts in file order should cut: nothing is cut loose before
// what lies inside it, and the head travels a short way between cuts.

#include <cstddef>
#include <vector>

namespace lumbrava::geometry {

// One cut (a figure, an open line, or a whole part) in any frame, the same for every item.
struct TCutItem {
    double Left = 0, Bottom = 0, Right = 0, Top = 0; // its box
    double StartX = 0, StartY = 0;                   // where the head goes down
    double EndX = 0, EndY = 0;                       // where the head stands once it is cut
    bool Open = false;                               // an open line: it frees nothing
    std::size_t Group = 0;                           // the part it belongs to
    bool Painted = false; // filled: its paint covers what its group drew before it
};

// The order of `items` (indices), starting with the head at (FromX, FromY). Open items come
// first. A closed item is cut only after every item whose box lies inside its own box (and is
// smaller, or equal and listed later), so holes precede their outline and a part sitting in
// another's hole precedes that hole. Painted items of one group keep their list order instead,
// so a filled shape drawn over its part stays over it. Among the items allowed next, the one
// whose start is nearest the head wins; ties keep list order.
std::vector<std::size_t> CutOrder(const std::vector<TCutItem> &items, double FromX = 0,
                                  double FromY = 0);

} // namespace lumbrava::geometry
