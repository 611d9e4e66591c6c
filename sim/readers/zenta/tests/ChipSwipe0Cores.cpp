/*
 * Lets tests reset the shared ChipSwipe0Controller without including its header.
 */
#include "sim/readers/zenta/tests/ChipSwipe0Cores.h"

#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace sim::zenta::testing {

// Without the leading ::, zenta would resolve to sim::zenta here.
void resetOlderChipSwipeCore() { ::zenta::ChipSwipe0Controller::sharedController()->resetChipSwipe0Controller(); }

}  // namespace sim::zenta::testing
