#pragma once
// What the screens over the server's bound cards share: the list request by bind type, the cards of its
// reply, the unbind request, and the checks of their replies.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "features/kit/ReplyCheck.h"
#include "protocol/ModelBankCard.h"

namespace banking {

constexpr const char* kCardList = "GetBankCardList2";
constexpr const char* kCardUnbind = "BankCardUnBind";

// The logged-in user's mobile number.
std::string userMobileNo();

// Asks for the first ten bound cards of the kind ("01" withdrawal, "02" transfer payee, "04" credit card)
// with the loading text; nothing while the list business is switched off.
void requestBoundCards(VarnelViewController& screen, const char* bindType, const char* loading);
// The cards of a list reply, in the server's order; entries that are not records are skipped. With
// entries given, the records behind the cards are appended there in the same order.
std::vector<ModelBankCard> boundCardsOf(const fnd::Value& reply, fnd::Array* entries = nullptr);
// Asks the server to unbind the card; false (and nothing sent) while the business is switched off.
bool requestUnbind(VarnelViewController& screen, const ModelBankCard& card);
// The replies of a screen that lists bound cards and unbinds them: the list's check first, then the unbind's.
const std::vector<kit::ReplyCheck>& listAndUnbindChecks();

}  // namespace banking
