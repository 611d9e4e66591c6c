/*
 * Turns a stream of host bytes into requests and posts framed answers on the main queue. receive()
 * fills inbox_, take() cuts checked frames out of it, and handle() looks up the handler by type
 * and id, applies one queued fault and passes the framed answer to send(). The constructor
 * installs default handlers, which a later on() or reply() for the same pair replaces. The card,
 * date and digest input live in the object, so one request can affect the answer to a later one.
 */
#include "sim/readers/zf200/SimArqReader.h"

#include <algorithm>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/DispatchQueue.h"
#include "reader/zf200/arq/ArqConverts.h"
#include "reader/zf200/arq/CRC16.h"

namespace sim {

namespace {

using zf200::ArqConverts;

// Both digits of each byte must be 0 to 9, so 0x1A fails on its low half. This runs before bcd2Dec
// so that a length is only computed from real digits.
bool validBcd(const uint8_t* bytes, int len) {
    for (int i = 0; i < len; ++i)
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9) return false;
    return true;
}

}  // namespace

SimArqReader::SimArqReader() {
    reply(0x00, 0x01, 0);
    on(0x0B, 0x03, [this](const ArqRequest& r) -> std::optional<ArqReply> {
        if (r.params.size() != 14) return ArqReply{0x0B01, {}};
        date_ = fnd::textOf(r.params);
        return ArqReply{};
    });
    on(0x0B, 0x04, [this](const ArqRequest&) -> std::optional<ArqReply> { return ArqReply{0, fnd::bytesOf(date_)}; });
    for (int i = 1; i <= 6; ++i) systemInfo_[i] = "INFO" + std::to_string(i);
    on(0x0B, 0x08, [this](const ArqRequest& r) -> std::optional<ArqReply> {
        auto it = r.params.size() == 1 ? systemInfo_.find(r.params[0]) : systemInfo_.end();
        if (it == systemInfo_.end()) return ArqReply{0x0B04, {}};
        ArqReply reply{0, {uint8_t(it->second.size())}};
        reply.data.insert(reply.data.end(), it->second.begin(), it->second.end());
        return reply;
    });
    on(0x06, 0x01, [this](const ArqRequest& r) { return digest(r, false); });
    on(0x06, 0x02, [this](const ArqRequest& r) { return digest(r, true); });
    on(0x03, 0x01, [this](const ArqRequest&) -> std::optional<ArqReply> {
        if (!card_) return ArqReply{0x0302, {}};
        ArqReply reply{0, {0x00}};
        auto& d = reply.data;
        d.insert(d.end(), card_->account.begin(), card_->account.end());
        d.insert(d.end(), card_->expiry.begin(), card_->expiry.end());
        d.insert(d.end(), card_->service.begin(), card_->service.end());
        // An empty track still contributes its zero length byte, which keeps the following tracks
        // in a readable position.
        for (const std::string* track : {&card_->track1, &card_->track2, &card_->track3}) {
            d.push_back(uint8_t(track->size()));
            d.insert(d.end(), track->begin(), track->end());
        }
        // A swipe serves one read; the next gets 0x0302 until swipe() is called again.
        card_.reset();
        return reply;
    });
    on(0xE0, 0x01, [this](const ArqRequest&) -> std::optional<ArqReply> { return ArqReply{0, emvOutcome_}; });
}

void SimArqReader::reply(uint8_t type, uint8_t id, uint16_t status, fnd::Bytes data) {
    on(type, id, [reply = ArqReply{status, std::move(data)}](const ArqRequest&) -> std::optional<ArqReply> {
        return reply;
    });
}

int SimArqReader::receive(fnd::ByteView bytes) {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    take();
    return int(bytes.size());
}

// Takes every complete, well-formed frame from the inbox; a frame that fails a check is recorded as refused
// and the search goes on from its next byte.
void SimArqReader::take() {
    for (;;) {
        // Without a start byte the search ends at end(), so the whole inbox is dropped as one
        // refusal. An empty inbox records nothing.
        auto start = std::find(inbox_.begin(), inbox_.end(), uint8_t(0x02));
        if (start != inbox_.begin()) {
            rejected_.push_back("bytes before the start byte");
            inbox_.erase(inbox_.begin(), start);
        }
        // Eight bytes reach through the two length bytes, the least needed to test the fields
        // below.
        if (inbox_.size() < 8) return;
        const uint8_t* f = inbox_.data();
        std::string fault;
        long n = 0;
        if (f[1] != 0x81 || f[2] != 0x01) {
            fault = "header";
        } else if (f[3] == 0) {
            fault = "sequence";
        } else if (!validBcd(f + 6, 2)) {
            fault = "length";
        } else {
            n = ArqConverts::bcd2Dec(f, 6, 2);
            // The cap stops a corrupt length from making the parser wait for thousands of bytes
            // that may never come.
            if (n > 1024) fault = "length";
        }
        if (fault.empty()) {
            // Eleven is the 8 bytes before the parameters, two of CRC and the end byte: 14
            // parameters make a 25-byte frame.
            if (inbox_.size() < size_t(n) + 11) return;
            // The CRC skips the start byte and runs through the last parameter; it travels low
            // byte first.
            const uint16_t crc = zf200::CRC16::crc16(0, f, 1, int(n) + 7);
            if (f[8 + n] != (crc & 0xFF) || f[9 + n] != (crc >> 8)) {
                fault = "crc";
            } else if (f[10 + n] != 0x03) {
                fault = "end";
            }
        }
        if (!fault.empty()) {
            rejected_.push_back(fault);
            // Only the false start byte goes, since a real frame may begin inside the refused
            // bytes. One bad frame can therefore leave several entries in rejected_.
            inbox_.erase(inbox_.begin());
            continue;
        }
        ArqRequest request;
        request.sequence = f[3];
        request.type = f[4];
        request.id = f[5];
        // These copies must precede the erase, because f points into inbox_.
        request.params.assign(f + 8, f + 8 + n);
        request.frame.assign(f, f + n + 11);
        inbox_.erase(inbox_.begin(), inbox_.begin() + n + 11);
        requests_.push_back(request);
        handle(requests_.back());
    }
}

void SimArqReader::handle(const ArqRequest& request) {
    // A request without a handler gets status 0 and no data; only a handler returning nothing
    // means silence.
    std::optional<ArqReply> answer = ArqReply{};
    if (auto it = handlers_.find({request.type, request.id}); it != handlers_.end()) answer = it->second(request);
    ArqFault fault{};
    bool faulty = false;
    // The fault is used up even when the handler stays silent.
    if (!faults_.empty()) {
        fault = faults_.front();
        faults_.erase(faults_.begin());
        faulty = true;
    }
    if (!answer || (faulty && fault == ArqFault::Silence)) return;
    uint8_t header1 = 0x81, header2 = 0x01;
    uint8_t id = request.id;
    if (faulty && fault == ArqFault::Header0181) std::tie(header1, header2) = std::pair{uint8_t(0x01), uint8_t(0x81)};
    if (faulty && fault == ArqFault::Header8181) header2 = 0x81;
    // Changed before framing, so the CRC is still valid and only the id is wrong.
    if (faulty && fault == ArqFault::WrongTypeId) id = uint8_t(id + 1);
    fnd::Bytes bytes = frame(request.sequence, request.type, id, *answer, header1, header2);
    // The third byte from the end is the CRC's low byte.
    if (faulty && fault == ArqFault::BadCrc) bytes[bytes.size() - 3] ^= 0x5A;
    if (faulty && fault == ArqFault::TrailingBytes) {
        bytes.insert(bytes.end(), {0xAA, 0x02, 0x03});
        // Posted as one chunk regardless of chunkSize_, so the extra bytes arrive together with
        // the frame's end.
        const fnd::Bytes whole = bytes;
        fnd::DispatchQueue::main().after(latency_, [out = output_, whole] {
            if (out) out(whole);
        });
        return;
    }
    if (faulty && fault == ArqFault::SplitInsideHeader) {
        // The cut falls after the type, before the id; the rest goes out through send().
        const fnd::Bytes head(bytes.begin(), bytes.begin() + 5);
        fnd::DispatchQueue::main().after(latency_, [out = output_, head] {
            if (out) out(head);
        });
        bytes.erase(bytes.begin(), bytes.begin() + 5);
    }
    send(std::move(bytes), latency_);
}

// With a chunk size of 20, 45 bytes leave as 20, 20 and 5. All chunks share one delay, so their
// order relies on the queue keeping posting order. Each holds a copy of output_, so a later
// setOutput() does not redirect it.
void SimArqReader::send(fnd::Bytes bytes, fnd::Duration delay) {
    for (size_t at = 0; at < bytes.size(); at += chunkSize_) {
        fnd::Bytes chunk(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + chunkSize_)));
        fnd::DispatchQueue::main().after(delay, [out = output_, chunk = std::move(chunk)] {
            if (out) out(chunk);
        });
    }
}

void SimArqReader::sendUnsolicited(uint8_t type, uint8_t id, const ArqReply& reply, fnd::Duration delay) {
    // Bypasses handle(), so no fault applies, and the sequence is always 1 rather than a request's
    // own.
    send(frame(1, type, id, reply), delay);
}

std::optional<ArqReply> SimArqReader::digest(const ArqRequest& r, bool sha256) {
    if (r.params.empty()) return ArqReply{0x0601, {}};
    const uint8_t flag = r.params[0];
    // Flag 0 starts a new input and flag 2 finishes it; a lone flag 2 is a complete one-chunk
    // digest.
    if (flag == 0 || (flag == 2 && digestChunk_ == 0)) {
        digestInput_.clear();
        digestChunk_ = 0;
    }
    digestInput_.insert(digestInput_.end(), r.params.begin() + 1, r.params.end());
    ++digestChunk_;
    ArqReply reply;
    // Chunks flagged 0, 1, 2 are answered with counts 1, 2, 3, and the hash follows only the last
    // count.
    ArqConverts::appendBcd(reply.data, digestChunk_, 2);
    if (flag == 2) {
        const fnd::Bytes sum = sha256 ? fnd::crypto::sha256(digestInput_) : fnd::crypto::sha1(digestInput_);
        reply.data.insert(reply.data.end(), sum.begin(), sum.end());
        digestInput_.clear();
        digestChunk_ = 0;
    }
    return reply;
}

fnd::Bytes SimArqReader::emvOutcome(int transRet, int result, const std::optional<fnd::Bytes>& pinBlock,
                                    const fnd::Bytes& chipData) {
    fnd::Bytes out;
    // The offset keeps small negative results encodable as digits: -1 is sent as 9999.
    ArqConverts::appendBcd(out, transRet + 10000, 4);
    ArqConverts::appendBcd(out, result + 10000, 4);
    out.insert(out.end(), {0x01, 0x00, 0x00, uint8_t(pinBlock ? 1 : 0)});
    if (pinBlock) out.insert(out.end(), pinBlock->begin(), pinBlock->end());
    ArqConverts::appendBcd(out, long(chipData.size()), 2);
    out.insert(out.end(), chipData.begin(), chipData.end());
    return out;
}

fnd::Bytes SimArqReader::frame(uint8_t sequence, uint8_t type, uint8_t id, const ArqReply& reply, uint8_t header1,
                               uint8_t header2) {
    fnd::Bytes f{0x02, header1, header2, sequence, type, id};
    // The length includes the two status bytes, so an answer without data carries 2.
    ArqConverts::appendBcd(f, long(reply.data.size()) + 2, 2);
    f.push_back(uint8_t(reply.status >> 8));
    f.push_back(uint8_t(reply.status & 0xFF));
    f.insert(f.end(), reply.data.begin(), reply.data.end());
    const uint16_t crc = zf200::CRC16::crc16(0, f.data(), 1, int(f.size()) - 1);
    f.insert(f.end(), {uint8_t(crc & 0xFF), uint8_t(crc >> 8), 0x03});
    return f;
}

}  // namespace sim
