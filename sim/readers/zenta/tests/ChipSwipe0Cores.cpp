// The legacy cores the EMV device core switches to, from a file of their own: their headers and the core's
// are kept out of one another's way.
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"
#include "sim/readers/zenta/tests/ChipSwipe0Cores.h"

namespace sim::zenta::testing {

std::shared_ptr<::zenta::ChipSwipe0Api> olderChipSwipeCore() { return ::zenta::ChipSwipe0Controller::sharedController(); }
void resetOlderChipSwipeCore() { ::zenta::ChipSwipe0Controller::sharedController()->resetChipSwipe0Controller(); }

}  // namespace sim::zenta::testing
