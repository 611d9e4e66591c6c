#pragma once
// The shared older ChipSwipe core, for the EMV device core to switch to.
#include <memory>

#include "reader/zenta/padswiper/ChipSwipe0Api.h"

namespace sim::zenta::testing {

std::shared_ptr<::zenta::ChipSwipe0Api> olderChipSwipeCore();
// The older core's full reset, as its own background stop and unknown-id handling make it.
void resetOlderChipSwipeCore();

}  // namespace sim::zenta::testing
