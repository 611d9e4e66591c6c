#pragma once
// What the console's files share: readers of the shell's words, and the simulated readers' adapters and card
// replies (ReaderAdapters.cpp) that the reader commands (ReaderCommands.cpp) act on.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Text.h"
#include "sim/console/Console.h"
#include "sim/readers/zenta/ZentaZazuDadOldReader.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"

namespace sim::console {

// The console's word for a card the reader does not read because its read has its card; `tail` says what that read
// does meanwhile (" and asks for its PIN").
inline std::string cardNotRead(const TestCard& card, const std::string& reader, const std::string& tail) {
    return "! card " + card.name + " not read: the " + reader + "'s read has its card" + tail;
}

// A Corva reader's read has its card while its pad asks for the PIN, and once it sent the card until the phone
// ends the read.
inline std::string corvaCardNotRead(const TestCard& card, const std::string& reader, bool asksForPin) {
    return cardNotRead(card, reader, asksForPin ? " and asks for its PIN" : " until the phone ends it");
}

// The console's word for a PIN typed on a reader's pad (or keypad) that asks for no PIN of the read.
inline std::string pinGoesNowhere(const std::string& reader, const char* pad = "pad") {
    return "PIN typed on the " + reader + "'s " + pad + ", which asks for no PIN of this read: it goes nowhere";
}

// The phone is in Shanghai. Its position reaches only the location updates already started, which on a first
// run begin after the guide; so the console reports it again when the person logs in, plugs a reader or opens
// a pay URL, before any card payment asks for a fix.
void reportPosition();

inline std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    for (auto& w : fnd::text::split(text, " "))
        if (!w.empty()) out.push_back(w);
    return out;
}

inline bool isDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The radio readers, each made with older firmware or current (the readers of one firmware ignore it).
std::unique_ptr<RadioReader> makeCorvaRadio(bool oldFirmware);
std::unique_ptr<RadioReader> makeZf200Radio(bool oldFirmware);
std::unique_ptr<RadioReader> makeV50Radio(bool oldFirmware);
// The simulated V50's master key, which the back end reads the V50 pad's PIN blocks with.
fnd::Bytes v50MasterKey();
std::unique_ptr<RadioReader> makeM360(bool oldFirmware);
std::unique_ptr<RadioReader> makeM188(bool oldFirmware);
std::unique_ptr<RadioReader> makeM361(bool oldFirmware);

// A ZazuDad reader (M360, M188, M361) with current or older firmware: the cardholder confirms the amount it
// shows, presents a card and, on the M360 and M361, types the PIN on its keypad; the M361 prints the
// receipts. The two firmwares are two simulated readers of the same name.
class ZazuDadRadio : public RadioReader {
public:
    using Reader = zenta::ZentaZazuDadReader;
    ZazuDadRadio(const std::string& model, bool oldFirmware)
        : reader_(oldFirmware ? std::shared_ptr<Reader>(std::make_shared<zenta::ZentaZazuDadOldReader>(
                                    model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A5" + model))
                              : std::make_shared<zenta::ZentaZazuDadTlvReader>(
                                    model, "0001", "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4" + model)),
          peripheral_(reader_->peripheral()),
          oldFirmware_(oldFirmware) {}
    std::shared_ptr<SimPeripheral> peripheral() const override { return peripheral_; }
    const char* service() const override { return "FFA0"; }
    std::string swipe(const TestCard& card) override { return present(card, false); }
    std::string insert(const TestCard& card) override { return present(card, true); }
    // The PIN goes with the card whose read asks for it: the keypad answers the read's PIN step with the typed
    // digits judged against that card's PIN, not the card presented last.
    std::string pin(const std::string& digits) override {
        if (!reader_->pinOnKeypad()) return "! the " + reader_->model() + " takes the PIN on the phone's PIN screen";
        const auto card = cardPins_.find(reader_->cardInUse());
        const bool right = card != cardPins_.end() && digits == card->second;
        if (!reader_->enterPin(right ? Reader::kPinEntered : Reader::kPinIncorrect))
            return pinGoesNowhere(reader_->model(), "keypad");
        return {};
    }
    bool padAsksForPin() const override { return reader_->waitsForPin(); }
    // The cardholder's key; nothing when the reader shows no amount and no read of it waits for a refusal.
    std::optional<Reader::Confirmed> confirm(bool yes) {
        const auto done = reader_->confirm(yes);
        if (done == Reader::Confirmed::Nothing) return std::nullopt;
        return done;
    }
    // Whether the reader shows an amount and waits for the cardholder's key.
    bool showsAmount() const { return reader_->holding() == Reader::Step::Amount; }
    const std::string& model() const { return reader_->model(); }
    // The reader's printed receipts as text: a line per line feed, the pictures as "[signature]".
    std::vector<std::string> receiptLines() const {
        std::vector<std::string> lines;
        for (const auto& r : reader_->receipts()) {
            const auto printed = printedLines(r);
            lines.insert(lines.end(), printed.begin(), printed.end());
        }
        return lines;
    }
    bool hasPrinter() const { return reader_->hasPrinter(); }
    size_t receiptCount() const { return reader_->receipts().size(); }
    bool oldFirmware() const { return oldFirmware_; }

private:
    // A card given while the reader's read has its card, up to that read's end (on the M188 and after a swipe, the
    // phone's next read or cancel, which is all the reader sees of the phone's PIN screen and payment), goes into no
    // read and is not kept.
    std::string present(const TestCard& card, bool chip) {
        if (!reader_->present({.chip = chip, .pan = card.pan, .expiry = card.expiry}))
            return cardNotRead(card, reader_->model(),
                               reader_->waitsForPin() ? " and asks for its PIN on the keypad" : " and is not over");
        cardPins_[card.pan] = card.pin;
        return {};
    }
    // The printer stream read back: text commands (UTF-16) as their text, the separator as it is, pictures
    // as a mark, line feeds as line ends, every other command skipped by its length.
    static std::vector<std::string> printedLines(const fnd::Bytes& b) {
        std::vector<std::string> lines(1);
        size_t i = 0;
        auto has = [&](size_t n) { return b.size() - i >= n; };
        while (i < b.size()) {
            const uint8_t c = b[i];
            if (c == 0x0A) {
                lines.emplace_back();
                ++i;
            } else if (c == 0x1C && has(4) && b[i + 1] == 0x55) {
                const size_t n = size_t(b[i + 2]) | size_t(b[i + 3]) << 8;
                i += 4;
                for (size_t k = 0; k + 1 < n && has(2); k += 2, i += 2) fnd::text::appendUtf8(lines.back(), char32_t(b[i] << 8 | b[i + 1]));
                if (n % 2 && has(1)) ++i;
            } else if (c == 0x1C && has(7) && b[i + 1] == 0x28) {
                i += 7;
            } else if (c == 0x1B && has(4) && b[i + 1] == 0x2A) {
                const size_t width = size_t(b[i + 3]) | (has(5) ? size_t(b[i + 4]) << 8 : 0);
                i = std::min(b.size(), i + 5 + width);
                if (lines.back() != "[signature]") lines.back() += "[signature]";
                if (i < b.size() && b[i] == 0x0A) ++i;
            } else if (c == 0x1B && has(2) && b[i + 1] == 0x40) {
                i += 2;
            } else if ((c == 0x1B || c == 0x1D) && has(3)) {
                i += 3;
            } else {
                lines.back().push_back(char(c));
                ++i;
            }
        }
        return lines;
    }

    std::shared_ptr<Reader> reader_;
    std::shared_ptr<SimPeripheral> peripheral_;
    bool oldFirmware_;
    // The PIN of each card presented, by its number: the console's cardholders know their cards' PINs.
    std::map<std::string, std::string> cardPins_;
};

// What a ZENTA reader sends of a swiped card: its track 2 as ASCII in tag C2.
fnd::Bytes zentaStripeMessage(const TestCard& card);
// What a ZENTA chip reader sends as its card data (tag CB): the chip's data objects in TLV.
fnd::Bytes zentaChipData(const TestCard& card);

}  // namespace sim::console
