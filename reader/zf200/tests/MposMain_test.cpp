#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/Tool.h"
#include "reader/zf200/ZF200EmvParameters.h"
#include "reader/zf200/arq/ArqConverts.h"
#include "reader/zf200/arq/ArqLcdCpp.h"
#include "reader/zf200/tests/Zf200Rig.h"

namespace zf200::testing {
namespace {

using fnd::Bytes;

constexpr const char* kPan = "6222021234567890123";
constexpr const char* kDeviceInfo = "123456781234567890ABCDEF";  // terminal id, then the PSAM number
constexpr const char* kOrder = "ORDER0001";
constexpr const char* kTrace = "000123";

// Reads a record field by field.
struct Cursor {
    const Bytes& data;
    size_t at = 0;
    Bytes take(size_t n) {
        EXPECT_LE(at + n, data.size()) << "record too short";
        n = std::min(n, data.size() - at);
        Bytes out(data.begin() + long(at), data.begin() + long(at + n));
        at += n;
        return out;
    }
    int byte() { return take(1).at(0); }
};

Bytes decrypt(const Bytes& cipher) { return fnd::crypto::tdesDecrypt(sim::SimZf200::testKey(), cipher).value(); }

// The parameter of an encryption request: index, data with BCD(2) length, parameter with BCD(2) length.
Bytes paramOf(const sim::ArqRequest& r) {
    const long n = ArqConverts::bcd2Dec(r.params.data(), 1, 2);
    return Bytes(r.params.begin() + 3 + n + 2, r.params.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a display command carried, as the reader's text bytes.
bool shown(const std::vector<sim::ArqRequest>& all, const std::string& text) {
    const auto wanted = arqText(text);
    if (!wanted) return false;
    for (const auto& r : all) {
        if (r.type != 0x01) continue;
        auto it = std::search(r.params.begin(), r.params.end(), wanted->begin(), wanted->end());
        if (it != r.params.end()) return true;
    }
    return false;
}

class MposMainFlow : public Zf200Rig {
protected:
    // The record of a card data string, after its marker and length (checked against the data).
    Bytes record(const std::string& marker) {
        std::lock_guard lock(reports->m);
        const std::string& s = reports->trackData;
        EXPECT_EQ(s.substr(0, 4), marker);
        const Bytes data = fnd::fromHex(s.substr(8)).value_or(Bytes{});
        EXPECT_EQ(std::stoi(s.substr(4, 4), nullptr, 16), int(data.size()));
        return data;
    }
};

TEST_F(MposMainFlow, ScanReportsEveryAdvertisementThenConnects) {
    main->startScanDevice();
    ASSERT_TRUE(world().runUntil([&] { return reports->found.size() >= 3; }, 2s));
    EXPECT_EQ(reports->count("find ZI200Z-B7C4E21"), reports->found.size());
    main->stopScanDevice();
    EXPECT_TRUE(reports->saw("finishFind"));
    EXPECT_FALSE(main->getConnectState());
    EXPECT_EQ(main->conectionDevice(reports->found.front()), 1);
    ASSERT_TRUE(waitFor("connected", 5s));
    EXPECT_EQ(main->deviceStatus(), 1);
    EXPECT_EQ(run([&] { return main->sendNullContent(1000); }), 0);
}

TEST_F(MposMainFlow, DeviceInfoReadsTheReaderOnceWithTheLocalDate) {
    connect();
    world().setTimeZone("Asia/Shanghai");
    fnd::DeviceLocale::setTimeZone("Asia/Shanghai");
    world().setDate(fnd::Date{1767225600.0});  // 2026-01-01 00:00 UTC
    std::shared_ptr<MyDevice> device;
    run([&] {
        device = main->getDeviceInfo();
        return 0;
    });
    ASSERT_TRUE(device);
    EXPECT_EQ(device->psam, "1234567890ABCDEF");
    EXPECT_EQ(device->termid, "12345678");
    EXPECT_EQ(device->mySoftVersion, "0102");
    EXPECT_EQ(device->hardVersion, "0304");
    EXPECT_EQ(device->screenLight, "05");
    EXPECT_EQ(device->myAppVersion, "_V1.5.11\r\n");
    EXPECT_EQ(device->needUpdate, 0);
    EXPECT_EQ(zf->reader().date(), "20260101080000");
    std::vector<int> order;
    for (const auto& r : zf->reader().requests())
        order.push_back(r.type == 0x0B && r.id == 0x08 ? r.params.at(0) : r.type * 256 + r.id);
    EXPECT_EQ(order, (std::vector<int>{0x0B03, 1, 3, 2, 4, 6, 0x0B0B}));
    zf->reader().clearRequests();
    run([&] { return main->getDeviceInfo() == device ? 0 : 1; });
    EXPECT_TRUE(zf->reader().requests().empty()) << "the record is cached for the link";
}

TEST_F(MposMainFlow, DeviceInfoFailureReportsThePositiveCode) {
    connect();
    zf->reader().reply(0x0B, 0x08, 0x0B04);
    EXPECT_EQ(run([&] { return main->getDeviceInfo() ? 1 : 0; }), 0);
    EXPECT_EQ(reports->all(), std::vector<std::string>{"error 3 设备初始化失败=-3"});
    EXPECT_EQ(main->deviceStatus(), 1);
}

TEST_F(MposMainFlow, ReaderWithoutUtf8VersionNeedsUpdate) {
    connect();
    zf->setAppVersion(Bytes{0xC3, 0x28});
    std::shared_ptr<MyDevice> device;
    run([&] {
        device = main->getDeviceInfo();
        return 0;
    });
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->myAppVersion);
    EXPECT_EQ(device->needUpdate, 1);
    EXPECT_FALSE(main->isNewVersion());
}

TEST_F(MposMainFlow, EmvSetUpLoadsParametersOnlyWhenTheKernelRefusesToStart) {
    connect();
    EXPECT_EQ(run([&] { return main->finishInitDevice("T0000001", "M00000000000001", "Shop"); }), 1);
    EXPECT_TRUE(requests(0xE1, 0x01).empty());
    zf->setEmvInitStatus(0xE201);
    EXPECT_EQ(run([&] { return main->finishInitDevice("T0000001", "M00000000000001", "Shop"); }), 1);
    EXPECT_EQ(requests(0xE1, 0x01).size(), 1u);
    const auto aids = requests(0xE1, 0x03);
    const auto capks = requests(0xE1, 0x06);
    ASSERT_EQ(aids.size(), 10u);
    ASSERT_EQ(capks.size(), 23u);
    const auto texts = ZF200EmvParameters::aidEntries();
    EXPECT_EQ(texts[0],
              "9F0607A0000000041010DF0101009F08020002DF1105FC5080A000DF1205F85080F800DF13050400000000"
              "9F1B0400000000DF150400000000DF160199DF170199DF14039F3704DF180100");
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].size(), i < 6 ? 150u : 224u) << i;
    EXPECT_EQ(fnd::toHex(capks[21].params), fnd::toHex(capks[13].params));
    EXPECT_EQ(fnd::toHex(capks[22].params), fnd::toHex(capks[14].params));
    EXPECT_TRUE(reports->all().empty()) << ::testing::PrintToString(reports->all());
    EXPECT_EQ(main->deviceStatus(), 1);
}

TEST_F(MposMainFlow, EmvSetUpFailuresReportTheirStep) {
    struct Case {
        uint16_t initStatus;
        uint8_t failId;  // E1 command that fails, 0 for none
        int result;
        std::vector<std::string> events;
    };
    const Case kCases[] = {
        {0xE201, 0x01, -5, {"error -5 初始化EMV配置错误-5", "initComplete NO"}},
        {0xE201, 0x03, -7, {"error -7 aid配置失败错误-7"}},
        {0xE201, 0x06, -6, {"error -6 emv配置失败错误-6"}},
    };
    connect();
    for (const auto& c : kCases) {
        zf->setEmvInitStatus(c.initStatus);
        zf->failNext(0xE1, c.failId, 0xE1FF);
        reports->clear();
        zf->reader().clearRequests();
        EXPECT_EQ(run([&] { return main->finishInitDevice("T0000001", "M00000000000001", "Shop"); }), c.result);
        EXPECT_EQ(reports->all(), c.events);
        EXPECT_EQ(main->deviceStatus(), 1);
    }
    EXPECT_EQ(requests(0xE1, 0x06).size(), 1u) << "the CAPK load stops at its first refusal";
}

TEST_F(MposMainFlow, CapkCheckValuesAreTheSha1OfTheKey) {
    const auto entries = ZF200EmvParameters::capkEntries();
    ASSERT_EQ(entries.size(), 23u);
    const size_t lengths[] = {128, 176, 248, 128, 144, 176, 248, 144, 176, 128, 248, 128,
                              144, 128, 176, 144, 248, 176, 144, 248, 144, 128, 176};
    for (size_t i = 0; i < entries.size(); ++i) {
        const Bytes b = stringToHexData(entries[i]);
        EXPECT_EQ(b.size(), 62 + lengths[i]) << i;
        // RID at 3, index at 11, modulus after "DF02 81 nn" at 35, check value in the last 20 bytes.
        const Bytes rid(b.begin() + 3, b.begin() + 8), index(b.begin() + 11, b.begin() + 12);
        const Bytes modulus(b.begin() + 35, b.begin() + 35 + long(lengths[i]));
        const Bytes check(b.end() - 20, b.end());
        EXPECT_EQ(check, fnd::crypto::sha1(concat({rid, index, modulus, Bytes{0x03}}))) << i;
    }
    EXPECT_EQ(ZF200EmvParameters::capkEntry("A000000333", "01", "20141231", std::string(256, 'B')).size(), 380u);
    EXPECT_EQ(ZF200EmvParameters::capkEntry("A000000333", "01", "20141231", std::string(288, 'B')).size(), 412u);
    EXPECT_EQ(ZF200EmvParameters::capkEntry("A000000333", "01", "20141231", std::string(352, 'B')).size(), 476u);
    EXPECT_EQ(ZF200EmvParameters::capkEntry("A000000333", "01", "20141231", std::string(496, 'B')).size(), 620u);
}

TEST_F(MposMainFlow, SwipePaymentHandsOverARecordTheHostCanDecrypt) {
    connect();
    sim::SimZf200::Card card;
    card.track3 = std::string(104, '9');
    zf->swipe(card, 2s);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "12.34", 2); }), 1);
    EXPECT_EQ(main->deviceStatus(), 2);
    ASSERT_TRUE(waitFor("status 5", 120s)) << ::testing::PrintToString(reports->all());
    EXPECT_EQ(reports->bankNo, kPan);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{std::string("cardNo ") + kPan, "status 2", "status 3",
                                                       "trackData", "status 5"}));
    EXPECT_EQ(main->deviceStatus(), 1);

    const Bytes data = record("FB00");
    Cursor c{data};
    EXPECT_EQ(c.byte(), 0x00);
    const int l2 = c.byte(), l3 = c.byte();
    EXPECT_EQ(l2, 0x18);
    EXPECT_EQ(l3, 0x38);
    EXPECT_EQ(c.byte(), 4);
    const int d = c.byte(), n = c.byte();
    EXPECT_EQ(d, 12);
    EXPECT_EQ(n, 19);
    const Bytes tracks = c.take(size_t(l2 + l3));
    const Bytes random = c.take(4);
    EXPECT_EQ(fnd::toHex(c.take(size_t(d))), kDeviceInfo);
    EXPECT_EQ(fnd::textOf(c.take(size_t(n))), kPan);
    EXPECT_EQ(c.byte(), 0x0C);
    const Bytes pin = c.take(8), pinRandom = c.take(4);
    EXPECT_EQ(fnd::textOf(c.take(4)), "2512");
    const Bytes mac = c.take(4), macRandom = c.take(4);
    EXPECT_EQ(c.at, data.size());

    std::string plain = card.track2 + std::string(11, 'F') + card.track3 + std::string(8, 'F');
    EXPECT_EQ(decrypt(tracks), stringToHexData(plain));
    EXPECT_EQ(pin, sim::SimZf200::pinBlock("123456", kPan));
    const auto enc = requests(0x06, 0x0A);
    const auto pinReq = requests(0x06, 0x08);
    const auto macReq = requests(0x06, 0x09);
    ASSERT_EQ(enc.size(), 1u);
    ASSERT_EQ(pinReq.size(), 1u);
    ASSERT_EQ(macReq.size(), 1u);
    for (const auto& [param, rnd] : {std::pair{paramOf(enc[0]), random}, {paramOf(macReq[0]), macRandom}}) {
        ASSERT_EQ(param.size(), 8u);
        EXPECT_EQ(Bytes(param.begin(), param.begin() + 4), rnd);
        EXPECT_EQ(fnd::toHex(Bytes(param.begin() + 4, param.end())), std::string("FF") + kTrace);
    }
    Bytes macInput = concat({tracks, random, pin, pinRandom, stringToHexData(kDeviceInfo), fnd::bytesOf(kOrder)});
    EXPECT_EQ(mac, sim::SimZf200::mac(macInput));
    EXPECT_TRUE(shown(zf->reader().requests(), "输入密码 "));

    zf->reader().clearRequests();
    EXPECT_EQ(run([&] { return main->sendPayResult(true, "交易成功", Bytes{0x91, 0x00}, 2); }), 1);
    EXPECT_TRUE(requests(0xE0, 0x01).empty()) << "a swipe has no second EMV step";
    EXPECT_TRUE(shown(zf->reader().requests(), "交易成功"));
}

TEST_F(MposMainFlow, ChipPaymentHandsOverTheChipRecordAndRunsTheSecondStep) {
    connect();
    sim::SimZf200::Card card;
    zf->insert(card);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "12.34", 2); }), 1);
    ASSERT_TRUE(waitFor("trackData", 120s)) << ::testing::PrintToString(reports->all());
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_EQ(reports->bankNo, kPan);
    const Bytes data = record("FA00");
    Cursor c{data};
    const Bytes k = c.take(2);
    const size_t chipLen = size_t(k[0]) * 256 + k[1];
    EXPECT_EQ(c.byte(), 4);
    EXPECT_EQ(c.byte(), 4);
    const int d = c.byte(), e = c.byte();
    const Bytes chip = c.take(chipLen), chipRandom = c.take(4);
    EXPECT_EQ(fnd::toHex(c.take(size_t(d))), kDeviceInfo);
    const Bytes panBlock = c.take(size_t(e));
    c.take(4);
    EXPECT_EQ(fnd::textOf(c.take(3)), "001");
    EXPECT_EQ(c.byte(), 0x0C);
    const Bytes pin = c.take(8), pinRandom = c.take(4);
    EXPECT_EQ(fnd::textOf(c.take(4)), "2512");
    const Bytes mac = c.take(4);
    c.take(4);
    EXPECT_EQ(c.at, data.size());

    const std::string plain = fnd::toHex(decrypt(chip));
    EXPECT_EQ(plain.substr(0, 2), "25");
    EXPECT_EQ(plain.substr(2, 37), "6222021234567890123D25122010000012345");
    const std::string icc = plain.substr(39);
    const int iccLen = std::stoi(icc.substr(0, 4), nullptr, 16);
    EXPECT_EQ(icc.substr(4, 4), "9F26");
    ASSERT_LE(size_t(4 + iccLen), icc.size());
    EXPECT_EQ(icc.substr(size_t(4 + iccLen)).find_first_not_of("F0"), std::string::npos);
    EXPECT_EQ(icc.substr(size_t(iccLen - 10), 14), "9F410400000001");
    EXPECT_EQ(fnd::toHex(decrypt(panBlock)).substr(0, 22), std::string("13") + kPan + "F");
    EXPECT_EQ(pin, sim::SimZf200::pinBlock("123456", kPan));
    EXPECT_EQ(mac, sim::SimZf200::mac(concat({chip, chipRandom, pin, pinRandom, stringToHexData(kDeviceInfo),
                                              fnd::bytesOf(kOrder)})));

    // A host field 55 that cannot be handed on whole is refused, and nothing reaches the reader.
    zf->reader().clearRequests();
    const Bytes tooLong(513, 0x30);
    EXPECT_EQ(run([&] { return main->sendPayResult(true, "交易成功", tooLong, int(tooLong.size())); }), -2);
    EXPECT_EQ(run([&] { return main->sendPayResult(true, "交易成功", std::nullopt, 12); }), -2);
    EXPECT_TRUE(zf->reader().requests().empty());
    EXPECT_EQ(main->deviceStatus(), 1) << "the reader is free again";

    const Bytes field55{0x91, 0x0A, 1, 2, 3, 4, 5, 6, 7, 8, 0x30, 0x30};
    EXPECT_EQ(run([&] { return main->sendPayResult(true, "交易成功", field55, int(field55.size())); }), 1);
    EXPECT_EQ(requests(0xE0, 0x01).size(), 1u);
    const Bytes longest(512, 0x30);
    EXPECT_EQ(run([&] { return main->sendPayResult(true, "交易成功", longest, int(longest.size())); }), 1);
}

TEST_F(MposMainFlow, NumberOnlyReadsEndAfterTheCardNumber) {
    connect();
    for (bool chip : {false, true}) {
        reports->clear();
        zf->reader().clearRequests();
        sim::SimZf200::Card card;
        if (chip) {
            card.serviceCode = "201";
            zf->insert(card);
        } else {
            zf->swipe(card);
        }
        EXPECT_EQ(run([&] { return main->getTextPan(); }), 1);
        ASSERT_TRUE(waitFor("status 5")) << chip;
        EXPECT_EQ(reports->all(), (std::vector<std::string>{std::string("cardNo ") + kPan, "status 5"}));
        EXPECT_TRUE(requests(0x06, 0x0A).empty());
        EXPECT_TRUE(requests(0x06, 0x08).empty());
        EXPECT_EQ(main->deviceStatus(), 1);
        zf->removeCard();
    }
    EXPECT_EQ(requests(0xE0, 0x02).size(), 1u) << "the kernel is stopped after the number";
}

TEST_F(MposMainFlow, KeyGroupIsSelectedOncePerLink) {
    connect();
    zf->failNext(0x0A, 0x05, 0x0A05);
    const int r = run([&] { return main->getTextPan(); });
    EXPECT_LT(r, 0);
    EXPECT_EQ(reports->all(), (std::vector<std::string>{"error " + std::to_string(r) + " 选择密钥错误: " +
                                                            std::to_string(r),
                                                        "error " + std::to_string(r) + " 选择密钥错误" +
                                                            std::to_string(r)}));
    EXPECT_EQ(main->deviceStatus(), 1);
    zf->swipe(sim::SimZf200::Card{});
    EXPECT_EQ(run([&] { return main->getTextPan(); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    zf->swipe(sim::SimZf200::Card{});
    reports->clear();
    EXPECT_EQ(run([&] { return main->getTextPan(); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_EQ(requests(0x0A, 0x05).size(), 2u);
}

TEST_F(MposMainFlow, FallbackQuestionForASwipedChipCard) {
    struct Case {
        std::optional<uint8_t> key;
        std::string ends;
    };
    const Case kCases[] = {
        {0x0D, "trackData"},
        {0x1B, "error -100 用户取消刷卡"},
        {std::nullopt, "error -99 降权交易限制，请插入IC卡进行交易"},
    };
    connect();
    for (const auto& c : kCases) {
        reports->clear();
        sim::SimZf200::Card card;
        card.serviceCode = "201";
        zf->swipe(card);
        zf->pressKeys({{c.key, 1s}});
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        const auto began = world().elapsed();
        ASSERT_TRUE(waitFor(c.ends)) << ::testing::PrintToString(reports->all());
        if (!c.key) {
            // The reader never answers: the 20 s key wait ends with the link's 21 s wait.
            EXPECT_GE(world().elapsed() - began, 21s);
        }
        ASSERT_TRUE(waitFor("status 5"));
        EXPECT_EQ(main->deviceStatus(), 1);
    }
}

TEST_F(MposMainFlow, AnotherKeyAtTheFallbackQuestionAcceptsOnlyTheChip) {
    connect();
    sim::SimZf200::Card card;
    card.serviceCode = "201";
    zf->swipe(card);
    zf->pressKeys({{uint8_t('5'), 1s}});
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(10s);
    EXPECT_FALSE(reports->saw("trackData"));
    EXPECT_EQ(main->deviceStatus(), 2);
    zf->insert(card);
    ASSERT_TRUE(waitFor("trackData"));
    EXPECT_EQ(record("FA00").size() > 0, true);
}

TEST_F(MposMainFlow, StopAfterAnotherKeyAtTheFallbackQuestionEndsTheRead) {
    connect();
    sim::SimZf200::Card card;
    card.serviceCode = "201";
    zf->swipe(card);
    zf->pressKeys({{uint8_t('5'), 1s}});
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(10s);
    ASSERT_EQ(main->deviceStatus(), 2) << "waiting for the chip";
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    ASSERT_TRUE(waitFor("cancel", 30s)) << ::testing::PrintToString(reports->all());
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_FALSE(reports->saw("trackData"));
    EXPECT_EQ(main->deviceStatus(), 1);
}

// The person's stop while the reader takes the PIN (a swiped card's PIN entry, or the chip kernel's) ends that step
// at the reader with its transaction stop: the read ends with the stop's report in moments, not when the
// cardholder's wait runs out; a PIN typed afterwards hands nothing over; and the next read starts at once.
TEST_F(MposMainFlow, StopDuringThePinEndsTheReadersStep) {
    struct Case {
        const char* name;
        bool chip;
    };
    for (const Case& c : {Case{"swiped card's PIN entry", false}, Case{"chip kernel", true}}) {
        SCOPED_TRACE(c.name);
        if (!main->getConnectState()) connect();
        zf->setPin(std::nullopt);
        sim::SimZf200::Card card;
        if (c.chip) {
            zf->insert(card);
        } else {
            zf->swipe(card);
        }
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        world().advance(8s);
        ASSERT_EQ(requests(c.chip ? 0xE0 : 0x06, c.chip ? 0x01 : 0x08).size(), 1u) << "the reader waits for the PIN";
        zf->reader().clearRequests();
        EXPECT_EQ(main->cancelWaitForCard(), 1);
        ASSERT_TRUE(waitFor("status 5", 2s)) << ::testing::PrintToString(reports->all());
        EXPECT_TRUE(reports->saw("cancel"));
        EXPECT_EQ(requests(0xE0, 0x02).size(), 1u) << "the reader's step is stopped";
        EXPECT_EQ(main->deviceStatus(), 1);
        zf->typePin("123456");
        world().advance(3s);
        EXPECT_FALSE(reports->saw("trackData"));
        for (const auto& e : reports->all()) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;

        reports->clear();
        zf->removeCard();
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        c.chip ? zf->insert(card) : zf->swipe(card);
        world().advance(3s);
        zf->typePin("123456");
        EXPECT_TRUE(waitFor("trackData", 10s)) << ::testing::PrintToString(reports->all());
        ASSERT_TRUE(waitFor("status 5"));
        reports->clear();
        zf->reader().clearRequests();
    }
}

// The PIN never typed on the reader's pad: the read ends once the pad's wait has run out (the swiped card's, which
// the link waits out too; the chip kernel's own, which it answers), told as the cardholder's time-out rather than
// the link's error; the next read pays. A PIN whose reply comes garbled ends sooner and stays the link's error.
TEST_F(MposMainFlow, APinNeverTypedEndsAsTheCardholdersTimeOut) {
    using Fault = sim::SimPeripheral::ReplyFault;
    struct Case {
        const char* name;
        bool chip;
        bool garbled;
        fnd::Duration from, by;  // the word's time from the PIN asked for
        std::string error;
    };
    const std::string timedOut = "error " + std::to_string(FlogCardImpl::kPinTimedOut) + " " + FlogCardImpl::kPinTimedOutText;
    const Case kCases[] = {
        {"swiped card's PIN entry", false, false, 40s, 42s, timedOut},
        {"chip kernel's PIN entry", true, false, 60s, 62s, timedOut},
        {"swiped card's PIN garbled", false, true, 0s, 10s, "error -1 加密密码错误"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (!main->getConnectState()) connect();
        zf->setPin(std::nullopt);
        sim::SimZf200::Card card;
        c.chip ? zf->insert(card) : zf->swipe(card);
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        ASSERT_TRUE(world().runUntil([&] { return zf->waitsForPin(); }, 20s));
        const auto asked = fnd::Clock::now();
        if (c.garbled) {
            zf->peripheral()->setReplyFault(Fault::Garble);
            zf->typePin("123456");
        }
        ASSERT_TRUE(waitFor(c.error, c.by)) << ::testing::PrintToString(reports->all());
        EXPECT_GE(fnd::Clock::now() - asked, c.from);
        EXPECT_EQ(reports->count(c.error), 1u);
        EXPECT_FALSE(reports->saw("trackData"));
        zf->peripheral()->setReplyFault(Fault::Normal);
        ASSERT_TRUE(waitFor("status 5", 30s));

        reports->clear();
        c.chip ? zf->insert(card) : zf->swipe(card);
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        ASSERT_TRUE(world().runUntil([&] { return zf->waitsForPin(); }, 20s));
        zf->typePin("123456");
        EXPECT_TRUE(waitFor("trackData", 10s)) << ::testing::PrintToString(reports->all());
        ASSERT_TRUE(waitFor("status 5"));
        reports->clear();
    }
}

// The person's stop while the phone asks whether a chip card is in the slot: the answer (a card) comes after the
// stop, and no kernel run starts on it, so the reader is not left waiting for a PIN nobody asks for.
TEST_F(MposMainFlow, StopBeforeTheKernelStartsStartsNoKernelRun) {
    connect();
    zf->setPin(std::nullopt);
    zf->insert(sim::SimZf200::Card{});
    zf->reader().on(0x04, 0x01, [](const sim::ArqRequest&) { return std::optional<sim::ArqReply>(); });
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(1s);
    ASSERT_EQ(requests(0x04, 0x01).size(), 1u);
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    zf->reader().sendUnsolicited(0x04, 0x01, {0, {0x01, 0, 0, 0, 0}}, 10ms);
    ASSERT_TRUE(waitFor("status 5", 2s)) << ::testing::PrintToString(reports->all());
    EXPECT_TRUE(reports->saw("cancel"));
    EXPECT_TRUE(requests(0xE0, 0x01).empty()) << "a kernel run started after the stop";
    EXPECT_EQ(main->deviceStatus(), 1);
}

// The same for a swiped card: a stop while the reader is still showing "输入密码" starts no PIN entry after it.
TEST_F(MposMainFlow, StopBeforeThePinEntryStartsNoPinEntry) {
    connect();
    zf->setPin(std::nullopt);
    zf->swipe(sim::SimZf200::Card{});
    // The dialog after the track encryption ("输入密码") is shown, but its answer comes only after the stop.
    sim::SimZf200* reader = zf.get();
    zf->reader().on(0x01, 0x09, [reader](const sim::ArqRequest&) {
        bool encrypted = false;
        for (const auto& r : reader->reader().requests()) encrypted = encrypted || (r.type == 0x06 && r.id == 0x0A);
        return encrypted ? std::optional<sim::ArqReply>() : std::optional<sim::ArqReply>(sim::ArqReply{});
    });
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(waitFor("status 2", 10s));
    world().advance(1s);
    ASSERT_TRUE(requests(0x06, 0x08).empty());
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    zf->reader().sendUnsolicited(0x01, 0x09, {}, 10ms);
    ASSERT_TRUE(waitFor("status 5", 5s)) << ::testing::PrintToString(reports->all());
    EXPECT_TRUE(reports->saw("cancel"));
    EXPECT_TRUE(requests(0x06, 0x08).empty()) << "a PIN entry started after the stop";
    EXPECT_EQ(main->deviceStatus(), 1);
}

TEST_F(MposMainFlow, StopWhileWaitingForTheCardEndsTheRead) {
    connect();
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(3s);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), -1) << "refused while busy";
    EXPECT_TRUE(reports->saw("error -1 设备未连接或者设备处于操作中"));
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    zf->swipe(sim::SimZf200::Card{}, 1s);  // a card swiped just after the stop is not used
    ASSERT_TRUE(waitFor("cancel", 30s));
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_FALSE(reports->saw("trackData"));
    EXPECT_TRUE(requests(0x06, 0x0A).empty());
    EXPECT_EQ(main->deviceStatus(), 1);
}

// A reader whose replies stop coming, or no longer pass the link's checks, while it waits for the card ends
// the read with the link's error once the wait's reply is overdue (the reader's 15 s wait and a second, and
// the stop of the reader's kernel, unanswered too),
// rather than asking for the next card for good; a reader that answers but sees no card keeps waiting. Once
// it answers again the next read reads its card.
TEST_F(MposMainFlow, AReaderNotHeardInTheCardWaitEndsTheRead) {
    connect();
    using Fault = sim::SimPeripheral::ReplyFault;
    const std::string linkError = "error -1 " + ErrorCode::showErrorMsg(-1);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(40s);
    EXPECT_FALSE(reports->saw("status 5")) << "no card yet: the reader still waits";
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    ASSERT_TRUE(waitFor("status 5", 30s));
    for (Fault fault : {Fault::Silent, Fault::Garble, Fault::Drop}) {
        SCOPED_TRACE(int(fault));
        reports->clear();
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        world().advance(2s);
        zf->peripheral()->setReplyFault(fault);
        zf->swipe(sim::SimZf200::Card{});
        const auto t0 = fnd::Clock::now();
        ASSERT_TRUE(waitFor(linkError, 30s)) << ::testing::PrintToString(reports->all());
        EXPECT_LE(fnd::Clock::now() - t0, 20s);
        EXPECT_FALSE(reports->saw("trackData"));
        zf->peripheral()->setReplyFault(Fault::Normal);
        ASSERT_TRUE(waitFor("status 5", 60s));
        reports->clear();
        zf->swipe(sim::SimZf200::Card{});
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        EXPECT_TRUE(waitFor("trackData", 60s)) << ::testing::PrintToString(reports->all());
        ASSERT_TRUE(waitFor("status 5", 60s));
    }
}

TEST_F(MposMainFlow, ChipKernelFailureIsReportedWithItsText) {
    connect();
    sim::SimZf200::Card card;
    card.transRet = 99;
    card.result = -2116;
    zf->insert(card);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_TRUE(reports->saw("error -2116 交易中止\n(卡片已过期) ret=-2116")) << ::testing::PrintToString(reports->all());
    zf->failNext(0x06, 0x0A, 0x0601);
    card.transRet = 0;
    card.result = 0;
    zf->insert(card);
    reports->clear();
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_EQ(reports->count("error -3 加密ICC错误-3"), 1u) << ::testing::PrintToString(reports->all());
    EXPECT_FALSE(reports->saw("trackData"));
}

TEST_F(MposMainFlow, RefusedTrackEncryptionIsReported) {
    connect();
    zf->swipe(sim::SimZf200::Card{});
    zf->failNext(0x06, 0x0A, 0x0601);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_TRUE(reports->saw("error -3 " + ErrorCode::showErrorMsg(-3))) << ::testing::PrintToString(reports->all());
    EXPECT_EQ(main->deviceStatus(), 1);
}

// A read that failed reports its error, and so gives the controller back, before it has shown the error on
// the reader's display and reported its end; on a reader slow to answer that takes seconds. A read started
// meanwhile waits for it and reads the next card, instead of being refused by the flow.
TEST_F(MposMainFlow, AReadStartedWhileTheLastOneIsEndingWaitsForIt) {
    connect();
    zf->reader().on(0x01, 0x09, [](const sim::ArqRequest&) { return std::optional<sim::ArqReply>(); });
    zf->swipe(sim::SimZf200::Card{});
    zf->failNext(0x06, 0x0A, 0x0601);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(waitFor("error -3 " + ErrorCode::showErrorMsg(-3)));
    EXPECT_FALSE(reports->saw("status 5")) << "the error is still going to the reader's display";
    zf->swipe(sim::SimZf200::Card{});
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    EXPECT_TRUE(reports->saw("status 5"));
    ASSERT_TRUE(waitFor("trackData"));
    EXPECT_FALSE(reports->saw("error -1 设备未连接或者设备处于操作中"));
}

// A read stopped at its card wait ends once the reader's card wait does (it is not cut short). A read asked
// meanwhile waits for that and starts, instead of being refused for a reader that is only finishing the stop.
TEST_F(MposMainFlow, AReadAskedWhileAStoppedReadEndsStartsOnceItHasEnded) {
    connect();
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(3s);
    EXPECT_EQ(main->cancelWaitForCard(), 1);
    world().advance(2s);
    ASSERT_FALSE(reports->saw("status 5")) << "the reader's card wait is still on";
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }, 60s), 1);
    EXPECT_TRUE(reports->saw("cancel"));
    EXPECT_FALSE(reports->saw("error -1 设备未连接或者设备处于操作中")) << ::testing::PrintToString(reports->all());
    zf->swipe(sim::SimZf200::Card{});
    EXPECT_TRUE(waitFor("trackData")) << ::testing::PrintToString(reports->all());
}

// The reader's card wait outlasts the phone's stop. A card swiped there after the stop (the order dropped for a new
// one) is the next read's, as long as the reader would have waited for it: the next read reads it without asking
// the reader for a card. One swiped as the person cancels goes with the read cancelled (the card may be another
// person's), and the next read waits for its own; so does a read asked after the reader's wait.
TEST_F(MposMainFlow, ACardSwipedIntoAStoppedCardWaitIsTheNextReadsUnlessThePersonCancelled) {
    struct Case {
        const char* what;
        bool personCancelled;
        fnd::Duration nextReadAfter;  // from the stopped read's end
        bool nextReadTakesIt;
    };
    const Case kCases[] = {
        {"order dropped, the next read at once", false, 0s, true},
        {"order dropped, the next read after the reader's card wait", false, 15s, false},
        {"cancelled by the person", true, 0s, false},
    };
    connect();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        reports->clear();
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
        world().advance(3s);
        EXPECT_EQ(main->cancelWaitForCard(), 1);
        if (c.personCancelled) main->dropCardInFlight();
        world().advance(3s);
        zf->swipe(sim::SimZf200::Card{});
        ASSERT_TRUE(waitFor("status 5", 30s)) << ::testing::PrintToString(reports->all());
        EXPECT_TRUE(reports->saw("cancel"));
        EXPECT_FALSE(reports->saw("trackData"));
        world().advance(c.nextReadAfter);
        reports->clear();
        zf->reader().clearRequests();
        EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "2.00", 2); }), 1);
        if (c.nextReadTakesIt) {
            EXPECT_TRUE(waitFor("trackData", 30s)) << ::testing::PrintToString(reports->all());
            EXPECT_TRUE(requests(0x03, 0x01).empty()) << "the reader was asked for a card";
        } else {
            EXPECT_FALSE(waitFor("trackData", 40s)) << "the next read took the stopped read's card";
            zf->swipe(sim::SimZf200::Card{});
            EXPECT_TRUE(waitFor("trackData", 30s)) << ::testing::PrintToString(reports->all());
        }
        ASSERT_TRUE(waitFor("status 5", 30s));
    }
}

// The chip card taken out while the kernel waits for the PIN, and put back (re-seated): the kernel tells the phone
// it lost the card, the read asks for the card again and runs the kernel on it once it is back. A card left in
// the slot after its transaction is not taken for a card presented: the next read waits until it is inserted
// again.
TEST_F(MposMainFlow, AChipTakenOutWhileTheKernelRunsIsAskedForAgain) {
    connect();
    zf->setPin(std::nullopt);
    sim::SimZf200::Card card;
    zf->insert(card);
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "12.34", 2); }), 1);
    world().advance(2s);
    ASSERT_EQ(requests(0xE0, 0x01).size(), 1u);
    zf->removeCard();
    world().advance(2s);
    EXPECT_EQ(requests(0xE0, 0x01).size(), 1u) << "no card: no kernel run";
    EXPECT_GE(requests(0x03, 0x01).size(), 2u) << "the read waits for the card again";
    zf->insert(card);
    world().advance(2s);
    EXPECT_EQ(requests(0xE0, 0x01).size(), 2u);
    zf->typePin("123456");
    ASSERT_TRUE(waitFor("trackData", 10s)) << ::testing::PrintToString(reports->all());
    ASSERT_TRUE(waitFor("status 5"));
    EXPECT_FALSE(reports->saw("error -1 " + ErrorCode::showErrorMsg(-1)));

    reports->clear();
    zf->reader().clearRequests();
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "12.34", 2); }), 1);
    world().advance(20s);
    EXPECT_TRUE(requests(0xE0, 0x01).empty()) << "the card left in was read again";
    zf->insert(card);
    zf->typePin("123456");
    EXPECT_TRUE(waitFor("trackData", 10s)) << ::testing::PrintToString(reports->all());
}

TEST_F(MposMainFlow, PowerOffTearsDownAndLateReportsKeepStateZero) {
    connect();
    run([&] { return main->getDeviceInfo() ? 0 : 1; });
    ASSERT_TRUE(main->mDevice());
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(1s);
    radio->setState(dev::BleManagerState::PoweredOff);
    ASSERT_TRUE(waitFor("disconnected", 5s));
    EXPECT_EQ(main->deviceStatus(), 0);
    EXPECT_FALSE(main->mDevice());
    EXPECT_FALSE(main->selectKeyStutus());
    main->onFlotError(-1, "late");
    main->onBackCancelFLot();
    EXPECT_EQ(main->deviceStatus(), 0);
    EXPECT_EQ(run([&] { return main->getTextPan(); }), -1);
    EXPECT_NE(MposMain::getMposMain(reports), main) << "the teardown released the controller";
}

// The reader switched off once it has taken the PIN, while it is asked to show "正在交易中": the read ends with the
// link and asks the reader nothing more (not even its identity, which the link's loss forgot), so the reader linked
// again answers the phone's own start-up and is not asked on for the read that was cut off.
TEST_F(MposMainFlow, AReadCutOffByTheLinksLossAsksTheReaderNothingMore) {
    connect();
    run([&] { return main->getDeviceInfo() ? 0 : 1; });
    ASSERT_TRUE(main->mDevice());
    sim::SimZf200* reader = zf.get();
    zf->reader().on(0x01, 0x09, [reader](const sim::ArqRequest&) {
        bool pinTaken = false;
        for (const auto& r : reader->reader().requests()) pinTaken = pinTaken || (r.type == 0x06 && r.id == 0x08);
        return pinTaken ? std::optional<sim::ArqReply>() : std::optional<sim::ArqReply>(sim::ArqReply{});
    });
    zf->swipe(sim::SimZf200::Card{});
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    ASSERT_TRUE(world().runUntil([&] { return !requests(0x06, 0x08).empty(); }, 20s));
    world().advance(4s);  // the PIN block is back; "正在交易中" waits for its answer
    zf->peripheral()->dropLink();
    ASSERT_TRUE(waitFor("disconnected", 10s));
    world().advance(1s);
    connect();
    EXPECT_EQ(run([&] { return main->sendNullContent(1000); }), 0) << "the reader answers the phone's start-up";
    world().advance(20s);
    for (auto [type, id] : {std::pair<uint8_t, uint8_t>{0x0B, 0x03}, {0x0B, 0x08}, {0x06, 0x09}})
        EXPECT_TRUE(requests(type, id).empty()) << "the read cut off asked the reader on: " << int(type) << "/" << int(id);
    EXPECT_FALSE(reports->saw("trackData"));
}

TEST_F(MposMainFlow, ConnectForTheConnectedReaderForcesStateOne) {
    connect();
    EXPECT_EQ(run([&] { return main->startPos(kOrder, kTrace, "1.00", 2); }), 1);
    world().advance(1s);
    EXPECT_EQ(main->deviceStatus(), 2);
    main->conectionDevice(reports->found.front());
    EXPECT_EQ(main->deviceStatus(), 1);
    EXPECT_TRUE(reports->saw("connected"));
}

TEST_F(MposMainFlow, ReaderSwitchKeepsTheLinksRecordAndReportsOnlyTheNewConnection) {
    auto second = sim::SimZf200::create("7D2E", "ZI200Z-0000002");
    radio->add(second->peripheral());
    connect();
    run([&] { return main->getDeviceInfo() ? 0 : 1; });
    zf->swipe(sim::SimZf200::Card{});
    EXPECT_EQ(run([&] { return main->getTextPan(); }), 1);
    ASSERT_TRUE(waitFor("status 5"));
    const auto record = main->mDevice();
    ASSERT_TRUE(record);
    ASSERT_TRUE(main->selectKeyStutus());
    reports->clear();
    main->startScanDevice();
    dev::BlePeripheralPtr other;
    ASSERT_TRUE(world().runUntil(
        [&] {
            for (auto& p : reports->found)
                if (p->name() == "ZI200Z-0000002") other = p;
            return other != nullptr;
        },
        2s));
    main->stopScanDevice();
    reports->clear();
    main->conectionDevice(other);
    ASSERT_TRUE(waitFor("connected", 5s));
    EXPECT_FALSE(reports->saw("disconnected"));
    EXPECT_EQ(main->deviceStatus(), 1);
    EXPECT_EQ(main->mDevice(), record);
    EXPECT_TRUE(main->selectKeyStutus());
    EXPECT_TRUE(second->peripheral()->connected());
}

TEST_F(MposMainFlow, ReaderLeavingTearsDownBeforeTheReport) {
    connect();
    run([&] { return main->getDeviceInfo() ? 0 : 1; });
    int stateAtReport = -1;
    bool recordAtReport = true;
    struct Watch : Reports {
        std::function<void()> onDown;
        void onDeviceDisConnected() override {
            onDown();
            Reports::onDeviceDisConnected();
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->onDown = [&] {
        stateAtReport = main->deviceStatus();
        recordAtReport = main->mDevice() != nullptr;
    };
    main->setMposMainListener(watch);
    zf->peripheral()->disconnect();
    ASSERT_TRUE(world().runUntil([&] { return watch->saw("disconnected"); }, 5s));
    EXPECT_EQ(stateAtReport, 0);
    EXPECT_FALSE(recordAtReport);
    EXPECT_FALSE(main->selectKeyStutus());
}

TEST_F(MposMainFlow, BlockingCallsOnTheMainThreadAreProgrammingErrors) {
    connect();
    EXPECT_THROW(main->getTextPan(), std::logic_error);
    EXPECT_THROW(main->sendNullContent(1), std::logic_error);
}

}  // namespace
}  // namespace zf200::testing
