// Reader type names, the readers' order-number form, the trace number and the adapter reports.
#include "reader/manager/POSTypes.h"

#include <gtest/gtest.h>

#include "common/PlistReader.h"
#include "reader/manager/AudioBaseManager.h"
#include "reader/manager/QmPOSManager.h"

namespace {

// The codes that must answer UNKNOWN lie right beside the known ranges: 0 and 7 around 1 to 6, 20
// and 27 around 21 to 26. A new reader type moves one of these edges, so its row has to change
// along with the name table.
TEST(POSTypes, NamesByCode) {
    struct Case {
        POSType code;
        const char* name;
    };
    const Case cases[] = {{1, "CORVA_DEZERO"}, {2, "CORVA_DFB"},    {3, "CORVA_PRINT"}, {4, "ZENTA_SWIPE"},
                          {5, "RINYO_SWIPE"},  {6, "ZENTA_EMV"},    {21, "ZENTA_M360"}, {22, "ZENTA_M188"},
                          {23, "ZF_ZF200"},    {24, "CORVA_BTDFB"}, {25, "V50"},        {26, "ZENTA_M361"},
                          {0, "UNKNOWN"},      {7, "UNKNOWN"},      {20, "UNKNOWN"},    {27, "UNKNOWN"},
                          {-1, "UNKNOWN"}};
    for (const Case& c : cases) EXPECT_EQ(QmPOSManager::posTypeString(c.code), c.name) << c.code;
    // 20 and 21 are the two sides of the lower Bluetooth limit, so a limit that is off by one
    // fails here.
    EXPECT_FALSE(isBluetoothPOSType(20));
    EXPECT_TRUE(isBluetoothPOSType(21));
}

// Each UTF-16 code unit is written as its decimal value minus 18, and the numbers are joined
// without padding or separator. "A1" is 65 and 49, giving 47 and 31, so "4731". "中" is 20013,
// giving 19995. The surrogate pair 55357 and 56832 gives 55339 and 56814, which shows that units
// are counted and not code points.
TEST(POSTypes, ReaderOrderIdTakesEachCodeUnitMinusEighteen) {
    struct Case {
        const char* orderId;
        const char* expected;
    };
    // The malformed row is two adjacent literals because a hex escape takes every hex digit that
    // follows, so "\xFF1" would be a single escape. The bad byte reads as 65533, giving 65515, and
    // the "1" after it still gives 31.
    const Case cases[] = {
        {"A1", "4731"},
        {"12", "3132"},
        {"", ""},
        {"\x12", "0"},                 // code 18
        {"\x01", "-17"},               // below 18 the sign shows
        {"中", "19995"},               // U+4E2D
        {"\xF0\x9F\x98\x80", "5533956814"},  // U+1F600 as the pair D83D DE00
        {"\xFF" "1", "6551531"},       // a malformed byte reads as U+FFFD
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderOrderID(c.orderId), c.expected) << c.orderId;
}

// The counter is static state, so the first expectation holds only if nothing drew a trace number
// before it.
TEST(POSTypes, TraceNumbersAreConsecutiveAndDoNotWrap) {
    EXPECT_EQ(QmPOSManager::getTransLogo(), "000001");
    EXPECT_EQ(QmPOSManager::getTransLogo(), "000002");
    // The value set is the last number used, not the next one: after 999999 the next call answers
    // 1000000. Six digits are a minimum width, so the seventh digit is kept.
    QmPOSManager::setTransLogo(999999);
    EXPECT_EQ(QmPOSManager::getTransLogo(), "1000000");
}

// Records every report an adapter sends.
struct Recorder : ZkPOSDelegate {
    // Each callback is flattened into one string, so one vector comparison checks the kind of
    // report, its type, its text and how many came.
    std::vector<std::string> reports;
    void zkPOSKsn(POSType t, const std::string& s) override { reports.push_back("ksn " + std::to_string(t) + " " + s); }
    void zkPOSCardNo(POSType t, const std::string& s) override {
        reports.push_back("cardNo " + std::to_string(t) + " " + s);
    }
    // A missing password is written as "none", which keeps it apart from an empty one.
    void zkPOSCardData(POSType t, const std::string& s, const std::optional<std::string>& p) override {
        reports.push_back("cardData " + std::to_string(t) + " " + s + " " + p.value_or("none"));
    }
    void zkPOSPosState(POSType t, POSStateType state, const std::string& m) override {
        reports.push_back("state " + std::to_string(t) + " " + std::to_string(state) + " " + m);
    }
};

TEST(AudioBaseManager, ReportsCarryTheAdapterTypeOrZeroForAFailure) {
    struct Case {
        std::function<void(AudioBaseManager&)> send;
        const char* report;
    };
    const Case cases[] = {
        {[](AudioBaseManager& a) { a.didGetKsn("K"); }, "ksn 4 K"},
        {[](AudioBaseManager& a) { a.didGetKsnFaield("获取失败"); }, "ksn 0 获取失败"},
        {[](AudioBaseManager& a) { a.didGetCardNo("N"); }, "cardNo 4 N"},
        {[](AudioBaseManager& a) { a.didGetCardNoFaield("E"); }, "cardNo 0 E"},
        {[](AudioBaseManager& a) { a.didGetCardData("D"); }, "cardData 4 D none"},
        {[](AudioBaseManager& a) { a.didGetCardData("D", std::string("000000")); }, "cardData 4 D 000000"},
        {[](AudioBaseManager& a) { a.didGetCardDataFaield("E"); }, "cardData 0 E none"},
        {[](AudioBaseManager& a) { a.didPOSStateTypeChange(POSStateEnded, "超时，请重试"); }, "state 4 2 超时，请重试"},
    };
    auto adapter = fnd::make<AudioBaseManager>();
    // Type 4 is set so that the 0 in the failure reports can't be mistaken for the adapter's own
    // type.
    adapter->setCurrentPosType(4);
    auto recorder = std::make_shared<Recorder>();
    adapter->setListener(recorder);
    for (const Case& c : cases) {
        // Clearing before each row means that exactly one report must arrive; a missing or second
        // one makes the vectors differ.
        recorder->reports.clear();
        c.send(*adapter);
        EXPECT_EQ(recorder->reports, std::vector<std::string>{c.report});
    }
    // The first row's didGetKsn connected the adapter, and the failures and the ended state in
    // later rows must not undo that.
    EXPECT_TRUE(adapter->isConnected()) << "set by the reader number";
    adapter->setListener(nullptr);
    recorder->reports.clear();
    adapter->didGetKsn("K");
    EXPECT_TRUE(recorder->reports.empty()) << "a detached adapter reports to nobody";
}

// The bundle's reader list: Bluetooth models first, then the audio-jack ones, each a known reader type.
TEST(POSTypes, TheBundleReaderListNamesKnownTypesBluetoothFirst) {
    const fnd::Value sections = PlistReader::getDictionary("DeviceType", "POSLIST");
    ASSERT_TRUE(sections.array());
    // The section index carries the meaning below: section 0 must hold only Bluetooth types and
    // section 1 none.
    ASSERT_EQ(sections.array()->size(), 2u);
    for (size_t s = 0; s < 2; ++s) {
        ASSERT_TRUE(sections[s].array());
        EXPECT_FALSE(sections[s].array()->empty());
        for (const fnd::Value& row : *sections[s].array()) {
            const POSType type = POSType(row["deviceTag"].integerValue());
            EXPECT_NE(QmPOSManager::posTypeString(type), "UNKNOWN") << type;
            EXPECT_EQ(isBluetoothPOSType(type), s == 0) << type;
            EXPECT_FALSE(row["deviceName"].stringValue().empty());
        }
    }
}

}  // namespace
