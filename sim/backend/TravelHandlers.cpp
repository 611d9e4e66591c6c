// The simulator's answers for the travel screens: the fixtures of fixtures/travel.json; handlers with state of
// their own join them here.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installTravelHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/travel.json");
}

}  // namespace sim
