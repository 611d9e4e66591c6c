#pragma once
// One transport's command set and reply parser over a recording owner, and a parse run on a reply thread
// as the transports run it, so that each callback shows its thread and whether the parser waited for it
// (a waited-for callback comes before "return").
#include <memory>
#include <string>

#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/CorvaReplyParser.h"
#include "reader/corva/tests/CorvaRecordingOwner.h"

namespace corva::testing {

struct CorvaTwin {
    explicit CorvaTwin(CorvaTransport transport)
        : commands(std::make_shared<CorvaCommandSet>(transport, owner)), parser(commands) {}

    // Parses on a thread named "reply" and lets the world run until every callback has happened.
    int parse(fnd::ByteView reply, CorvaReplyRecord& record) {
        int result = 0;
        bool done = false;
        fnd::Thread::start("reply", [&] {
            result = parser.ParseResult(reply, record);
            owner.note("return");
            done = true;
        });
        EXPECT_TRUE(fnd::testing::world().runUntil([&] { return done; }, std::chrono::seconds(1)));
        fnd::testing::world().runUntilIdle();
        return result;
    }

    CorvaRecordingOwner owner;
    std::shared_ptr<CorvaCommandSet> commands;
    CorvaReplyParser parser;
};

// Every field of the record that is set, after class, code and status: "0300/00 cardNo=3132".
inline std::string describe(const CorvaReplyRecord& r) {
    std::string out = fnd::format("%02x%02x/%02x", r.classCode[0], r.classCode[1], r.status);
    auto bytes = [&](const char* name, const uint8_t* field, long length) {
        if (length > 0) out += fnd::format(" %s=%s", name, fnd::toHex(fnd::ByteView(field, size_t(length)), false));
    };
    auto number = [&](const char* name, long value) {
        if (value) out += fnd::format(" %s=%ld", name, value);
    };
    bytes("psamNo", r.psamNo, r.psamNoLen);
    bytes("pan", r.pan, r.panLen);
    bytes("hardSerialNo", r.hardSerialNo, r.hardSerialNoLen);
    bytes("cardPlaintext", r.cardPlaintext, r.cardPlaintextLen);
    bytes("cardEncryption", r.cardEncryption, r.cardEncryptionLen);
    bytes("trackEncryption", r.trackEncryption, r.trackEncryptionLen);
    bytes("trackPlaintext", r.trackPlaintext, r.trackPlaintextLen);
    bytes("trackA", r.trackA, r.trackALen);
    bytes("trackB", r.trackB, r.trackBLen);
    bytes("pin", r.pin, r.pinLen);
    number("macOk", r.macOk);
    bytes("vendor", r.vendor, r.vendorLen);
    bytes("terminalId", r.terminalId, r.terminalIdLen);
    bytes("userInput", r.userInput, r.userInputLen);
    bytes("random", r.random, r.randomLen);
    bytes("cardNo", r.cardNo, r.cardNoLen);
    bytes("cdmw", r.cdmw, r.cdmwLen);
    number("track1Len", r.track1Len);
    number("track2Len", r.track2Len);
    number("track3Len", r.track3Len);
    bytes("ksn", r.ksn, r.ksnLen);
    bytes("version", r.version, r.versionLen);
    bytes("mac", r.mac, r.macLen);
    bytes("expiry", r.expiry, r.expiryLen);
    bytes("icData", r.icData, r.icDataLen);
    bytes("cardSeq", r.cardSeq, r.cardSeqLen);
    bytes("cvm", r.cvm, r.cvmLen);
    bytes("encData", r.encData, r.encDataLen);
    number("throughIndex", r.throughIndex);
    bytes("throughData", r.throughData, r.throughLen);
    number("icResult", r.icResult);
    bytes("script", r.script, r.scriptLen);
    bytes("icResp", r.icResp, r.icRespLen);
    bytes("param", r.param, r.paramLen);
    bytes("deviceKind", r.deviceKind, r.deviceKindLen);
    bytes("cardType", r.cardType, r.cardTypeLen);
    bytes("bleName", r.bleName, r.bleNameLen);
    bytes("bleMac", r.bleMac, r.bleMacLen);
    bytes("bleVer", r.bleVer, r.bleVerLen);
    bytes("verDate", r.verDate, r.verDateLen);
    number("initMasterKey", r.initMasterKey);
    number("initMacKey", r.initMacKey);
    number("initDataKey", r.initDataKey);
    number("initPinKey", r.initPinKey);
    return out;
}

}  // namespace corva::testing
