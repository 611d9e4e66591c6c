#pragma once
// The link-engine stand-in of the EMV device core's reply road, with builders of API command frames and of the
// channel results the engine hands to onDataReceived.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "reader/zenta/emvdevice/tests/EmvFakeEngine.h"
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta::replytest {

// The fake link engine as the reply road's tests use it: no audio state after a send (those tests drive the
// state themselves), the classic link counted as the core's own protocol whenever it is connected, and the
// sends read back as command names and channel acknowledgements.
class ReplyEngine : public zenta::testing::FakeEngine {
public:
    using Sent = Send;
    ReplyEngine() { reportSentState = false; }

    std::vector<Sent> take() { return takeSends(); }
    // "ACK 0 1/2", "NACK 6 1/2", "HostAck_..." or the command name, in the order sent.
    std::vector<std::string> takeLines() {
        std::vector<std::string> out;
        for (const auto& s : take()) {
            const std::string id = s.record["apiCommandID"].stringValue();
            if (s.transport == "audioInit" || s.transport == "btv4Init" || s.transport == "btv2Init") {
                out.push_back("HostCmd_Init_0x50");
            } else if (id.empty()) {
                const int status = s.record["intChannelStatus"].intValue();
                out.push_back(std::string(status == 0 ? "ACK " : "NACK ") + std::to_string(status) + " " +
                              s.record["currentBlockIndex"].stringValue() + "/" + s.record["maxBlockIndex"].stringValue());
            } else {
                out.push_back(EmvDevice_FormatProtocol::getCommandNameByCommandID(id));
            }
        }
        return out;
    }
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() override { return btv2Connected; }
};

// TLV bytes of (tag, hex value) pairs, in order.
inline fnd::Bytes tlv(std::initializer_list<std::pair<const char*, std::string>> items) {
    fnd::Bytes out;
    for (const auto& [tag, value] : items) {
        const auto item = EmvTlvUtility::getTlvData(tag, fnd::Value(value));
        out.insert(out.end(), item->begin(), item->end());
    }
    return out;
}

// An API command frame: id, status, length, data, CRC-8.
inline fnd::Bytes apiFrame(uint16_t id, uint8_t status, const fnd::Bytes& data) {
    fnd::Bytes f{uint8_t(id >> 8), uint8_t(id), status, uint8_t(data.size() >> 8), uint8_t(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(GA_DataConversions::CalculateCrc8(f));
    return f;
}

// The engine's result for a valid channel frame carrying `payload` as block cur of max.
inline fnd::Dictionary channelResult(const fnd::Bytes& payload, int cur = 0, int max = 0, int status = 0,
                                     bool resend = false) {
    fnd::Bytes whole{uint8_t(status | (resend ? 0x40 : 0)), uint8_t((max << 4) | cur), uint8_t(payload.size() >> 8),
                     uint8_t(payload.size())};
    whole.insert(whole.end(), payload.begin(), payload.end());
    whole.push_back(GA_DataConversions::CalculateCrc8(whole));
    return fnd::Dictionary{{"isResend", resend},           {"maxBlockIndex", max},
                           {"currentBlockIndex", cur},     {"channelStatus", status},
                           {"channelDataLength", int(payload.size())}, {"channelData", payload},
                           {"wholeReceivedData", whole}};
}

}  // namespace zenta::replytest
