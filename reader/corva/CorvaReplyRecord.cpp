/*
 * Gives access to the members of a reply record by number instead of by field name. A compile-time
 * table holds the number, kind, offset and size of each listed member; the byte and integer
 * readers look up a row and check its kind before they touch the record, and the piece reader
 * combines both to cut an array to its used length. Nothing here changes the record or keeps
 * state, so the calls need no order.
 */
#include "reader/corva/CorvaReplyRecord.h"

#include <cstring>
#include <type_traits>

namespace corva {

// The table relies on offsetof, which needs standard layout, and the readers take members out as
// plain bytes. A std::string member or a virtual function therefore has to stop the build here.
static_assert(std::is_standard_layout_v<CorvaReplyRecord> && std::is_trivially_copyable_v<CorvaReplyRecord>);

namespace {

#define CORVA_BYTES(n, field) \
    CorvaRecordMember { n, #field, CorvaRecordMember::Kind::Bytes, offsetof(CorvaReplyRecord, field), sizeof(CorvaReplyRecord::field) }
#define CORVA_INTEGER(n, field) \
    CorvaRecordMember { n, #field, CorvaRecordMember::Kind::Integer, offsetof(CorvaReplyRecord, field), sizeof(CorvaReplyRecord::field) }

// Offsets follow the struct by themselves, but the numbers are typed by hand: mac is the 45th
// member, and 45 + 7 gives 52.
constexpr CorvaRecordMember kMembers[] = {
    CORVA_BYTES(1, raw),
    CORVA_INTEGER(2, rawLen),
    CORVA_INTEGER(3, status),
    CORVA_BYTES(4, classCode),
    CORVA_BYTES(5, psamNo),
    CORVA_INTEGER(6, psamNoLen),
    CORVA_BYTES(7, pan),
    CORVA_INTEGER(8, panLen),
    CORVA_BYTES(9, hardSerialNo),
    CORVA_INTEGER(10, hardSerialNoLen),
    CORVA_BYTES(11, cardPlaintext),
    CORVA_INTEGER(12, cardPlaintextLen),
    CORVA_BYTES(13, cardEncryption),
    CORVA_INTEGER(14, cardEncryptionLen),
    CORVA_BYTES(15, trackEncryption),
    CORVA_INTEGER(16, trackEncryptionLen),
    CORVA_BYTES(17, trackPlaintext),
    CORVA_INTEGER(18, trackPlaintextLen),
    CORVA_BYTES(19, trackA),
    CORVA_INTEGER(20, trackALen),
    CORVA_BYTES(21, trackB),
    CORVA_INTEGER(22, trackBLen),
    CORVA_BYTES(23, pin),
    CORVA_INTEGER(24, pinLen),
    CORVA_BYTES(52, mac),
    CORVA_INTEGER(53, macLen),
    CORVA_INTEGER(54, expiryLen),
    CORVA_BYTES(55, expiry),
    CORVA_INTEGER(56, icDataLen),
    CORVA_BYTES(57, icData),
    CORVA_INTEGER(58, cardSeqLen),
    CORVA_BYTES(59, cardSeq),
    CORVA_INTEGER(76, cardTypeLen),
    CORVA_BYTES(77, cardType),
};

#undef CORVA_BYTES
#undef CORVA_INTEGER

}  // namespace

std::span<const CorvaRecordMember> corvaRecordMembers() { return kMembers; }

const CorvaRecordMember* corvaRecordMember(int number) {
    for (const auto& m : kMembers)
        if (m.number == number) return &m;
    return nullptr;
}

std::optional<fnd::ByteView> corvaRecordBytes(const CorvaReplyRecord& record, int number) {
    const auto* m = corvaRecordMember(number);
    if (!m || m->kind != CorvaRecordMember::Kind::Bytes) return std::nullopt;
    // The view points into the record, so it must not outlive it.
    return fnd::ByteView(reinterpret_cast<const uint8_t*>(&record) + m->offset, m->size);
}

std::optional<int64_t> corvaRecordInteger(const CorvaReplyRecord& record, int number) {
    const auto* m = corvaRecordMember(number);
    if (!m || m->kind != CorvaRecordMember::Kind::Integer) return std::nullopt;
    const auto* at = reinterpret_cast<const uint8_t*>(&record) + m->offset;
    // Members 12 and 14 are int8_t and the other integers int32_t, so the size picks the type. A
    // stored byte 0xC8 comes back as -56, not 200.
    if (m->size == 1) {
        int8_t v;
        std::memcpy(&v, at, 1);
        return v;
    }
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

fnd::ByteView corvaRecordPiece(const CorvaReplyRecord& record, int dataNumber, int lengthNumber) {
    const auto bytes = corvaRecordBytes(record, dataNumber);
    const auto length = corvaRecordInteger(record, lengthNumber);
    // The sign is tested before the cast to size_t, which would turn -1 into a huge count and
    // return the whole array. For trackA (19, 20) a length of 30 gives 30 bytes and 150 gives 100.
    if (!bytes || !length || *length <= 0) return {};
    return bytes->first(std::min(size_t(*length), bytes->size()));
}

}  // namespace corva
