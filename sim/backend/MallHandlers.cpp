// The simulator's answers for the mall screens: the fixtures of fixtures/mall.json; handlers with state of
// their own join them here.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installMallHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/mall.json");
}

}  // namespace sim
