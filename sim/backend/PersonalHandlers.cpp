// The simulator's answers for the personal screens: the fixtures of fixtures/personal.json; handlers with state of
// their own join them here.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installPersonalHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/personal.json");
}

}  // namespace sim
