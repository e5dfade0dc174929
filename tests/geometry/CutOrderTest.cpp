#include "geometry/CutOrder.h"

#include <gtest/gtest.h>

namespace lumbrava::geometry {
namespace {

// A closed square of side `a` with its lower-left corner at (x, y), cut from that corner.
TCutItem square(double x, double y, double a) {
    return {x, y, x + a, y + a, x, y, x, y, false};
}

TEST(CutOrder, NearestNextFromTheOrigin) {
    // A row of squares listed out of order; then one far up, nearer the last than the first.
    const std::vector<TCutItem> items{square(40, 0, 5), square(0, 0, 5), square(20, 0, 5),
                                      square(40, 30, 5), square(10, 0, 5)};
    EXPECT_EQ(CutOrder(items), (std::vector<std::size_t>{1, 4, 2, 0, 3}));
    // From the far corner the row is taken the other way.
    EXPECT_EQ(CutOrder(items, 45, 35), (std::vector<std::size_t>{3, 0, 2, 4, 1}));
}

TEST(CutOrder, WhatLiesInsideComesFirst) {
    // An outline (0), its hole (1), a part standing in that hole (2) with a hole of its own
    // (3), and an open line (4) far away: the line first, then from the inside out.
    const std::vector<TCutItem> items{square(0, 0, 100),
                                      square(10, 10, 80),
                                      square(30, 30, 20),
                                      square(35, 35, 10),
                                      {200, 0, 210, 0, 200, 0, 210, 0, true}};
    EXPECT_EQ(CutOrder(items), (std::vector<std::size_t>{4, 3, 2, 1, 0}));
}

TEST(CutOrder, EqualBoxesAndEmptyLists) {
    EXPECT_TRUE(CutOrder({}).empty());
    // Two figures with the same box wait for each other in neither direction twice: the
    // later one goes first, and the order is complete.
    const std::vector<TCutItem> items{square(0, 0, 10), square(0, 0, 10)};
    EXPECT_EQ(CutOrder(items), (std::vector<std::size_t>{1, 0}));
}

TEST(CutOrder, PaintedItemsOfOnePartKeepTheirOrder) {
    // A filled plate (0) with a filled disc drawn over it (1), and a second part (2) standing
    // in the plate's box: the disc stays after its plate only when both are painted and of
    // one group; across groups, and for unpainted items, what lies inside comes first.
    const auto item = [](TCutItem i, std::size_t group, bool painted) {
        i.Group = group;
        i.Painted = painted;
        return i;
    };
    struct Row {
        std::vector<TCutItem> items;
        std::vector<std::size_t> order;
    };
    const Row rows[] = {
        {{item(square(0, 0, 80), 0, true), item(square(10, 10, 16), 0, true)}, {0, 1}},
        {{item(square(0, 0, 80), 0, true), item(square(10, 10, 16), 0, false)}, {1, 0}},
        {{item(square(0, 0, 80), 0, true), item(square(10, 10, 16), 1, true)}, {1, 0}},
        {{item(square(0, 0, 80), 0, true), item(square(10, 10, 16), 0, true),
          item(square(40, 40, 20), 1, true)},
         {2, 0, 1}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(CutOrder(row.items), row.order);
}

} // namespace
} // namespace lumbrava::geometry
