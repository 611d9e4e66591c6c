#pragma once
// The reply record that the Corva reply parser fills and hands to the listener with dataArrive. Every array
// has a fixed width and each length member counts the bytes used in its array; the parser never sets a
// length beyond its array.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/foundation/Bytes.h"

namespace corva {

struct CorvaReplyRecord {
    uint8_t raw[1024];
    int32_t rawLen;
    int32_t status;
    uint8_t classCode[2];
    uint8_t psamNo[100];
    int32_t psamNoLen;
    uint8_t pan[20];
    int32_t panLen;
    uint8_t hardSerialNo[40];
    int32_t hardSerialNoLen;
    uint8_t cardPlaintext[50];
    int8_t cardPlaintextLen;
    uint8_t cardEncryption[50];
    int8_t cardEncryptionLen;
    uint8_t trackEncryption[200];
    int32_t trackEncryptionLen;
    uint8_t trackPlaintext[200];
    int32_t trackPlaintextLen;
    uint8_t trackA[100];
    int32_t trackALen;
    uint8_t trackB[100];
    int32_t trackBLen;
    uint8_t pin[50];
    int32_t pinLen;
    bool macOk;
    uint8_t vendor[200];
    int32_t vendorLen;
    uint8_t terminalId[100];
    int32_t terminalIdLen;
    uint8_t userInput[100];
    int32_t userInputLen;
    uint8_t random[20];
    int32_t randomLen;
    uint8_t cardNo[40];
    int32_t cardNoLen;
    uint8_t cdmw[500];
    int32_t cdmwLen;
    int32_t track1Len;
    int32_t track2Len;
    int32_t track3Len;
    uint8_t ksn[40];
    int32_t ksnLen;
    uint8_t version[20];
    int32_t versionLen;
    uint8_t mac[50];
    int32_t macLen;
    int32_t expiryLen;
    uint8_t expiry[4];
    int32_t icDataLen;
    uint8_t icData[300];
    int32_t cardSeqLen;
    uint8_t cardSeq[16];
    int32_t cvmLen;
    uint8_t cvm[3];
    uint8_t encData[100];
    int32_t encDataLen;
    int32_t throughLen;
    int32_t throughIndex;
    uint8_t throughData[500];
    int32_t icResult;
    int32_t scriptLen;
    uint8_t script[20];
    int32_t icRespLen;
    uint8_t icResp[255];
    int32_t paramLen;
    uint8_t param[500];
    int32_t deviceKindLen;
    uint8_t deviceKind[2];
    int32_t cardTypeLen;
    uint8_t cardType[2];
    int32_t bleNameLen;
    uint8_t bleName[100];
    int32_t bleMacLen;
    uint8_t bleMac[100];
    int32_t bleVerLen;
    uint8_t bleVer[100];
    int32_t verDateLen;
    uint8_t verDate[100];
    int32_t initMasterKey;
    int32_t initMacKey;
    int32_t initDataKey;
    int32_t initPinKey;

    // The raw reply bytes as received.
    fnd::ByteView rawBytes() const { return {raw, size_t(rawLen)}; }
};

// The card data string and the Bluetooth adapter name the record's members by number in declared order,
// counting seven members that this record does not carry between the PIN and the MAC: numbers 1-24 are
// the first 24 members above, and from the MAC (52) on a number is seven above the member's position.
// The table covers the numbers those readers use.
struct CorvaRecordMember {
    enum class Kind { Bytes, Integer };
    int number;
    const char* name;
    Kind kind;
    size_t offset;
    size_t size;
};

std::span<const CorvaRecordMember> corvaRecordMembers();
const CorvaRecordMember* corvaRecordMember(int number);

// The bytes of an array member (its whole width); nothing for a number outside the table or an integer member.
std::optional<fnd::ByteView> corvaRecordBytes(const CorvaReplyRecord& record, int number);
// The value of a length or other integer member; nothing for a number outside the table or an array member.
std::optional<int64_t> corvaRecordInteger(const CorvaReplyRecord& record, int number);
// The used bytes of an array member as its length member counts them: empty when the length is 0 or less,
// never more than the array holds.
fnd::ByteView corvaRecordPiece(const CorvaReplyRecord& record, int dataNumber, int lengthNumber);

}  // namespace corva
