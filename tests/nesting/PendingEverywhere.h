#pragma once
// Sets the tests' switch that leaves every band-edge centre pending, for one scope: it is off
// again however the scope ends (a failed ASSERT returns early), so it never reaches the next
// test of the binary.

#include "nesting/uNestMasks.h"

namespace lumbrava::nesting {

class PendingEverywhere {
public:
    explicit PendingEverywhere(bool on = true) { set(on); }
    ~PendingEverywhere() { PendentesEmTodasAsBordas(false); }
    PendingEverywhere(const PendingEverywhere &) = delete;
    PendingEverywhere &operator=(const PendingEverywhere &) = delete;

    void set(bool on) { PendentesEmTodasAsBordas(on); }
};

} // namespace lumbrava::nesting
