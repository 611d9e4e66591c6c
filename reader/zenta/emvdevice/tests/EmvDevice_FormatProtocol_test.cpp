// The message table of the core's TLV protocol.
#include <gtest/gtest.h>

#include "platform/foundation/Format.h"
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"

namespace zenta {
namespace {

TEST(EmvDevice_FormatProtocol, EveryNameCarriesItsIdExceptTheProbeAndTheConnectivityReport) {
    const fnd::Dictionary table = EmvDevice_FormatProtocol::GetCmdSetDict();
    // Pins the table size: adding or removing a message means changing this number too.
    EXPECT_EQ(table.size(), 163u);
    for (const auto& [name, id] : table) {
        SCOPED_TRACE(name);
        // Two names are exceptions to the suffix rule. For the others the text after the last
        // "_0x" is the ID: "HostCmd_StartEmv_0x8200" gives "8200".
        if (name == "HostCmd_IsDeviceHere_Freq_9000and5000")
            EXPECT_EQ(id.stringValue(), "FF");
        else if (name == "HostCmd_CheckServerConnectivity_0xXXXX")
            EXPECT_EQ(id.stringValue(), "0000");
        else
            EXPECT_EQ(id.stringValue(), name.substr(name.rfind("_0x") + 3));
        // The reverse lookup has to return the same name; two names sharing an ID would fail for
        // at least one of them.
        EXPECT_EQ(EmvDevice_FormatProtocol::getCommandNameByCommandID(id.stringValue()), name) << "ids are unique";
    }
}

TEST(EmvDevice_FormatProtocol, EachHostAcknowledgementFollowsItsReaderMessage) {
    const fnd::Dictionary table = EmvDevice_FormatProtocol::GetCmdSetDict();
    int acks = 0;
    for (const auto& [name, id] : table) {
        if (name.rfind("HostAck_", 0) != 0) continue;
        ++acks;
        SCOPED_TRACE(name);
        const unsigned ack = unsigned(std::stoul(id.stringValue(), nullptr, 16));
        // Drops the top bit and steps back by one: 8240 becomes 0240 and then 0239, the ID of
        // DeviceResult_GetKsn_0x0239.
        const std::string readerID = fnd::format("%04X", {int((ack & 0x7FFF) - 1)});
        // An ID missing from the table gives an empty name, which then fails the prefix check.
        const std::string reader = EmvDevice_FormatProtocol::getCommandNameByCommandID(readerID);
        EXPECT_TRUE(reader.rfind("Device", 0) == 0) << "reader message " << readerID << " is " << reader;
        EXPECT_NE(ack & 0x8000, 0u) << "sent by the host";
    }
    // Also keeps the test from passing with no acknowledgement matched at all.
    EXPECT_EQ(acks, 25);
}

TEST(EmvDevice_FormatProtocol, LookupsAndSpellings) {
    EXPECT_EQ(EmvDevice_FormatProtocol::getCmdIdByName("HostCmd_StartEmv_0x8200"), "8200");
    EXPECT_EQ(EmvDevice_FormatProtocol::getCmdIdByName("HostCmd_Init_0x50"), "50");
    // The key is spelled with a single "f", and callers must use it exactly so.
    EXPECT_EQ(EmvDevice_FormatProtocol::getCmdIdByName("HostCmd_APDU_PowerOfIcc_0x8252"), "8252");
    EXPECT_FALSE(EmvDevice_FormatProtocol::getCmdIdByName("HostCmd_APDU_PowerOffIcc_0x8252").has_value())
        << "names are exact strings";
    EXPECT_FALSE(EmvDevice_FormatProtocol::containsCmdName("hostcmd_startemv_0x8200"));
    EXPECT_EQ(EmvDevice_FormatProtocol::getCommandNameByCommandID("9999"), "");
    EXPECT_EQ(EmvDevice_FormatProtocol::GetCmdSetDict(), EmvDevice_FormatProtocol::GetCmdSetDict());
}

}  // namespace
}  // namespace zenta
