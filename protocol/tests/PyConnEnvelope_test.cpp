/*
 * Builds requests through PyConn and compares the envelope XML with text and digests worked out
 * separately here. The fixture first pins what an envelope draws on: clock, device identity,
 * network address, location, stored serial and keys. A test then passes a dictionary of fields,
 * takes the XML and cuts out single elements or attributes by name. Encrypted fields are decrypted
 * with the private halves of the test keys, and signatures are recomputed over the text as sent.
 * Much of the state is process-wide, so a test that changes the clock, the login or the keychain
 * does so before the build it checks.
 */
#include "protocol/PyConn.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <openssl/evp.h>

#include "common/ZkLocation.h"
#include "platform/device/Keychain.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RequestText.h"
#include "protocol/crypto/tests/TestKeys.h"

namespace {

// Stands in the sign element while the digest is taken and is then replaced by that digest, so it
// must not appear in what is sent.
constexpr const char* kEnvelopeSignKey = "00112233445566778899aabbccddeeff";
constexpr const char* kSerial = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// MD5 through OpenSSL, independently of the client's digest code; upper-case hexadecimal.
std::string md5Upper(const std::string& text) {
    // EVP_MAX_MD_SIZE has room for the largest digest OpenSSL makes; length comes back as 16 for
    // MD5, so toHex sees only the bytes that were written.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(text.data(), text.size(), md, &length, EVP_md5(), nullptr);
    return fnd::toHex(fnd::ByteView(md, length));
}

// RFC 3986 percent-encoding, spaces as "+", then MD5.
std::string independentDigest(const std::string& text) {
    // Works on bytes, not characters, so one Chinese character becomes three escapes: 店 gives
    // %E5%BA%97. The loop variable is unsigned because a negative char would be invalid for
    // isalnum and would index the hex table out of range.
    std::string encoded;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return md5Upper(encoded);
}

// The ampersand is restored last. Done first, a sent "&amp;lt;" would turn into "&lt;" and then
// into "<", though the original text was "&lt;".
std::string unescape(std::string text) {
    text = fnd::text::replaceAll(text, "&lt;", "<");
    text = fnd::text::replaceAll(text, "&gt;", ">");
    return fnd::text::replaceAll(text, "&amp;", "&");
}

// The text of the first element of that name, or nothing.
std::optional<std::string> element(const std::string& xml, const std::string& name) {
    // Both angle brackets belong to the search, so "sign" cannot match a longer name that begins
    // with it. The result is the raw text, with its XML escapes still in place; a missing element
    // gives nullopt, while an empty one gives "".
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    const size_t a = xml.find(open);
    if (a == std::string::npos) return std::nullopt;
    const size_t b = xml.find(close, a);
    return xml.substr(a + open.size(), b - a - open.size());
}

// The leading space in the key makes the whole attribute name match, not the tail of a longer one.
// The first match counts, and the root's start tag comes before any field text.
std::optional<std::string> attribute(const std::string& xml, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t a = xml.find(key);
    if (a == std::string::npos) return std::nullopt;
    const size_t b = xml.find('"', a + key.size());
    return xml.substr(a + key.size(), b - a - key.size());
}

// The envelope as sent, with its last child (the signature) put back to the key, signs to that signature.
void expectSigned(const std::string& xml) {
    // Searches from the end because a caller's own field may also be called sign. The tag is 6
    // characters and an MD5 in hexadecimal is 32, so the closing text must start at offset 38. The
    // ASSERT lines leave only this helper; the calling test goes on.
    const size_t at = xml.rfind("<sign>");
    ASSERT_NE(at, std::string::npos);
    const std::string sign = xml.substr(at + 6, 32);
    ASSERT_EQ(xml.substr(at + 38), "</sign></VoPay>");
    EXPECT_EQ(sign, independentDigest(xml.substr(0, at) + "<sign>" + kEnvelopeSignKey + "</sign></VoPay>"));
}

// Undoes the client's encryption step by step: hexadecimal, raw RSA, then the type 2 padding. Each
// failure returns its own marker text, so a failed comparison shows which step broke and no empty
// optional is dereferenced.
std::string recoveredPassword(const testkeys::TestKeyPair& pair, const std::string& hex) {
    auto ciphertext = fnd::fromHex(hex);
    if (!ciphertext) return "<not hex>";
    auto block = pair.decryptRaw(*ciphertext);
    if (!block) return "<not decryptable>";
    auto parsed = testkeys::parseType2(*block);
    if (!parsed) return "<bad padding>";
    return fnd::textOf(parsed->data);
}

// Gives each test the same known device, user and keys, so whole envelopes can be compared as
// text.
class Envelope : public ::testing::Test {
protected:
    // Sets each outside value an envelope contains. The apostrophe and parentheses in the device
    // name are there on purpose: osType is expected to carry "Lis iPhone 2".
    void SetUp() override {
        fnd::World::current()->setDate(fnd::Date{1435712703});  // 2015-07-01 09:05:03 in Shanghai
        fnd::DeviceInfo::setSystemVersion("7.1");
        fnd::DeviceInfo::setModel("iPhone");
        fnd::DeviceInfo::setName("Li's iPhone (2)");
        dev::NetworkInterfaces::setForTest(std::vector<dev::InterfaceAddress>{{"lo0", "127.0.0.1"}, {"en0", "192.168.1.20"}});
        // Storing the serial beforehand makes the client reuse it; with no entry it would make a
        // random one and mobileSerialNum could not be predicted.
        dev::Keychain().setPassword(fnd::Bundle::identifier(), "_uuid", kSerial);
        PyConn::setSignKey(kEnvelopeSignKey);
        PyConn::setClientVersion("2.3.1");
        PyConn::setAppUser("velkorune");
        // Only the moduli go into the settings, as hexadecimal. The matching private keys stay in
        // testkeys, which is how recoveredPassword can read the blocks back.
        fnd::Settings::current().set(std::string(GlobalInfo::kCardPasswordModulusKey), fnd::toHex(testkeys::cardKey().modulus()));
        fnd::Settings::current().set(std::string(GlobalInfo::kRegistPasswordModulusKey),
                                     fnd::toHex(testkeys::passwordKey().modulus()));

        // Answers any coordinate with the same address. Its parts reappear joined in c_area and
        // separated by "|" in c_postcode.
        dev::LocationSimulator::setGeocodeProvider([](dev::Coordinate, dev::LocationSimulator::Answer answer) {
            dev::Placemark p;
            p.locality = "上海市";
            p.subLocality = "黄浦区";
            p.thoroughfare = "南京东路";
            p.postalCode = "200001";
            p.addressDictionary = {{"State", "上海市"}, {"City", "上海市"}};
            answer({p}, 0);
        });
        // The coordinates sent are not the ones given here: 31.2304, 121.4737 is expected on the
        // wire as 31.228458, 121.478223. The loop then runs until idle, so that pending location
        // work is finished before a test builds a request.
        ZkLocation::sharedZkLocation()->didGetNewLocation({31.2304, 121.4737});
        fnd::World::current()->runUntilIdle();
    }

    // A refused request is reported as a failure and yields an empty string, in which the lookups
    // by name simply find nothing.
    static std::string build(const fnd::Dictionary& params) {
        auto request = PyConn::buildRequest(params);
        EXPECT_TRUE(request);
        return request ? request->requestXml : std::string();
    }
};

// Pins the complete text: attribute order, the caller's fields in their own order, then date,
// time, trace number and signature. A change to any byte breaks the comparison, as it would change
// the signature.
TEST_F(Envelope, IsWrittenByteForByteAndSigned) {
    // The memo shows which characters are escaped in element text: <, > and & are, both kinds of
    // quote are not. An empty value still gets an element. The obj_loading text comes back as
    // loadingText and is not part of the XML.
    const auto request = PyConn::buildRequest({{"application", "UserLogin"},
                                               {"mobileNo", "13800138000"},
                                               {"memo", "a<b&c>\"d' e"},
                                               {"remark", ""},
                                               {"obj_loading", "登录中..."}});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->application, "UserLogin");
    EXPECT_EQ(request->loadingText, "登录中...");
    const std::string head =
        "<VoPay application=\"UserLogin.Req\" version=\"2.3.1\" osType=\"7.1|iPhone|Lis iPhone 2\" clientType=\"01\" "
        "appUser=\"velkorune\" userIP=\"192.168.1.20\" mobileSerialNum=\"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\" "
        "c_latitude=\"31.228458\" c_longitude=\"121.478223\" c_area=\"上海市黄浦区南京东路\" "
        "c_postcode=\"上海市|上海市|黄浦区|200001\" phone=\"0000\" token=\"0000\">"
        "<mobileNo>13800138000</mobileNo><memo>a&lt;b&amp;c&gt;\"d' e</memo><remark></remark>"
        "<transDate>20150701</transDate><transTime>090503</transTime><transLogNo>000001</transLogNo>";
    // Signing takes two passes: the digest covers the finished envelope with the key in the sign
    // element, then takes the key's place there.
    const std::string withKey = head + "<sign>" + kEnvelopeSignKey + "</sign></VoPay>";
    EXPECT_EQ(request->requestXml, head + "<sign>" + independentDigest(withKey) + "</sign></VoPay>");
    EXPECT_EQ(request->requestXml.find(kEnvelopeSignKey), std::string::npos);

    // The next request takes the next trace number; a caller's own number and date are handled as fields.
    const std::string next = build({{"application", "Q"}, {"transDate", "19990101"}});
    // The caller's transDate of 19990101 is overwritten with the clock's date, so a caller cannot
    // choose the date that is sent.
    EXPECT_EQ(element(next, "transLogNo"), "000002");
    EXPECT_EQ(element(next, "transDate"), "20150701");
    // The envelope begins with <VoPay, so the first term is 0 and the sum is the position just
    // after the root's start tag. The date is therefore the first child, where the caller put it,
    // not among the appended fields.
    EXPECT_EQ(next.find("<transDate>"), next.find("<VoPay") + next.find('>') + 1);  // kept in the caller's place
    // A caller's trace number is kept as given and does not use up one of the counter's, so after
    // two generated numbers the stored counter is still 2.
    EXPECT_EQ(element(build({{"application", "Q"}, {"transLogNo", "123"}}), "transLogNo"), "123");
    EXPECT_EQ(fnd::UserDefaults::standard().integerForKey("Trans_Logo"), 2);
}

TEST_F(Envelope, WireDatesIgnoreTheDevicesCalendarButFollowItsTimeZone) {
    // In the Buddhist calendar 2015 is the year 2558, so a date formatted with the device's
    // calendar would go out as 25580701.
    fnd::DeviceLocale::setLocale("th_TH@calendar=buddhist");
    std::string xml = build({{"application", "A"}});
    EXPECT_EQ(element(xml, "transDate"), "20150701");
    EXPECT_EQ(element(xml, "transTime"), "090503");
    // The instant is unchanged; 09:05:03 in Shanghai is eight hours ahead of UTC, hence 01:05:03.
    fnd::DeviceLocale::setTimeZone("UTC");
    xml = build({{"application", "A"}});
    EXPECT_EQ(element(xml, "transTime"), "010503");
}

// The instant is chosen close to midnight so that the zone changes the day as well as the hour:
// 23:30 UTC on the 12th is 07:30 on the 13th in Shanghai. Date and time must come from the same
// zone, or the pair would be a day off.
TEST_F(Envelope, WireDatesAreTheTestWorldsZone) {
    struct Case {
        const char* zone;
        const char* date;
        const char* time;
    };
    // 2026-12-12 23:30:00 UTC.
    const Case kCases[] = {{"UTC", "20261212", "233000"}, {"Asia/Shanghai", "20261213", "073000"}};
    fnd::World::current()->setDate(fnd::Date{1797118200});
    for (const auto& c : kCases) {
        fnd::World::current()->setTimeZone(c.zone);
        const std::string xml = build({{"application", "A"}});
        EXPECT_EQ(element(xml, "transDate"), c.date) << c.zone;
        EXPECT_EQ(element(xml, "transTime"), c.time) << c.zone;
    }
}

// Without a random source no UUID can be made: the shared device identifier is the serial, and is kept.
TEST_F(Envelope, WithoutARandomSourceTheSerialIsTheSharedDeviceIdentifier) {
    const std::string vendor = "11111111-2222-4333-8444-555555555555";
    // SetUp has stored a serial; unless it is removed, the client would return it and never need
    // the random source.
    dev::Keychain().deletePassword(fnd::Bundle::identifier(), "_uuid");
    fnd::DeviceInfo::setIdentifierForVendor(vendor);
    fnd::crypto::setSecureRandomFailingForTest(true);
    // An EXPECT rather than an ASSERT, so that a mismatch still reaches the next line, which turns
    // the random source back on.
    EXPECT_EQ(attribute(build({{"application", "A"}}), "mobileSerialNum"), vendor);
    fnd::crypto::setSecureRandomFailingForTest(false);
    std::string stored;
    EXPECT_EQ(dev::Keychain().copyPassword(fnd::Bundle::identifier(), "_uuid", stored), dev::KeychainStatus::Success);
    EXPECT_EQ(stored, vendor);
}

// On a Linux host the default route's interface stands for Wi-Fi, so userIP is its address (no echo page is
// set in the shipped settings).
TEST_F(Envelope, UserIpIsTheDefaultRouteInterfacesAddress) {
    const std::string routes = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n"
                               "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n";
    // The routes text follows Linux's /proc/net/route, where addresses are hexadecimal in
    // little-endian order: 010200C0 is the gateway 192.0.2.1. A destination and mask of zero mark
    // the default route, here on eth0, so its address is chosen and not the loopback's.
    dev::NetworkInterfaces::setForTest(
        dev::NetworkInterfaces::presentedAsPhone({{"lo", "127.0.0.1"}, {"eth0", "192.0.2.2"}}, routes));
    EXPECT_EQ(attribute(build({{"application", "A"}}), "userIP"), "192.0.2.2");
}

TEST_F(Envelope, SessionAttributesComeFromTheCallerTheSessionOrDefault) {
    EXPECT_EQ(attribute(build({{"application", "A"}}), "token"), "0000");

    // After a login, the session's mobileNo supplies the phone attribute and its token the token
    // attribute.
    ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", "13912345678"}, {"token", "T0K3N"}, {"realName", "李"}});
    std::string xml = build({{"application", "A"}});
    EXPECT_EQ(attribute(xml, "phone"), "13912345678");
    EXPECT_EQ(attribute(xml, "token"), "T0K3N");

    // Explicit values win and never become fields; a token without a phone sends an empty phone.
    xml = build({{"application", "A"}, {"token", "X1"}, {"phone", "13700000000"}});
    EXPECT_EQ(attribute(xml, "phone"), "13700000000");
    EXPECT_EQ(attribute(xml, "token"), "X1");
    EXPECT_FALSE(element(xml, "token"));
    EXPECT_FALSE(element(xml, "phone"));
    // The user is still logged in here, yet the phone is empty: once the caller gives a token, the
    // session's phone is not filled in beside it.
    xml = build({{"application", "A"}, {"token", "0000"}});
    EXPECT_EQ(attribute(xml, "phone"), "");
    expectSigned(xml);

    // Clearing the session brings back the default "0000".
    ModelUserInfo::ClearUserInfoDic();
    EXPECT_EQ(attribute(build({{"application", "A"}}), "phone"), "0000");
}

TEST_F(Envelope, PasswordBlocksCarryLengthDateTimeAndPhone) {
    // The block is eight zeros, the length in at least two digits, the password, date, time and
    // phone. A length of 100 simply takes three digits. The next check shows that characters are
    // counted, not bytes: 密码 has length 02 although it is six bytes of UTF-8.
    EXPECT_EQ(PyConn::PasswordBlock(std::string(100, 'p'), "20150701", "090503", ""),
              "00000000100" + std::string(100, 'p') + "20150701090503");
    EXPECT_EQ(PyConn::PasswordBlock("密码", "20150701", "090503", "1"), "0000000002密码201507010905031");
    struct Case {
        std::string password;
        std::string length;
    };
    // Covers padded lengths and a long password that still fits. With 80 characters the block is 8
    // + 2 + 80 + 8 + 6 + 11 = 115 bytes, and a 128-byte RSA block with type 2 padding holds at
    // most 117.
    const Case kCases[] = {{"abc123456", "09"}, {std::string(80, 'p'), "80"}, {"1", "01"}};
    for (const auto& c : kCases) {
        // One mode covers both password fields, each in a block of its own. The phone given here
        // becomes the envelope's attribute and also ends both blocks.
        const std::string xml = build({{"application", "UserLogin"},
                                       {"password", c.password},
                                       {"newPassword", "new-pass"},
                                       {"token", "0000"},
                                       {"phone", "13800138000"},
                                       {"encodetype", "userpassword"}});
        EXPECT_FALSE(element(xml, "encodetype"));
        const auto password = element(xml, "password");
        ASSERT_TRUE(password);
        // 128 bytes of ciphertext written as hexadecimal, so one RSA block whatever the password's
        // length.
        EXPECT_EQ(password->size(), 256u);
        EXPECT_EQ(recoveredPassword(testkeys::passwordKey(), *password),
                  "00000000" + c.length + c.password + "20150701" + "090503" + "13800138000");
        EXPECT_EQ(recoveredPassword(testkeys::passwordKey(), *element(xml, "newPassword")),
                  "0000000008new-pass20150701090503" "13800138000");
        expectSigned(xml);
    }

    // Without either field nothing is encrypted and the mode is still not sent; without the mode nothing
    // is encrypted at all.
    std::string xml = build({{"application", "A"}, {"encodetype", "userpassword"}});
    EXPECT_FALSE(element(xml, "encodetype"));
    xml = build({{"application", "A"}, {"password", "plain"}});
    EXPECT_EQ(element(xml, "password"), "plain");
    // A block the encoder cannot take (not ASCII, or longer than one RSA block) is sent empty.
    xml = build({{"application", "A"}, {"password", "密码"}, {"encodetype", "userpassword"}});
    EXPECT_EQ(element(xml, "password"), "");
    // 8 + 3 + 100 + 14 is already 125 bytes before any phone, over the 117 that fit. Unlike a
    // refused field, this leaves the request standing, with an empty password element.
    xml = build({{"application", "A"}, {"password", std::string(100, 'p')}, {"encodetype", "userpassword"}});
    EXPECT_EQ(element(xml, "password"), "");
}

// Checks what a PIN is bound to in each mode, and that the mode's own field is dropped once a
// block has been made.
TEST_F(Envelope, PinBlocksTakeTheCardOrTheOrder) {
    struct Case {
        fnd::Dictionary params;
        std::string block;  // nothing: not encrypted
        bool modeSent;
    };
    // With cardpassword the block holds exactly 16 digits of the card: 6222021234567890123 loses
    // its first three, and the 12 digits of 123456789012 get four zeros in front. Without a
    // cardNo, cardInfo supplies the number. With bankpassword the order number goes in whole, all
    // 20 characters of it. In the last two rows no block is made, because the PIN is absent or the
    // mode is another one, and encodetype stays in the envelope as an ordinary field.
    const Case kCases[] = {
        {{{"cardNo", "6222021234567890123"}, {"cardPassword", "123456"}, {"encodetype", "cardpassword"}},
         "FFFFFFFF" "2021234567890123" "123456" "20150701090503", false},
        {{{"cardNo", "123456789012"}, {"cardPassword", "1234"}, {"encodetype", "cardpassword"}},
         "FFFFFFFF" "0000123456789012" "1234" "20150701090503", false},
        {{{"cardInfo", "6222020000000001"}, {"cardPassword", "9"}, {"encodetype", "cardpassword"}},
         "FFFFFFFF" "6222020000000001" "9" "20150701090503", false},
        {{{"orderId", "ORD20150701000123456"}, {"cardInfo", "kept"}, {"cardPassword", "654321"},
          {"encodetype", "bankpassword"}},
         "FFFFFFFF" "ORD20150701000123456" "654321" "20150701090503", false},
        {{{"orderId", "1"}, {"encodetype", "bankpassword"}}, "", true},
        {{{"cardPassword", "1"}, {"encodetype", "other"}}, "", true},
    };
    for (const auto& c : kCases) {
        fnd::Dictionary params = c.params;
        // Set on a copy, since the table is const. The application matters to the cardInfo check
        // below, as this one sends its card data encrypted.
        params.set("application", "DravikCardPay");
        const std::string xml = build(params);
        EXPECT_EQ(element(xml, "encodetype").has_value(), c.modeSent) << xml;
        if (c.block.empty()) {
            // With no block expected, the field must be just what the caller gave, which includes
            // being absent when it was not given.
            EXPECT_EQ(element(xml, "cardPassword"), c.params["cardPassword"].text() ? std::optional(*c.params["cardPassword"].text()) : std::nullopt);
        } else {
            EXPECT_EQ(recoveredPassword(testkeys::cardKey(), element(xml, "cardPassword").value_or("")), c.block);
        }
        if (c.params.contains("cardInfo")) {
            // The card data beside the PIN block travel under the card key too.
            EXPECT_EQ(recoveredPassword(testkeys::cardKey(), element(xml, "cardInfo").value_or("")),
                      *c.params["cardInfo"].text());
        }
        expectSigned(xml);
    }
}

TEST_F(Envelope, MallRequestsSignTheirListedFieldsInsideParameter) {
    // The sign value is a list of field names, not a signature. Its empty entry is skipped. The
    // fields are deliberately passed in another order than the list names them.
    const std::string xml = build({{"application", "MallGoodsList"},
                                   {"phone", "13800138000"},
                                   {"pageNo", "1"},
                                   {"shopId", "a b/c"},
                                   {"keep", "x"},
                                   {"sign", "shopId,,pageNo"}});
    EXPECT_EQ(attribute(xml, "application"), "MallGoodsList.Req");
    // No token was passed and nobody is logged in, yet a Mall request carries "0003" where others
    // carry "0000".
    EXPECT_EQ(attribute(xml, "token"), "0003");
    EXPECT_EQ(attribute(xml, "phone"), "13800138000");
    // Listed fields move into parameter and lose their own elements; keep is not listed, so it
    // appears in both places.
    EXPECT_FALSE(element(xml, "shopId"));
    EXPECT_FALSE(element(xml, "pageNo"));
    EXPECT_EQ(element(xml, "keep"), "x");

    // Digest: version, "01", serial, the signed values form-escaped in list order, the fixed text.
    const std::string digest = md5Upper(std::string("2.3.1") + "01" + kSerial + "ab%2Fc" + "1" + "9C8E3B6D");
    // The pairs follow the caller's order, pageNo before shopId, while the digest takes the list's
    // order, shopId before pageNo. The value "a b/c" loses its space and has its slash escaped,
    // giving ab%2Fc in both. The unlisted keep is among the pairs but not in the digest.
    EXPECT_EQ(unescape(element(xml, "parameter").value_or("")), "version=2.3.1&osType=01&uuid=" + std::string(kSerial) +
                                             "&phone=13800138000&pageNo=1&shopId=ab%2Fc&keep=x&sign=" + digest);
    expectSigned(xml);

    // Only a name that begins with "Mall" gets the block.
    const std::string plain = build({{"application", "GetMallInfo"}, {"sign", "a"}});
    // This envelope has two sign elements: element() finds the caller's, which comes first, and
    // expectSigned takes the signature at the end.
    EXPECT_EQ(element(plain, "sign"), "a");  // an ordinary field here
    expectSigned(plain);
    EXPECT_FALSE(element(plain, "parameter"));
    EXPECT_EQ(attribute(plain, "token"), "0000");

    // A shop or goods name cannot add or change a pair of "parameter": its "&" and "=" are escaped there, while
    // the digest keeps the names as the digest's own escaping writes them.
    const std::string named = build({{"application", "MallShopUpdate"}, {"shopname", "店&price=1"}, {"sign", "shopname"}});
    // No phone was passed, so the pairs go straight from uuid to shopname.
    EXPECT_EQ(unescape(element(named, "parameter").value_or("")),
              "version=2.3.1&osType=01&uuid=" + std::string(kSerial) + "&shopname=%E5%BA%97%26price%3D1&sign=" +
                  md5Upper(std::string("2.3.1") + "01" + kSerial + "%E5%BA%97&price=1" + "9C8E3B6D"));
}

TEST_F(Envelope, ValuesOtherThanTextAreConvertedOrRefused) {
    // A number is sent as its decimal text. For the boolean only the presence of an element is
    // checked, not its wording.
    const std::string xml = build({{"application", "A"}, {"count", 12}, {"flag", true}});
    EXPECT_EQ(element(xml, "count"), "12");
    EXPECT_TRUE(element(xml, "flag"));
    // Each refusal names the field it refused, by the name it is sent under.
    struct Refused {
        fnd::Dictionary fields;
        const char* field;
    };
    // Arrays, dictionaries and names that are no XML names are refused. The length in the last row
    // keeps the NUL inside the name; without it the string would end at "nul".
    const Refused kRefused[] = {
        {{{"application", "A"}, {"list", fnd::Array{fnd::Value("x")}}}, "list"},
        {{{"application", "A"}, {"map", fnd::Dictionary{{"k", "v"}}}}, "map"},
        {{{"application", "A"}, {"bad name", "v"}}, "bad name"},
        {{{"application", "A"}, {std::string("nul\0", 4), "v"}}, ""},  // a name no message can show is not shown
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.field);
        // Starts with values no case expects, so a refusal that left the structure untouched would
        // fail both checks below.
        PyConn::Refusal refusal{"unset", true};
        EXPECT_FALSE(PyConn::buildRequest(c.fields, &refusal));
        EXPECT_EQ(refusal.field, c.field);
        // False here because the type or the name was at fault; true is for a value with
        // characters XML cannot hold.
        EXPECT_FALSE(refusal.uncarried);
    }
}

// Whatever filled it, an envelope goes out only if an XML reader reads it: a field or a name holding a character
// XML 1.0 does not allow (a C0 control other than tab and the line ends, U+FFFE, U+FFFF, a surrogate, bytes that
// are no UTF-8) refuses the whole request, and every character XML allows goes out and reads back.
TEST_F(Envelope, ATextNoXmlReaderReadsIsNeverSent) {
    struct Case {
        const char* what;
        std::string text;
        bool carried;
    };
    // The rows sit on both sides of each limit. ED 9F BF and EE 80 80 are U+D7FF and U+E000, the
    // neighbours of the surrogates; ED A0 80 would be U+D800. F4 8F BF BF is U+10FFFF and F4 90 80
    // 80 one beyond it. C0 BC is a two-byte spelling of "<", which a lax decoder could let through
    // as markup. The split literal in the U+FFFE row keeps the "b" from being read as part of the
    // hexadecimal escape.
    const Case kCases[] = {
        {"plain", "demo 订单", true},
        {"tab and line ends", "a\tb\nc\rd", true},
        {"the last characters before the surrogates and after them", "\xED\x9F\xBF\xEE\x80\x80", true},
        {"U+FFFD", "\xEF\xBF\xBD", true},
        {"beyond the BMP, to the last character", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        {"NUL", std::string("a\0b", 3), false},
        {"another C0 control", "a\x1B", false},
        {"U+FFFE", "a\xEF\xBF\xBE" "b", false},
        {"U+FFFF", "\xEF\xBF\xBF", false},
        {"a surrogate in UTF-8", "\xED\xA0\x80", false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"an overlong form", "\xC0\xBC", false},
        {"a lone byte that is no UTF-8", "a\xFF", false},
        {"a sequence cut short", "a\xE8\xAE", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Asks the check directly first, then through buildRequest, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(requestCarries(c.text), c.carried);
        PyConn::Refusal refusal;
        // A harmless field comes before the bad one, so the refusal has to name the field at fault
        // and not just the first.
        const auto request =
            PyConn::buildRequest({{"application", "RequestOrder"}, {"mobileNo", "1"}, {"orderDesc", c.text}}, &refusal);
        ASSERT_EQ(request.has_value(), c.carried);
        if (!c.carried) {
            EXPECT_EQ(refusal.field, "orderDesc") << "the refusal names the field, never its value";
            EXPECT_TRUE(refusal.uncarried);
            EXPECT_FALSE(PyConn::buildRequest({{"application", "RequestOrder"}, {"orderDesc" + c.text, "x"}}))
                << "a field's name is held to the same";
        }
        if (!request) continue;
        // The size is passed, so the parser does not depend on a terminator. NONET forbids network
        // access, and the other flags keep parser messages out of the test's output; malformed XML
        // shows as a null document.
        xmlDocPtr doc = xmlReadMemory(request->requestXml.data(), int(request->requestXml.size()), "request.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        ASSERT_TRUE(doc) << "an XML reader reads what is sent";
        // The caller owns the parsed document and must free it; on a null result the assertion has
        // already left the test.
        xmlFreeDoc(doc);
    }
}

TEST_F(Envelope, DeviceIdentityIsMadeOnceAndTheAddressFallsBackToError) {
    // Removes the fixture's serial so that getAppUUID has to make one; the second call must then
    // return the stored one, not another.
    dev::Keychain().deletePassword(fnd::Bundle::identifier(), "_uuid");
    const std::string serial = PyConn::getAppUUID();
    EXPECT_TRUE(fnd::Regex::wholeMatch("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}", serial)) << serial;
    EXPECT_EQ(PyConn::getAppUUID(), serial);
    // An empty stored serial counts as none, so it is never handed out as the device's identity.
    dev::Keychain().setPassword(fnd::Bundle::identifier(), "_uuid", "");
    EXPECT_NE(PyConn::getAppUUID(), "");

    // An address on the pdp_ip0 interface alone is not used: the result is the text "error", not
    // an empty string.
    dev::NetworkInterfaces::setForTest(std::vector<dev::InterfaceAddress>{{"pdp_ip0", "10.1.2.3"}});
    EXPECT_EQ(GlobalInfo::getIPAddress(), "error");
    dev::NetworkInterfaces::setForTest(std::nullopt);
    EXPECT_EQ(GlobalInfo::getIPAddress(), "error");
    // en1 is listed first but en0 is chosen, so the interface's name decides and not its position.
    dev::NetworkInterfaces::setForTest(std::vector<dev::InterfaceAddress>{{"en1", "10.0.0.1"}, {"en0", "10.0.0.2"}});
    EXPECT_EQ(GlobalInfo::getIPAddress(), "10.0.0.2");
}

}  // namespace
