// The radio readers' adapters, as the console's card and PIN commands reach them, and what the simulated
// readers send of a test card.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Settings.h"
#include "sim/console/ConsoleParts.h"
#include "sim/readers/corva/SimCorvaBleReader.h"
#include "sim/readers/v50/SimV50.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"
#include "sim/readers/zf200/SimZf200.h"

namespace sim {

namespace {

std::string chipTag(const TestCard& card, const char* tag, const std::string& otherwise) {
    const fnd::Value* value = card.chipRecord.find(tag);
    return value && value->isText() ? value->stringValue() : otherwise;
}

// The Corva Bluetooth reader: its card read waits for a card swiped or inserted (before or during the read)
// and then for the PIN typed on its pad (`pin`, before or after the card), and a card and a PIN serve one
// read (the reader's own script gives its encrypted blocks, its PIN block that of the PIN typed); a card swiped
// or inserted while the read has its card (the pad asks for the PIN, or the card went to the phone, which has
// not ended the read) is not read, and a PIN typed once the read took its PIN goes nowhere.
class CorvaRadio : public RadioReader {
public:
    CorvaRadio() {
        reader_->model().setCardPerRead(true);
        reader_->model().setPinPad(true);
    }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheralPtr(); }
    const char* service() const override { return SimCorvaBleReader::kService; }
    std::string swipe(const TestCard& card) override { return load(card, SimCorvaReader::EmvCard::Swipe); }
    std::string insert(const TestCard& card) override { return load(card, SimCorvaReader::EmvCard::Chip); }
    std::string pin(const std::string& digits) override {
        if (!reader_->enterPin(digits)) return console::pinGoesNowhere("corvabt");
        return {};
    }
    bool padAsksForPin() const override { return reader_->model().waitsForPin(); }

private:
    std::string load(const TestCard& card, SimCorvaReader::EmvCard kind) {
        reader_->model().setCardNumber(card.pan);
        reader_->model().setExpiry(card.expiry);
        reader_->model().setEmvCard(kind);
        if (reader_->presentCard()) return {};
        return console::corvaCardNotRead(card, "corvabt", reader_->model().waitsForPin());
    }
    std::shared_ptr<SimCorvaBleReader> reader_ =
        SimCorvaBleReader::create("8E2F0000-0000-4000-8000-000000000024", "CORVA-BT 01");
};

// The zf200: a swipe or an insert reaches a read already waiting; its PIN entry waits for the PIN typed on
// its pad (`pin`, before or after the card). A card given while its read has its card is not read, and a PIN
// typed once the read has its PIN goes nowhere.
class Zf200Radio : public RadioReader {
public:
    Zf200Radio() { reader_->setPin(std::nullopt); }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheral(); }
    const char* service() const override { return SimZf200::kService; }
    std::string swipe(const TestCard& card) override {
        if (auto refused = refusal(card)) return *refused;
        reader_->removeCard();
        reader_->swipe(Console::zf200Card(card));
        return {};
    }
    std::string insert(const TestCard& card) override {
        if (auto refused = refusal(card)) return *refused;
        reader_->removeCard();
        reader_->insert(Console::zf200Card(card));
        return {};
    }
    std::string pin(const std::string& digits) override {
        if (!reader_->typePin(digits)) return console::pinGoesNowhere("zf200");
        return {};
    }
    bool padAsksForPin() const override { return reader_->waitsForPin(); }

private:
    std::optional<std::string> refusal(const TestCard& card) const {
        if (!reader_->readHasItsCard()) return std::nullopt;
        const char* waits = reader_->waitsForPin()           ? " and asks for its PIN"
                            : reader_->readWaitsForOutcome() ? " and waits for the payment's outcome"
                                                             : "";
        return console::cardNotRead(card, "zf200", waits);
    }
    std::shared_ptr<SimZf200> reader_ = SimZf200::create();
};

// The V50: its master key is the simulator's own, sent under the application's transport key. Its PIN
// entry waits for the PIN typed on its pad (`pin`, before or after the card). A card given while its read has its
// card is not read, and a PIN typed once the read has its PIN goes nowhere.
class V50Radio : public RadioReader {
public:
    V50Radio() {
        const auto transmitKey = fnd::Settings::current().hexBytes("v50.TransmitKey").value_or(fnd::Bytes(16, 0));
        reader_->setDeviceInfo("12345678", "0000000000001234", masterKey(), transmitKey);
        reader_->setPinTypedOnPad(true);
    }
    std::shared_ptr<SimPeripheral> peripheral() const override { return reader_->peripheral(); }
    const char* service() const override { return SimV50::kService; }
    std::string swipe(const TestCard& card) override {
        return given(card, SimV50::Card::swiped(";" + card.track2 + "?"));
    }
    std::string pin(const std::string& digits) override {
        if (!reader_->typePin(digits)) return console::pinGoesNowhere("v50");
        return {};
    }
    bool padAsksForPin() const override { return reader_->waitsForPin(); }
    std::string insert(const TestCard& card) override {
        const std::string sequence = chipTag(card, "5F34", "01");
        return given(card, SimV50::Card::inserted(
                               fnd::fromHex("9F2608A1B2C3D4E5F60708" "9F270180" "5F3401" + sequence).value_or(fnd::Bytes{}),
                               card.track2 + "|00" + sequence, "0" + sequence));
    }
    static fnd::Bytes masterKey() { return fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value_or(fnd::Bytes{}); }

private:
    // A card given while the read has its card is not read.
    std::string given(const TestCard& card, SimV50::Card presented) {
        if (reader_->readHasItsCard())
            return console::cardNotRead(card, "v50", reader_->waitsForPin() ? " and asks for its PIN" : "");
        reader_->presentCard(std::move(presented));
        return {};
    }

    std::shared_ptr<SimV50> reader_ = SimV50::create();
};

}  // namespace

namespace console {

std::unique_ptr<RadioReader> makeCorvaRadio(bool) { return std::make_unique<CorvaRadio>(); }
std::unique_ptr<RadioReader> makeZf200Radio(bool) { return std::make_unique<Zf200Radio>(); }
std::unique_ptr<RadioReader> makeV50Radio(bool) { return std::make_unique<V50Radio>(); }
fnd::Bytes v50MasterKey() { return V50Radio::masterKey(); }
std::unique_ptr<RadioReader> makeM360(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M360", oldFirmware); }
std::unique_ptr<RadioReader> makeM188(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M188", oldFirmware); }
std::unique_ptr<RadioReader> makeM361(bool oldFirmware) { return std::make_unique<ZazuDadRadio>("M361", oldFirmware); }

// What a ZENTA reader sends of a swiped card: its track 2 as ASCII in tag C2.
fnd::Bytes zentaStripeMessage(const TestCard& card) { return zenta::tlvItems({{"C2", fnd::toHex(fnd::view(card.track2))}}); }

// What a ZENTA chip reader sends as its card data (tag CB): the chip's data objects in TLV.
fnd::Bytes zentaChipData(const TestCard& card) {
    fnd::Bytes out;
    for (const auto& [tag, value] : card.chipRecord) {
        const fnd::Bytes item = zenta::tlvItems({{tag, value.stringValue()}});
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

}  // namespace console

SimZf200::Card Console::zf200Card(const TestCard& card) {
    SimZf200::Card c;
    c.pan = card.pan;
    c.track2 = card.track2;
    std::replace(c.track2.begin(), c.track2.end(), '=', 'D');
    c.expiry = card.expiry;
    c.serviceCode = card.serviceCode;
    c.panSequence = chipTag(card, "5F34", "01");
    c.expiryDate = chipTag(card, "5F24", card.expiry + "31");
    c.track2Equivalent = c.track2 + (c.track2.size() % 2 ? "F" : "");
    return c;
}

}  // namespace sim
