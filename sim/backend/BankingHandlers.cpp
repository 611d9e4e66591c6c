// The simulator's answers for the banking screens: the fixtures of fixtures/banking.json; handlers with state of
// their own join them here.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installBankingHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/banking.json");
}

}  // namespace sim
