// What the back-end simulator checks in the payment requests the client builds: the signature picture and
// its digest, the card payment's PIN block and order, and the account payment's password, code and balance.
#include <gtest/gtest.h>

#include "payment/RequestOrderViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

namespace {

// Builds requests with the client's own code and hands them straight to the simulator, so the
// tests compare bare reply codes without any screen. orderOf() sets up the same order on both
// sides, post() sends a request and returns its code, and a test then alters one thing at a time
// to see which check answers.
class PaymentBackend : public PaymentWorld {
protected:
    // The reply code of the request as the client builds and signs it.
    std::string post(const fnd::Dictionary& params) {
        const auto built = PyConn::buildRequest(params);
        EXPECT_TRUE(built);
        if (!built) return {};
        // The XML travels as a form value, so characters such as "&", "+" and "=" have to be
        // escaped or they would split or change the body.
        const auto answer = backend->handleApiPost(
            "requestXml=" + fnd::text::percentEncode(built->requestXml, fnd::text::kUnreservedCharacters));
        const auto reply = PyConn::parseReply(answer.status, fnd::view(answer.body));
        return reply ? (*reply)["respCode"].stringValue() : "unreadable";
    }
    // Registers an unpaid order with the back end and copies its number and amount into the shared
    // order, so both sides agree until a test changes one of them.
    std::string orderOf(long long fen) {
        sim::SimulatedOrder order;
        order.amount = fen;
        order.mobileNo = kMobileNo;
        const std::string id = backend->addOrder(order);
        ModelQmOrder::shareModelOrder()->setOrderId(id);
        ModelQmOrder::shareModelOrder()->orderAmount = static_cast<int32_t>(fen);
        return id;
    }
};

TEST_F(PaymentBackend, TheSignatureMustBeAPngWhoseBytesGiveTheDigest) {
    media::Bitmap bitmap(4, 2);
    bitmap.setPixel(1, 1, {0, 0, 0, 255});
    const fnd::Bytes png = media::encodePng(bitmap);
    const auto [ascii, sign] = RequestOrderViewController::signatureFields(png);
    const std::string abc = "abc";
    // The digest here does match its bytes, so only the check for a picture can refuse this case.
    const auto [notPng, notPngSign] = RequestOrderViewController::signatureFields(fnd::view(abc));
    struct Case {
        const char* name;
        std::string signPicAscii, picSign;
        const char* code;
    };
    const Case cases[] = {
        {"the picture and its digest", ascii, sign, "0000"},
        {"lower-case hexadecimal", fnd::text::lowercase(ascii), sign, "0061"},
        {"bytes that are no picture", notPng, notPngSign, "0061"},
        {"the digest of the hexadecimal text", ascii, fnd::crypto::md5Hex(fnd::view(ascii), true), "0062"},
    };
    // The codes tell the checks apart: 0061 means the text does not decode to a PNG, upper-case
    // hexadecimal being required, and 0062 means the picture is readable but the digest was not
    // taken over its bytes.
    for (const Case& c : cases) {
        const fnd::Dictionary params{{"application", "UserSignatureUpload"},
                                     {"signPicAscii", c.signPicAscii},
                                     {"picSign", c.picSign}};
        EXPECT_EQ(post(params), c.code) << c.name;
    }
}

TEST_F(PaymentBackend, ACardPaymentNeedsAPinBlockAndTheOrdersAmountAndChargesTheOrderOnce) {
    const std::string id = orderOf(1234);
    const auto order = ModelQmOrder::shareModelOrder();
    // Built while the order still says 1234 fen; the later change of orderAmount does not reach
    // these parameters.
    auto params = RequestOrderViewController::dravikCardPayParams(*order, "FF01", "123456", "ZENTA_EMV");
    const fnd::Dictionary enquiry{{"application", "EnquiryOrder"}, {"mobileNo", kMobileNo}, {"orderId", id}};
    // Asks the back end for the order's status through the same request path, so the change from
    // "0" to "1" is seen as a client would see it.
    auto state = [&] {
        const auto built = PyConn::buildRequest(enquiry);
        const auto answer = backend->handleApiPost(
            "requestXml=" + fnd::text::percentEncode(built->requestXml, fnd::text::kUnreservedCharacters));
        const auto reply = PyConn::parseReply(answer.status, fnd::view(answer.body));
        return reply ? (*reply)["resultBean"]["orderStatus"].stringValue() : "unreadable";
    };
    EXPECT_EQ(state(), "0");
    EXPECT_EQ(post(params), "0000");
    EXPECT_EQ(state(), "1");
    EXPECT_EQ(post(params), "0044") << "a paid order is not charged again";
    auto plain = params;
    plain.remove("encodetype");
    // The order is already paid at this point, yet the answer is 0050 and not 0044, so the PIN
    // block is checked before the paid state.
    EXPECT_EQ(post(plain), "0050") << "a PIN in the clear";
    // The back end still holds 1234 fen, so a request for 1000 is refused for its amount, again
    // ahead of the paid state.
    order->orderAmount = 1000;
    EXPECT_EQ(post(RequestOrderViewController::dravikCardPayParams(*order, "FF01", "123456", "ZENTA_EMV")), "0040");
}

TEST_F(PaymentBackend, AnAccountPaymentNeedsThePasswordTheSentCodeAndTheBalance) {
    // Fixes the code the simulator will send, so that the test can type it. Setting it does not
    // count as sending it, as the first payment below shows.
    fnd::Settings::current().set("backend.sim.mobileMac", "731904");
    orderOf(900);
    const auto order = ModelQmOrder::shareModelOrder();
    auto pay = [&](const char* password, const char* code) {
        return post(RequestOrderViewController::dravikAcctPayParams(*order, password, code));
    };
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0012") << "no code was sent yet";
    EXPECT_EQ(post(fnd::Dictionary{{"application", "GetMobileMac"}, {"mobileNo", kMobileNo}, {"appType", "DravikAcctPay"}}),
              "0000");
    EXPECT_EQ(pay(kAccountPassword, "000000"), "0012");
    // Neither this refusal nor the one before uses up the code: the next payment succeeds with it.
    EXPECT_EQ(pay("wrong", "731904"), "0005");
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0000");
    // 900 fen were charged and 100 are left, which the amounts 50, 101 and 100 below are chosen
    // around.
    EXPECT_EQ(backend->user(kMobileNo)->balance, 100);
    // 50 fen is within the balance of 100, so the refusal can come only from the code already
    // used.
    orderOf(50);
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0012") << "a code is good for one payment";
    EXPECT_EQ(post(fnd::Dictionary{{"application", "GetMobileMac"}, {"mobileNo", kMobileNo}, {"appType", "DravikAcctPay"}}),
              "0000");
    orderOf(101);
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0030") << "one fen more than the balance";
    EXPECT_EQ(backend->user(kMobileNo)->balance, 100);
    orderOf(100);
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0000") << "a code not used by a refused payment";
    // The order is paid and the balance is 0 by now, yet the reply is about the code, so the code
    // is checked ahead of both.
    EXPECT_EQ(pay(kAccountPassword, "731904"), "0012");
}

}  // namespace
