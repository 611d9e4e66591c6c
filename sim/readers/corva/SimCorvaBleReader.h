#pragma once
// The Bluetooth front end of the simulated Corva reader: a transparent-UART peripheral (TRANS_RX for 'M'
// command frames, TRANS_TX for 'm' reply frames in 20-byte chunks, the connection-parameter and air-patch
// characteristics) with Device Information revision texts, module memory behind the vendor commands, and the
// shared reader model as its reply brain.
//
//   auto reader = sim::SimCorvaBleReader::create("8E2F…", "CORVA-BT 01");
//   reader->setRevisions("5348534895838080", "50485051485048");  // the patched module generation
//   radio->add(reader->peripheral());
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/Bytes.h"
#include "sim/ble/SimPeripheral.h"
#include "sim/readers/corva/SimCorvaReader.h"

namespace sim {

class SimCorvaBleReader : public std::enable_shared_from_this<SimCorvaBleReader> {
public:
    static constexpr const char* kService = "49535343-FE7D-4AE5-8FA9-9FAFD205E455";
    static constexpr const char* kTransRx = "49535343-8841-43F4-A8D4-ECBE34729BB3";
    static constexpr const char* kTransTx = "49535343-1E4D-4BD9-BA61-23C647249616";
    static constexpr const char* kConnectionParameter = "49535343-6DAA-4D02-ABF6-19569ACA69FE";
    static constexpr const char* kAirPatch = "49535343-ACA3-481C-91EC-D85E28A60318";

    // TRANS_RX offers Write, or with writeProperty false only Write Without Response.
    static std::shared_ptr<SimCorvaBleReader> create(std::string identifier, std::string name,
                                                     bool writeProperty = true);

    SimPeripheral& peripheral() { return *peripheral_; }
    std::shared_ptr<SimPeripheral> peripheralPtr() { return peripheral_; }
    SimCorvaReader& model() { return *model_; }
    // Presents a card to a reader whose model takes one card per read: a read already waiting gets it now.
    // False when the reader does not take it (its read has its card: it asks for the PIN, or it sent the card
    // and the phone has not ended it while linked).
    bool presentCard();
    // Types a PIN on the pad of a reader whose model has one: a read waiting for it answers now. False when the
    // PIN goes nowhere (the pad asks for no PIN of a read, see SimCorvaReader::setPinPad).
    bool enterPin(std::string pin);

    void setRevisions(const std::string& hardware, const std::string& firmware);
    void setMemory(uint16_t address, fnd::Bytes bytes);
    fnd::Bytes memory(uint16_t address, size_t length) const;
    // The status of the vendor event answering `command` (0 unless set).
    void setVendorStatus(uint8_t command, uint8_t status);
    // Which of the model's reply layouts the reader speaks: the F2F one gives the KSN with its version, as a
    // device-kind-5 reader does; the FSK one (the default) the KSN with the serial number.
    void setLayout(SimCorvaReader::Modem layout);
    // The next reply frame (or the one `skipping` frames later) goes out with a wrong check byte.
    void corruptNextReply(int skipping = 0);

    // An 'm' reply frame around reply data: 0x6D, big-endian length, the data, XOR of all before.
    static fnd::Bytes replyFrame(fnd::ByteView data);

    SimCorvaBleReader(std::string identifier, std::string name, bool writeProperty);

private:
    void vendorCommand(SimPeripheral& p, const fnd::Bytes& in);
    void command(const fnd::Bytes& in);
    void send(const std::vector<SimCorvaReader::Reply>& replies);

    std::shared_ptr<SimPeripheral> peripheral_;
    std::shared_ptr<SimCorvaReader> model_ = std::make_shared<SimCorvaReader>();
    mutable fnd::Mutex m_;
    std::map<uint16_t, uint8_t> memory_;
    std::map<uint8_t, uint8_t> vendorStatus_;
    int corruptIn_ = -1;  // frames before the corrupted one; -1 none
    SimCorvaReader::Modem layout_ = SimCorvaReader::Modem::Fsk;
};

}  // namespace sim
