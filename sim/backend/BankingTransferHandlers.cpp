// The simulator's part for transfers: the help texts of the payee lists and the withdrawal list's footer
// (fixtures/banking-transfer.json). The demo account's two payees (bind type "02") are in the same file and
// seed the bank-card store (BankCardHandlers.cpp); the transfer itself is an ordinary order.
#include "sim/backend/FeatureHandlers.h"

namespace sim {

void installBankingTransferHandlers(BackendSimulator& simulator) {
    installFixtureFile(simulator, fixtureDirectory() + "/banking-transfer.json");
}

}  // namespace sim
