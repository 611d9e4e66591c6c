// The cards presented to simulated readers and the PIN checks of card requests, against the card the request's
// card data carries: typed on the phone, or in the PIN block of a reader's pad read with the reader type's key; and the cards' wrong tries in a row, counted per
// card whatever took the PIN and kept with the accounts.
#include <algorithm>
#include <cctype>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Format.h"
#include "sim/backend/BackendSimulatorImpl.h"
#include "sim/backend/ReaderPinBlocks.h"

namespace sim {

namespace {

// The wrong PIN tries in a row of a card, by the keyed digest of its number.
struct KeptPinTries {
    std::string cardMac;
    long long wrong = 0;
};

const kept::Field<KeptPinTries> kPinTriesFields[] = {
    {.key = "cardMac", .member = &KeptPinTries::cardMac, .nonEmpty = true},
    {.key = "wrong", .member = &KeptPinTries::wrong, .min = 0, .max = kPinTriesAllowed},
};

}  // namespace

// A card as the PIN tries know it: the digest of its number keyed with the back end's secret, so that neither the
// number nor anything that gives it back is kept.
std::string BackendSimulator::Impl::pinCard(const std::string& cardNumber) const {
    return fnd::crypto::hmacSha256Hex(fnd::view(config.pinTriesKey), fnd::view(cardNumber));
}

// The cards' wrong tries kept in the accounts' file (absent: none); nothing when they do not read.
std::optional<std::map<std::string, int>> BackendSimulator::Impl::readPinTries(const fnd::Value& file) {
    auto read = kept::readList<KeptPinTries>(file, kKeptPinTriesList, kPinTriesFields, kept::kMayBeAbsent);
    if (!read) return std::nullopt;
    unkeyedTriesRead = !file[kKeptUnkeyedPinTriesList].isNil();
    std::map<std::string, int> tries;
    for (const KeptPinTries& card : *read) tries[card.cardMac] = int(card.wrong);
    return tries;
}

fnd::Value BackendSimulator::Impl::keptPinTries() const {
    std::vector<KeptPinTries> tries;
    for (const auto& [card, wrong] : wrongPinTries)
        if (wrong > 0) tries.push_back({card, wrong});
    return kept::writeList<KeptPinTries>(tries, kPinTriesFields);
}

namespace {

// The byte the simulated ZENTA ZazuDad readers mask each character of their card data with.
constexpr unsigned char kZazuDadMask = 0x5A;

// Whether the card data, hexadecimal text, holds the card number as the simulated readers put it: its digits as
// they stand (packed decimal, a track in hexadecimal), each digit's character code ("62" -> "3632"), or that
// code masked as the ZazuDad readers send it.
bool carriesCardNumber(const std::string& cardInfo, const std::string& number) {
    if (number.empty()) return false;
    std::string upper = cardInfo;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string characters, masked;
    for (char digit : number) {
        characters += fnd::format("%02X", static_cast<unsigned char>(digit));
        masked += fnd::format("%02X", static_cast<unsigned char>(digit) ^ kZazuDadMask);
    }
    return upper.find(number) != std::string::npos || upper.find(characters) != std::string::npos ||
           upper.find(masked) != std::string::npos;
}

}  // namespace

BackendSimulator::Impl::RequestCard BackendSimulator::Impl::requestCard(const std::string& cardInfo) const {
    for (auto it = presentedCards.rbegin(); it != presentedCards.rend(); ++it)
        if (carriesCardNumber(cardInfo, it->number)) return {it->number, it->pin};
    return {presentedCardNumber, presentedCardPin};
}

void BackendSimulator::setPresentedCardPin(std::optional<std::string> pin) {
    std::lock_guard lock(impl_->m);
    impl_->presentedCardPin = std::move(pin);
    impl_->presentedCardNumber.reset();
    impl_->presentedCards.clear();
    // A card known by its PIN alone is a card of its own each time it is presented.
    if (impl_->wrongPinTries.erase(impl_->pinCard("")) > 0) impl_->keepAccounts();
}

bool BackendSimulator::isPresentedCardPin(const std::string& pin) const {
    std::lock_guard lock(impl_->m);
    return !impl_->presentedCardPin || *impl_->presentedCardPin == pin;
}

void BackendSimulator::setPresentedCard(std::string cardNumber, std::string pin) {
    std::lock_guard lock(impl_->m);
    auto& cards = impl_->presentedCards;
    std::erase_if(cards, [&](const auto& card) { return card.number == cardNumber; });
    // A session presents a handful of cards; the oldest go first past a bound.
    constexpr size_t kCardsKept = 16;
    if (cards.size() >= kCardsKept) cards.erase(cards.begin());
    cards.push_back({cardNumber, pin});
    impl_->presentedCardNumber = std::move(cardNumber);
    impl_->presentedCardPin = std::move(pin);
}

std::optional<std::string> BackendSimulator::presentedCardNumber() const {
    std::lock_guard lock(impl_->m);
    return impl_->presentedCardNumber;
}

std::optional<std::string> BackendSimulator::cardNumberOf(const BackendRequest& request) const {
    std::lock_guard lock(impl_->m);
    return impl_->requestCard(request.field("cardInfo").value_or("")).number;
}

void BackendSimulator::setReaderPinKey(std::string posType, fnd::Bytes key) {
    std::lock_guard lock(impl_->m);
    impl_->readerPinKeys[std::move(posType)] = std::move(key);
}

bool BackendSimulator::cardPinAccepted(const BackendRequest& request) const {
    const std::string cardInfo = request.field("cardInfo").value_or("");
    const std::string marker = cardInfo.substr(0, 2);
    std::lock_guard lock(impl_->m);
    const Impl::RequestCard card = impl_->requestCard(cardInfo);
    if (!card.pin) return true;
    if (marker == "FF" || marker == "ff" || marker == "FC" || marker == "fc")
        return request.field("cardPassword").value_or("") == *card.pin;
    const auto key = impl_->readerPinKeys.find(request.field("posType").value_or(""));
    if (key == impl_->readerPinKeys.end()) return true;
    // The pad's PIN: its block must be where the reader type puts it and read as the card's PIN.
    const auto pin = card.number ? readReaderPin(key->first, cardInfo, key->second, *card.number,
                                                 request.field("transLogNo").value_or(""))
                                 : std::nullopt;
    return pin == card.pin;
}

BackendSimulator::CardPinVerdict BackendSimulator::checkCardPin(const BackendRequest& request) {
    const bool right = cardPinAccepted(request);
    std::lock_guard lock(impl_->m);
    const Impl::RequestCard card = impl_->requestCard(request.field("cardInfo").value_or(""));
    if (!card.pin) return right ? CardPinVerdict::Accepted : CardPinVerdict::Wrong;
    int& wrong = impl_->wrongPinTries[impl_->pinCard(card.number.value_or(""))];
    if (wrong >= kPinTriesAllowed) return CardPinVerdict::Blocked;
    const int before = std::exchange(wrong, right ? 0 : wrong + 1);
    if (wrong != before) impl_->keepAccounts();
    if (right) return CardPinVerdict::Accepted;
    return wrong >= kPinTriesAllowed ? CardPinVerdict::Blocked : CardPinVerdict::Wrong;
}

size_t BackendSimulator::resetPinTries(const std::optional<std::string>& cardNumber) {
    std::lock_guard lock(impl_->m);
    auto& tries = impl_->wrongPinTries;
    size_t reset = 0;
    for (auto it = tries.begin(); it != tries.end();) {
        if (cardNumber && it->first != impl_->pinCard(*cardNumber)) {
            ++it;
            continue;
        }
        reset += it->second > 0;
        it = tries.erase(it);
    }
    if (reset > 0) impl_->keepAccounts();
    return reset;
}

}  // namespace sim
