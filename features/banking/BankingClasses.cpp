#include "features/banking/BankingClasses.h"

void registerBankingClasses() {}
