// The simulator's bank cards through hand-built envelopes: each user's cards by bind type, the usable ones
// only when asked, a new default collection card, an unbinding, the credit cards submitted for express
// payment with their photos checked, the identity photos and the express-payment steps.
#include <gtest/gtest.h>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Text.h"
#include "platform/media/Bitmap.h"
#include "platform/media/ImageCodec.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/RequestEnvelope.h"
#include "sim/backend/TestPki.h"
#include "sim/backend/tests/TestEnvelope.h"

namespace {

// The fixture adds no cards for this number, yet listed() finds some, while the second user of the
// first test has none.
constexpr const char* kBankCardDemoUser = "13800138000";

using Fields = std::vector<std::pair<std::string, std::string>>;

// When the reply cannot be parsed, reply stays empty and the codes stay blank, so a comparison
// with an expected code fails. A test that reads reply directly needs it to be set.
struct Answer {
    std::string respCode, respDesc;
    fnd::Value data;
    std::optional<sim::RequestEnvelope> reply;
};

// GoogleTest builds a new fixture for each test, so an unbinding, a submitted card or a changed
// authenFlag on the backend does not reach the next one.
class BankCards : public ::testing::Test {
protected:
    // authenFlag starts at "1", the value the identity photo test expects to find unchanged after
    // a refused upload and replaced by "2" after an accepted one.
    BankCards() : backend(sim::BackendConfig::fromPki(sim::TestPki::shared(), simtest::kSignKey)) {
        sim::SimulatedUser user;
        user.mobileNo = kBankCardDemoUser;
        user.authenFlag = "1";
        backend.addUser(user);
        token = backend.openSession(kBankCardDemoUser);
    }
    // An empty withToken stands for the fixture's own token, so an empty token cannot be sent this
    // way. The test for a missing session passes "0000" instead.
    Answer ask(const std::string& name, Fields fields, std::string withToken = {}) {
        simtest::Envelope e;
        e.name = name;
        e.token = withToken.empty() ? token : withToken;
        e.fields = std::move(fields);
        Answer a;
        a.reply = sim::RequestEnvelope::parse(backend.handleApiPost(e.form()).body);
        if (!a.reply) return a;
        a.respCode = a.reply->child("respCode").value_or("");
        a.respDesc = a.reply->child("respDesc").value_or("");
        // A missing data child and text that is not JSON both end as a default Value, so replies
        // that carry no data need no special case.
        a.data = fnd::Json::read(a.reply->child("data").value_or("")).value_or(fnd::Value());
        return a;
    }
    // Turns the rows into short strings for comparison: the cardIdx, with "*" added when isDefault
    // is "1", so card 101 as the default reads "101*". isAvailable is sent only when the caller
    // gives it, because leaving it out is what brings back the cards under review too.
    std::vector<std::string> listed(const std::string& bindType, const std::string& available = {}) {
        Fields fields{{"mobileNo", kBankCardDemoUser}, {"cardIdx", "0"}, {"cardNum", "10"}, {"bindType", bindType}};
        if (!available.empty()) fields.emplace_back("isAvailable", available);
        const Answer a = ask("GetBankCardList2", fields);
        std::vector<std::string> out;
        const fnd::Value& rows = a.data["resultBean"];
        for (size_t i = 0; i < rows.count(); ++i) {
            out.push_back(rows[i]["cardIdx"].stringValue() + (rows[i]["isDefault"].stringValue() == "1" ? "*" : ""));
        }
        // An ASSERT would not compile here, since it leaves the function without a value. The
        // lists in these tests stay far below the ten cards asked for, so numOfCard and the number
        // of rows agree.
        EXPECT_EQ(a.data["numOfCard"].stringValue(), std::to_string(out.size()));
        return out;
    }
    // Nothing is drawn on the bitmap: the tests vary only the size, which is what the upload rules
    // look at.
    static std::string photo(int width, int height) {
        return fnd::text::base64Encode(media::encodeJpeg(media::Bitmap(width, height), 0.5));
    }
    // The digest covers the decoded image bytes, not the base64 text. The decoded result is used
    // unchecked, so the argument has to be valid base64.
    static std::string sign(const std::string& base64) {
        return fnd::crypto::md5Hex(*fnd::text::base64Decode(base64), true);
    }
    sim::BackendSimulator backend;
    // ask() reads this at the time of the call, so a test that assigns another session here acts
    // as that user from then on.
    std::string token;
};

TEST_F(BankCards, ListsEachBindTypeWithTheEntryKeys) {
    EXPECT_EQ(listed("01"), (std::vector<std::string>{"101*", "102"}));
    EXPECT_EQ(listed("07"), (std::vector<std::string>{"701*", "702"}));
    EXPECT_EQ(listed("07", "1"), (std::vector<std::string>{"701*"}));  // the card under review is left out
    EXPECT_EQ(listed("02"), (std::vector<std::string>{"201", "202"}));  // the transfer payees
    EXPECT_EQ(listed("04"), (std::vector<std::string>{"401"}));  // the credit card to repay
    EXPECT_EQ(ask("GetBankCardList2", {{"bindType", "05"}}).respCode, "0021");
    // Without a session the list is refused; a token the back end does not hold is a session that has ended.
    EXPECT_EQ(ask("GetBankCardList2", {{"bindType", "07"}}, "0000").respCode, "0066");
    EXPECT_EQ(ask("GetBankCardList2", {{"bindType", "07"}}, "not-a-session").respCode, sim::kRespSessionEnded);
    // Bind type "01" holds two cards, as checked above, so a single row shows that cardNum limits
    // the answer.
    const Answer one = ask("GetBankCardList2", {{"cardIdx", "0"}, {"cardNum", "1"}, {"bindType", "01"}});
    ASSERT_EQ(one.data["resultBean"].count(), 1u);
    // Flags such as isDefault and isUse must arrive as text as well, which is how listed() reads
    // them.
    for (const char* key : {"cardIdx", "name", "accountNo", "bankId", "bankName", "bankProvinceId", "bankProvince",
                            "bankCityId", "bankCity", "branchBankId", "branchBankName", "remark", "isDefault", "isUse"}) {
        EXPECT_TRUE(one.data["resultBean"][0][key].isText()) << key;
    }
    // Another user has no cards.
    sim::SimulatedUser other;
    other.mobileNo = "13900139000";
    backend.addUser(other);
    // listed() still sends the demo user's number as mobileNo, so the empty answer shows that the
    // session decides whose cards are returned.
    token = backend.openSession(other.mobileNo);
    EXPECT_TRUE(listed("07").empty());
}

TEST_F(BankCards, ANewDefaultCollectionCardAndAnUnbinding) {
    // Read from the back end so that the first two refusals below carry the right customer number
    // and can only be about the card.
    const std::string customer = backend.user(kBankCardDemoUser)->customerIdText();
    struct Case {
        std::string cardNo, customerId, code;
    } const refusals[] = {{"6214830100223344", customer, "0024"},    // under review
                          {"6222020200112233445", customer, "0023"},  // a settlement card, not a collection card
                          {"6228480402564890018", "C0", "0022"}};
    for (const Case& c : refusals) {
        EXPECT_EQ(ask("SetDefaultBankCard", {{"cardNo", c.cardNo}, {"customerId", c.customerId}}).respCode, c.code)
            << c.cardNo;
    }
    // The refusals must not have moved the default mark away from 701.
    EXPECT_EQ(listed("07"), (std::vector<std::string>{"701*", "702"}));
    EXPECT_EQ(ask("BankCardUnBind", {{"mobileNo", kBankCardDemoUser}, {"cardIdx", "701"}}).respCode, "0000");
    // The card is already gone, so the second unbinding gets the code that a card outside the
    // collection list got above.
    EXPECT_EQ(ask("BankCardUnBind", {{"mobileNo", kBankCardDemoUser}, {"cardIdx", "701"}}).respCode, "0023");
    // 702 does not inherit the default mark when 701 goes, and the settlement cards are untouched.
    EXPECT_EQ(listed("07"), (std::vector<std::string>{"702"}));
    EXPECT_EQ(listed("01"), (std::vector<std::string>{"101*", "102"}));
}

// The refusals come first because an accepted submission puts the card number on the list, after
// which the same number is answered with "0034".
TEST_F(BankCards, SubmittedCreditCardsJoinTheListWhenTheirPhotosCheck) {
    const std::string customer = backend.user(kBankCardDemoUser)->customerIdText();
    // Both are exactly 1000 wide and differ in height, 750 and 1500: a height over 1000 is
    // accepted here.
    const std::string card = photo(1000, 750), hand = photo(1000, 1500);
    // The first photo and its sign are right in each call, so a "0033" comes from the second pair.
    auto save = [&](const std::string& cardNo, const std::string& photo2, const std::string& sign2) {
        return ask("SavePayCreditCard", {{"mobileNo", kBankCardDemoUser},     {"customerId", customer},
                                         {"cardNo", cardNo},      {"cardName", "测试用户"},
                                         {"idNumber", "11010119900101123X"}, {"resMobileNo", "13800138000"},
                                         {"imgUpload1", card},    {"imgUpload2", photo2},
                                         {"imgUploadSign1", sign(card)}, {"imgUploadSign2", sign2}})
            .respCode;
    };
    const std::string narrow = photo(640, 480);
    EXPECT_EQ(save("5187100012349876", hand, sign(card)), "0033");      // the sign of another photo
    EXPECT_EQ(save("5187100012349876", narrow, sign(narrow)), "0033");  // not 1000 pixels wide
    // The sign is computed from these same bytes, so it is the content that gets refused.
    EXPECT_EQ(save("5187100012349876", "bm85DVExqyHkPs==", sign("bm85DVExqyHkPs==")), "0033");
    EXPECT_EQ(save("51871000", hand, sign(hand)), "0031");
    EXPECT_EQ(save("5187100012349876", hand, sign(hand)), "0000");
    EXPECT_EQ(save("5187100012349876", hand, sign(hand)), "0034");
    const Answer list = ask("GetPayCreditCard", {{"mobileNo", kBankCardDemoUser}});
    EXPECT_EQ(list.data["result"]["resultCode"].stringValue(), "0000");
    // One card was on the list before the test began. The new one is added after it, with status
    // "0".
    ASSERT_EQ(list.data["jsonList"].count(), 2u);
    EXPECT_EQ(list.data["jsonList"][1]["cardNo"].stringValue(), "5187100012349876");
    EXPECT_EQ(list.data["jsonList"][1]["status"].stringValue(), "0");

    // The outcome is read from resultCode inside the data, not from the envelope's respCode.
    // Deleting the same card again gives "0013".
    EXPECT_EQ(ask("DeletePayCreditCard", {{"cardNo", "4367480012345678"}}).data["result"]["resultCode"].stringValue(),
              "0000");
    EXPECT_EQ(ask("DeletePayCreditCard", {{"cardNo", "4367480012345678"}}).data["result"]["resultCode"].stringValue(),
              "0013");
    EXPECT_EQ(ask("GetPayCreditCard", {}).data["jsonList"].count(), 1u);
}

TEST_F(BankCards, IdentityPhotosPutTheUserUnderReviewAndTheStepsFollowTheState) {
    // This is the flag for authenFlag "1". With "3" below, the first, second and last digits turn
    // to 1.
    EXPECT_EQ(ask("GetUserAuthenticateStatus", {{"mobileNo", kBankCardDemoUser}}).reply->child("flag"), "00100");
    // An upload is refused when both sides exceed 1000, so 1500 by 1100 fails while 1500 by 900
    // passes on its height. No width of 1000 is demanded as for the credit cards: 800 by 600
    // passes.
    const std::string small = photo(800, 600), big = photo(1500, 1100), wide = photo(1500, 900);
    auto upload = [&](const std::string& front) {
        return ask("UserIdentityPicUpload", {{"contacts", "3"},    {"mobileNo", kBankCardDemoUser}, {"pidImg", front},
                                             {"pidAntiImg", wide}, {"pic", small},          {"pidImgSign", sign(front)},
                                             {"pidAntiImgSign", sign(wide)}, {"picSign", sign(small)}});
    };
    EXPECT_EQ(upload(big).respCode, "0033");  // both sides over 1000: not shrunk
    EXPECT_EQ(backend.user(kBankCardDemoUser)->authenFlag, "1");
    const Answer done = upload(wide);
    EXPECT_EQ(done.respCode, "0000");
    EXPECT_EQ(done.reply->child("authenFlag"), "2");
    EXPECT_EQ(backend.user(kBankCardDemoUser)->authenFlag, "2");

    // Adding a user whose number exists replaces the record. The open session and the bound cards
    // survive it, as the next calls show.
    auto user = *backend.user(kBankCardDemoUser);
    user.authenFlag = "3";
    backend.addUser(user);
    EXPECT_EQ(ask("GetUserAuthenticateStatus", {{"mobileNo", kBankCardDemoUser}}).reply->child("flag"), "11101");
    // The last digit falls back to 0 although 702 is still bound, because that card is under
    // review and not usable.
    ask("BankCardUnBind", {{"cardIdx", "701"}});
    EXPECT_EQ(ask("GetUserAuthenticateStatus", {{"mobileNo", kBankCardDemoUser}}).reply->child("flag"), "11100");
}

// The customer number is the mobile number with "C" in front. The logo is fetched by a plain GET,
// with no envelope or token.
TEST_F(BankCards, TheUserRecordCarriesTheCustomerNumberAndTheNewsServiceDrawsBankLogos) {
    const Answer info = ask("UserInfoQuery", {});
    EXPECT_EQ(info.data["resultBean"]["customerId"].stringValue(), "C13800138000");
    const auto logo = backend.handleNewsGet("/newsManagePlatform/showBankPic", {{"bankid", "0105"}}, "127.0.0.1");
    EXPECT_EQ(logo.status, 200);
    EXPECT_EQ(logo.contentType, "image/png");
    // Decoding the body proves that it really is a PNG, beyond what the content type says.
    EXPECT_TRUE(media::decodePng(fnd::view(logo.body)));
    EXPECT_EQ(backend.handleNewsGet("/newsManagePlatform/showBankPic", {{"bankid", "01&x"}}, "127.0.0.1").status, 404);
}

}  // namespace
