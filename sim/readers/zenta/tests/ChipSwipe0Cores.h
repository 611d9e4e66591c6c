#pragma once
// The shared older ChipSwipe core's full reset, as its own background stop and unknown-id handling make it,
// from a file of its own so that the core's header stays out of the EMV device core's way.

namespace sim::zenta::testing {

void resetOlderChipSwipeCore();

}  // namespace sim::zenta::testing
