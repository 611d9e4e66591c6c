/*
 * Writes the magnetic read request into a transceiver and decodes the reply held by one. After a
 * leading byte the reply has 10 + 4 + 3 bytes of card fields, then three tracks, each behind its
 * own length byte. Decoding goes through locals, which reach the members only after the last
 * track.
 */
#include "reader/zf200/arq/MagcCard.h"

#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr const char* kTag = "MagcCard";
}

int MagcCard::buildTransceiver(ArqTransceiver* t) const {
    if (t == nullptr) return 0;
    t->appendParameter(readFlag_);
    t->appendParameter(block_.data(), int(block_.size()));
    t->appendParameterDec2Bcd(timeout_, 4);
    t->appendParameter(request1_);
    t->appendParameterDec2Bcd(long(requestData_.size()), 2);
    t->appendParameter(requestData_.data(), int(requestData_.size()));
    t->appendParameter(request2_);
    return 1;
}

int MagcCard::analyseTransceiver(const ArqTransceiver* t) {
    if (t == nullptr) {
        Log::e(kTag, "Bad argument. trans == NULL.");
        return -2;
    }
    // Only the presence of byte 0 counts; its value is not examined, and the card fields start at
    // offset 1.
    uint8_t first = 0;
    if (t->getFrameData(&first, 1, 0, 1) != 1) {
        Log::e(kTag, "MagcRead need to call first and have 0 return.");
        return -1;
    }
    int at = 1;
    // Moves on only after a full read; a negative result is passed through and a short read
    // becomes -2.
    auto read = [&](uint8_t* dst, int count) {
        const int r = t->getFrameData(dst, count, at, count);
        if (r == count) at += count;
        return r == count ? 0 : (r < 0 ? r : -2);
    };
    std::array<uint8_t, 10> account{};
    std::array<uint8_t, 4> expiry{};
    std::array<uint8_t, 3> service{};
    std::optional<fnd::Bytes> tracks[3];
    int r = read(account.data(), 10);
    if (r == 0) r = read(expiry.data(), 4);
    if (r == 0) r = read(service.data(), 3);
    for (auto& track : tracks) {
        uint8_t len = 0;
        if (r == 0) r = read(&len, 1);
        // After a failure the remaining tracks are passed over with r kept. A zero length leaves
        // the track without a value, not with an empty buffer.
        if (r != 0 || len == 0) continue;
        fnd::Bytes bytes(len);
        r = read(bytes.data(), len);
        if (r == 0) track = std::move(bytes);
    }
    if (r != 0) return r;
    account_ = account;
    expiry_ = expiry;
    service_ = service;
    track1_ = std::move(tracks[0]);
    track2_ = std::move(tracks[1]);
    track3_ = std::move(tracks[2]);
    return 0;
}

}  // namespace zf200
