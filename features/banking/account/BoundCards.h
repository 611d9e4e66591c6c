#pragma once
// What the screens over the server's bound cards share: the list request by bind type, the cards of its
// reply and the unbind request.
#include <memory>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
#include "protocol/ModelBankCard.h"

namespace banking {

constexpr const char* kCardList = "GetBankCardList2";
constexpr const char* kCardUnbind = "BankCardUnBind";

// The logged-in user's mobile number.
std::string userMobileNo();

// The request for the first ten bound cards of the kind ("01" withdrawal, "02" transfer payee, "04" credit
// card) with the loading text; asked for again (back on screen, a card unbound), it replaces the request still
// out, which may have been answered before the change.
road::Request boundCardsRequest(const char* bindType, const char* loading);
// The cards of a list reply, in the server's order; entries that are not records are skipped. With
// entries given, the records behind the cards are appended there in the same order.
std::vector<ModelBankCard> boundCardsOf(const fnd::Value& reply, fnd::Array* entries = nullptr);
// The request that unbinds the card.
road::Request unbindRequest(const ModelBankCard& card);

}  // namespace banking
