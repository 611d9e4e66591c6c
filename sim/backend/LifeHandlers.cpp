// The simulator's answers for the life screens: the fixtures of fixtures/life.json; handlers with state of
// their own join them here.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installLifeHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/life.json");
}

}  // namespace sim
