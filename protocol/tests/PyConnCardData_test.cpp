// Every request that carries card data: nothing of a card number, a card data string, a PIN or a card
// password is readable in the text that is sent, and the back end reads every such field back as it was typed
// or read. The request client lies below the screens, which this test cannot reach: each request is built
// here by hand, with the field names and control keys its screen sends and values of the same kind.
#include <gtest/gtest.h>

#include <regex>

#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/net/HttpRequest.h"
#include "protocol/GlobalInfo.h"
#include "protocol/PyConn.h"
#include "protocol/crypto/RSAEnc.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"

namespace {

constexpr const char* kCardDataSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kPan = "6222020000000001";
constexpr const char* kLongPan = "6217001234567890123";
constexpr const char* kIdNumber = "110101199003070017";

// The upper-case hexadecimal of each character's code, as a reader's card data carries a number.
std::string asciiHex(std::string_view text) {
    return fnd::toHex(fnd::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()), false);
}

// A card data string of an audio swiper: marker, lengths, tracks, the number and the expiry as hexadecimal
// character codes.
std::string swiperCardInfo() {
    return "FF0046" "0018" "20" "0412" "10" + std::string(96, 'A') + "0123456789ABCDEF" + "FFFF9876543210E00001" +
           asciiHex(kPan) + asciiHex("2809") + "1A2B3C4D";
}

// A chip reader's online request: the TLV carries the number in clear (tag 5A) among much else.
std::string chipCardInfo() {
    return std::string("FC") + "9F2608" + "1122334455667788" + "5A08" + kPan + "5F2403280930" + "9F10" +
           std::string(64, '0') + "9F3704" + "A1B2C3D4" + "9F36020001" + "950500000000" + "9A03261212" +
           std::string(80, 'E');
}

// Texts the back end cannot read without its keys: hexadecimal blocks of the card or password key, or one
// block of the card-not-present key in Base64; and digests (the envelope's sign, a picture's), whose hex
// digits may run to 13 by chance.
bool isCiphertext(const std::string& text) {
    static const std::regex kHexBlocks("([0-9a-f]{256})+");
    static const std::regex kBase64Block("[A-Za-z0-9+/]{171}=");
    static const std::regex kDigest("[0-9A-F]{32}");
    return std::regex_match(text, kHexBlocks) || std::regex_match(text, kBase64Block) || std::regex_match(text, kDigest);
}

class CardData : public ::testing::Test {
protected:
    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        auto& settings = fnd::Settings::current();
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        PyConn::setSignKey(kCardDataSignKey);
        PyConn::setClientVersion("2.3.1");
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kCardDataSignKey));
    }

    // The text sent, and the request as the back end read it.
    std::pair<std::string, sim::BackendRequest> send(const fnd::Dictionary& params) {
        auto built = PyConn::buildRequest(params);
        EXPECT_TRUE(built);
        if (!built) return {};
        backend->clearRequests();
        backend->handleApiPost("requestXml=" + net::formEncode(built->requestXml));
        const auto received = backend->requests();
        EXPECT_EQ(received.size(), 1u);
        return {built->requestXml, received.empty() ? sim::BackendRequest{} : received.back()};
    }

    std::unique_ptr<sim::BackendSimulator> backend;
};

TEST_F(CardData, NoCardNumberPinOrPasswordIsReadableInWhatIsSent) {
    const std::string noCardData = std::string("13800138000|王芳|") + kIdNumber + "|1|" + kPan + "|147258";
    const std::string noCardKey = sim::TestPki::publicKeyPem(sim::TestPki::shared().noCardKeyPem);
    const std::string noCardInfo = RSAEnc::encryptString(noCardData, noCardKey).value_or("");
    ASSERT_FALSE(noCardInfo.empty());

    struct Case {
        fnd::Dictionary params;
        std::vector<std::string> secrets;    // never readable in what is sent
        std::vector<std::string> encrypted;  // the fields the back end decrypts, back to the value given
    };
    const std::vector<Case> cases = {
        {{{"application", "DravikCardPay"}, {"mobileNo", "13800138000"}, {"cardInfo", swiperCardInfo()},
          {"cardPassword", "135790"}, {"merchantId", "0000000002"}, {"productId", "0000000001"},
          {"orderAmt", "100"}, {"orderId", "202600001250"}, {"posType", "CORVA_DEZERO"}, {"transLogNo", "000017"},
          {"encodetype", "bankpassword"}},
         {kPan, asciiHex(kPan), asciiHex("2809"), "135790"},
         {"cardInfo", "cardPassword"}},
        {{{"application", "DravikCardPay"}, {"mobileNo", "13800138000"}, {"cardInfo", chipCardInfo()},
          {"cardPassword", "000000"}, {"orderAmt", "100"}, {"orderId", "202600001250"}, {"posType", "ZENTA_EMV"},
          {"encodetype", "bankpassword"}},
         {kPan},
         {"cardInfo", "cardPassword"}},
        {{{"application", "BankCardBalance"}, {"mobileNo", "13800138000"}, {"cardInfo", chipCardInfo()},
          {"cardPassword", "135790"}, {"transLogNo", "000018"}, {"orderId", "202600001251"},
          {"obj_loading", "发送请求中,请稍候..."}, {"encodetype", "bankpassword"}},
         {kPan, "135790"},
         {"cardInfo", "cardPassword"}},
        {{{"application", "HXNoCardPay"}, {"cardInfo", noCardInfo}, {"merchantId", "0000000002"},
          {"productId", "0000000001"}, {"orderAmt", "500"}, {"orderId", "202600001252"}, {"appUser", "velkorune"},
          {"mobileNo", "13800138000"}, {"blesstype", kPan}, {"sendword", "147258"}},
         {kPan, "147258", kIdNumber},
         {"blesstype", "sendword"}},
        {{{"application", "UserCardBind"}, {"mobileNo", "13800138000"}, {"cardNo", "8800123456789012"},
          {"cardPassword", "pw8832"}},
         {"8800123456789012", "pw8832"},
         {"cardNo", "cardPassword"}},
        {{{"application", "BankCardBind"}, {"mobileNo", "13800138000"}, {"bankId", "102100099996"},
          {"accountNo", kLongPan}, {"bindType", "01"}, {"cardIdx", "00"}, {"obj_loading", "提交请求中"}},
         {kLongPan},
         {"accountNo"}},
        {{{"application", "SetDefaultBankCard"}, {"cardNo", kLongPan}, {"customerId", "C13800138000"}},
         {kLongPan},
         {"cardNo"}},
        {{{"application", "DeletePayCreditCard"}, {"mobileNo", "13800138000"}, {"cardNo", "4392260012345678"}},
         {"4392260012345678"},
         {"cardNo"}},
        {{{"application", "SavePayCreditCard"}, {"mobileNo", "13800138000"}, {"customerId", "C13800138000"},
          {"cardNo", "4392260012345678"}, {"cardName", "王芳"}, {"idNumber", kIdNumber},
          {"resMobileNo", "13800138000"}, {"imgUpload1", "iVBORw0KGgo="}, {"imgUpload2", "iVBORw0KGgo="},
          {"imgUploadSign1", "9E107D9D372BB6826BD81D3542A419D6"}, {"imgUploadSign2", "9E107D9D372BB6826BD81D3542A419D6"}},
         {"4392260012345678", kIdNumber},
         {"cardNo", "idNumber"}},
        {{{"application", "QueryCreditInfo"}, {"mobileNo", "13800138000"}, {"realName", "王芳"},
          {"accountNo", "4392260012345678"}},
         {"4392260012345678"},
         {"accountNo"}},
        {{{"application", "VipCertificat"}, {"realName", "王芳"}, {"mobileNo", "13800138000"},
          {"certPid", "11010119900307001X"}, {"cardIdx", kPan}},
         {kPan, "11010119900307001X"},
         {"cardIdx", "certPid"}},
        // An order whose description is the card paid to, and the card-not-present form of such an order.
        {{{"application", "RequestOrder"}, {"merchantId", "0002000003"}, {"mobileNo", "13800138000"},
          {"productId", "0000000001"}, {"orderAmt", "1250"}, {"orderDesc", kLongPan},
          {"orderRemark", "李晓梅,3100,0102,102290000101,"}, {"payTool", "01"}, {PyConn::kCardNumberFields, "orderDesc"}},
         {kLongPan},
         {"orderDesc"}},
        {{{"application", "NoCardPay"}, {"mobileNo", "13800138000"}, {"orderDesc", "4392260012345678"},
          {"merchantId", "0002000001"}, {"productId", "0000000000"}, {"orderId", "202600001253"},
          {PyConn::kCardNumberFields, "orderDesc"}},
         {"4392260012345678"},
         {"orderDesc"}},
    };
    static const std::regex kDigitRun("[0-9]{13,}");
    for (const Case& c : cases) {
        const std::string name = c.params["application"].stringValue();
        const auto [xml, received] = send(c.params);
        SCOPED_TRACE(name);
        // The whole text holds no card number, and no other text than ciphertext holds a run of 13 or more
        // digits, a PIN or a password.
        for (const char* pan : {kPan, kLongPan, "4392260012345678", "8800123456789012"}) {
            EXPECT_EQ(xml.find(pan), std::string::npos) << pan;
        }
        EXPECT_EQ(xml.find(PyConn::kCardNumberFields), std::string::npos) << "the list of card fields is not sent";
        const auto envelope = sim::RequestEnvelope::parse(xml);
        ASSERT_TRUE(envelope);
        auto texts = envelope->attributes;
        texts.insert(texts.end(), envelope->children.begin(), envelope->children.end());
        for (const auto& [field, text] : texts) {
            if (isCiphertext(text)) continue;
            EXPECT_FALSE(std::regex_search(text, kDigitRun)) << field << "=" << text;
            for (const std::string& secret : c.secrets) EXPECT_EQ(text.find(secret), std::string::npos) << field;
        }
        // The back end reads back what was given.
        EXPECT_EQ(received.problem, "");
        for (const std::string& field : c.encrypted) {
            EXPECT_TRUE(received.arrivedEncrypted(field)) << field;
            EXPECT_EQ(received.field(field), c.params[field].stringValue()) << field;
        }
    }
}

TEST_F(CardData, ACardNumberThatCannotBeEncryptedStopsTheRequest) {
    const fnd::Dictionary bind{{"application", "BankCardBind"}, {"accountNo", kLongPan}, {"bindType", "01"}};
    fnd::Settings::current().set(std::string(GlobalInfo::kCardPasswordModulusKey), "");
    EXPECT_FALSE(PyConn::buildRequest(bind)) << "no key: nothing is sent";
    fnd::Settings::current().set(std::string(GlobalInfo::kCardPasswordModulusKey),
                                 sim::TestPki::modulusHex(sim::TestPki::shared().cardKeyPem));
    fnd::Dictionary typed = bind;
    typed.set("accountNo", "６２２２０２");  // full-width digits are not ASCII
    EXPECT_FALSE(PyConn::buildRequest(typed));
    // An empty number goes empty, and the same field of a request without card data as it stands.
    typed.set("accountNo", "");
    auto built = PyConn::buildRequest(typed);
    ASSERT_TRUE(built);
    EXPECT_NE(built->requestXml.find("<accountNo></accountNo>"), std::string::npos);
    built = PyConn::buildRequest({{"application", "QueryPublicUtilities"}, {"accountNo", "0012345678"}});
    ASSERT_TRUE(built);
    EXPECT_NE(built->requestXml.find("<accountNo>0012345678</accountNo>"), std::string::npos);
    // An order's description is sent as it stands unless the caller names it as a card number.
    built = PyConn::buildRequest({{"application", "RequestOrder"}, {"orderDesc", "13900139000"}});
    ASSERT_TRUE(built);
    EXPECT_NE(built->requestXml.find("<orderDesc>13900139000</orderDesc>"), std::string::npos);
    EXPECT_FALSE(PyConn::buildRequest({{"application", "RequestOrder"}, {"orderDesc", "６２２２０２"},
                                       {PyConn::kCardNumberFields, "orderDesc"}}));
}

TEST_F(CardData, ALongCardDataStringGoesInPiecesOfOneBlockEach) {
    const std::string cardInfo = chipCardInfo() + std::string(300, 'C');
    ASSERT_GT(cardInfo.size(), 3 * GlobalInfo::kCardDataPieceBytes);
    const size_t pieces = (cardInfo.size() + GlobalInfo::kCardDataPieceBytes - 1) / GlobalInfo::kCardDataPieceBytes;
    EXPECT_EQ(GlobalInfo::EnCodeCardData(cardInfo).size(), 256u * pieces);
    EXPECT_EQ(GlobalInfo::EnCodeCardData(""), "");
    const auto [xml, received] = send({{"application", "DravikCardPay"}, {"cardInfo", cardInfo}, {"orderId", "1"}});
    EXPECT_EQ(received.problem, "");
    EXPECT_EQ(received.field("cardInfo"), cardInfo);
}

}  // namespace
