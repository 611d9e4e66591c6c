// Reader bytes through the zf200 link's receive path: chunk reassembly, the receive state machine, and every
// reader of reply data (status, data copies, BCD fields, the magnetic read record, the EMV outcome).
// The first input byte sets the chunk size; the rest is the byte stream from the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/foundation/Log.h"
#include "reader/zf200/arq/ArqFrameAssembler.h"
#include "reader/zf200/arq/ArqTransceiver.h"
#include "reader/zf200/arq/EmvReturn.h"
#include "reader/zf200/arq/MagcCard.h"

namespace {

void readReply(zf200::ArqTransceiver& t, const uint8_t* data, size_t size) {
    t.setReceiveFlag(true);
    t.getFrameRespond();
    t.check83TypeRespond();
    t.check50TypeRespond();
    const int len = t.getFrameDataLen();
    uint8_t out[1100];
    for (int offset : {-1, 0, 1, 2, len - 1, len}) {
        for (int count : {0, 1, 2, 4, 8, len, len + 1}) {
            t.getFrameData(out, int(sizeof out), offset, count);
            long value = 0;
            if (count <= 8) t.getFrameBcd(offset, count, value);
        }
    }
    zf200::MagcCard card;
    card.analyseTransceiver(&t);
    // As the EMV start reads it: the reply data behind two zero status bytes.
    uint8_t outcome[2 + 1024] = {0, 0};
    if (len <= 1024 && t.getFrameData(outcome + 2, 1024, 0, len) == len) {
        zf200::EmvReturn ret;
        ret.inEmvReturn(outcome, len + 2, 0);
    }
    zf200::EmvReturn raw;
    raw.inEmvReturn(data, int(size), 0);
    t.setReceiveFlag(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {  // malformed input is expected here: keep its log lines out of the output
        fnd::Log::setSink([](const fnd::LogLine&) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const size_t chunk = size_t(data[0] % 64) + 1;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    zf200::ArqSimpleTransceiver t;
    zf200::ArqFrameAssembler assembler;
    for (size_t at = 0; at < length; at += chunk) {
        const int n = int(std::min(chunk, length - at));
        const int frameLen = assembler.take(stream + at, n);
        if (frameLen > 0 && t.receiveframe(assembler.frame(), frameLen) > 0) readReply(t, stream, length);
    }
    if (t.receiveframe(stream, int(length)) > 0) readReply(t, stream, length);
    return 0;
}
