/*
 * Loads EMV settings and records into the reader, one request and one reply per call. Both paths
 * return -1 when the exchange fails and their own negative code when the reader answers with a
 * nonzero status.
 */
#include "reader/zf200/arq/ArqEmvFileCpp.h"

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr uint8_t kType = 0xE1;
}

int ArqEmvFileCpp::emvConfigSet(EmvConfig config) {
    static constexpr const char* tag = "Arq.EmvConfigSet";
    auto t = transceiver();
    t->setArqTimeOut();
    const fnd::Bytes request = config.outEmvConfig();
    t->appendParameter(request.data(), int(request.size()));
    if (exchange(tag, kType, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(tag, "other error: respond = %d  ret = %d", respond, 0);
        return -5;
    }
    return 0;
}

// Shared by the AID and CAPK loads, which differ in command id, log tag and the result for a
// refused record: -7 for AID, -6 for CAPK. A negative length is refused with -2 before a frame is
// built.
int ArqEmvFileCpp::update(const char* tag, uint8_t id, const uint8_t* data, int len, int failure) {
    if (len < 0) {
        Log::e(tag, "Bad args: inLen err.");
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    t->appendParameter(data, len);
    if (exchange(tag, kType, id, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    if (respond != 0) {
        Log::e(tag, "other error: respond = %d   ret = %d", respond, 0);
        return failure;
    }
    return 0;
}

int ArqEmvFileCpp::emvAidUpdate(const uint8_t* data, int len) { return update("Arq.EmvAidUpdate", 0x03, data, len, -7); }

int ArqEmvFileCpp::emvCapkUpdate(const uint8_t* data, int len) {
    return update("Arq.EmvCapkUpdate", 0x06, data, len, -6);
}

}  // namespace zf200
