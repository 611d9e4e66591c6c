/*
 * Checks how the card, bank card, transaction and product models are built from service data,
 * given as delimited texts or as dictionaries. Delimited entries need an exact number of fields,
 * while dictionary values are read one by one, so a bad value affects its own field and not the
 * whole model. The expected values keep an unset field apart from an empty text. Bank cards also
 * consult the BankList in the user defaults, which has to be stored before a card is built.
 */
#include "protocol/ModelCard.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "protocol/ModelBankCard.h"
#include "protocol/ModelMallProduct.h"
#include "protocol/ModelTransaction.h"

namespace {

using Text = std::optional<std::string>;

TEST(ModelCard, CardListEntriesNeedExactlyFourFields) {
    struct Case {
        const char* entry;
        bool made;
        Text idx, type, alias, tag;
    };
    // Only the number of fields counts, not what they hold: three commas make four empty fields
    // and so a card with empty texts. Three or five fields give no card.
    const Case kCases[] = {
        {"12,01,Mine,3456", true, "12", "01", "Mine", "3456"},
        {",,,", true, "", "", "", ""},
        {"12,01,Mine", false, {}, {}, {}, {}},
        {"12,01,Mine,3456,x", false, {}, {}, {}, {}},
        {"", false, {}, {}, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        auto card = ModelCard::cardWithString(c.entry);
        ASSERT_EQ(card.has_value(), c.made);
        // The refused entries have nothing more to check, and reading through the empty optional
        // below would be undefined.
        if (!card) continue;
        EXPECT_EQ(card->cardIdx, c.idx);
        EXPECT_EQ(card->cardType, c.type);
        EXPECT_EQ(card->cardAlias, c.alias);
        EXPECT_EQ(card->cardTag, c.tag);
        // A list entry has no field for the card number, so it stays unset.
        EXPECT_FALSE(card->cardNo);
    }
}

TEST(ModelCard, ACardListKeepsItsCardsInOrderAndSkipsWhatIsNotACard) {
    struct Case {
        const char* list;
        std::vector<std::string> indexes;
    };
    // A broken entry is left out without ending the list: bad,3 has two fields and the entry with
    // extra has five, yet the card after them is still read. A list of bars alone and a trailing
    // bar yield only empty entries, which are not cards.
    const Case kCases[] = {
        {"a,01,x,t|b,99,y,u|bad,3|c,05,z,v", {"a", "b", "c"}},
        {"a,01,x,t|b,99,y,u,extra|c,05,z,v", {"a", "c"}},
        {"", {}},
        {"|||", {}},
        {"a,01,x,t|", {"a"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.list);
        std::vector<std::string> indexes;
        // No expected list contains the question mark, so a card with an unset index shows up as a
        // mismatch.
        for (const ModelCard& card : ModelCard::cardsWithList(c.list)) indexes.push_back(card.cardIdx.value_or("?"));
        EXPECT_EQ(indexes, c.indexes);
    }
    const auto cards = ModelCard::cardsWithList("a,01,x,t|c,05,z,v");
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1].cardType, "05");
    EXPECT_EQ(cards[1].cardAlias, "z");
    EXPECT_EQ(cards[1].cardTag, "v");
}

TEST(ModelCard, TypeFlags) {
    struct Case {
        Text type;
        bool combinable, reward;
    };
    // Each flag excludes a single type in these rows: 99 cannot be combined and 05 is no reward
    // card. A card without a type passes both tests.
    const Case kCases[] = {{"99", false, true}, {"05", true, false}, {{}, true, true}, {"01", true, true}};
    for (const auto& c : kCases) {
        ModelCard card;
        card.cardType = c.type;
        EXPECT_EQ(card.isCombinableType(), c.combinable) << c.type.value_or("none");
        EXPECT_EQ(card.isRewardType(), c.reward) << c.type.value_or("none");
    }
}

TEST(ModelCard, BalanceRepliesAreReadByType) {
    struct Case {
        fnd::Value reply;
        Text idx;
        std::optional<int64_t> balance;
    };
    // A balance that is absent reads as 0, and one that is present but unreadable or beyond 64
    // bits is unset; a reply that is no dictionary behaves like an empty one. 4294967296 is 2^32
    // and 4294967396 is 100 more, so a balance cut to 32 bits would come out as 0 and 100. A
    // numeric cardIdx becomes its text, while null or a dictionary leaves it unset.
    const Case kCases[] = {
        {fnd::Value{{"cardIdx", "7"}, {"cardNo", "8800"}, {"cardAlias", "卡"}, {"balance", "12345"}}, "7", 12345},
        // Read exactly: a balance that is no whole number of fen is no balance, never the number it starts with.
        {fnd::Value{{"cardIdx", 7}, {"balance", "  -250.75元"}}, "7", std::nullopt},
        {fnd::Value{{"balance", "-250"}}, {}, -250},
        {fnd::Value{{"balance", "abc"}}, {}, std::nullopt},
        {fnd::Value{{"cardIdx", fnd::Value::null()}}, {}, 0},
        {fnd::Value{{"balance", "99999999999999999999"}}, {}, std::nullopt},
        {fnd::Value{{"balance", -1e300}}, {}, std::nullopt},
        {fnd::Value{{"balance", 4294967296LL}}, {}, 4294967296LL},
        {fnd::Value{{"balance", "4294967396"}}, {}, 4294967396LL},
        {fnd::Value{{"balance", fnd::Array{1}}, {"cardIdx", fnd::Value{{"a", 1}}}}, {}, std::nullopt},
        {fnd::Value("not a dictionary"), {}, 0},
    };
    for (const auto& c : kCases) {
        const ModelCard card = ModelCard::cardWithDictionary(c.reply);
        EXPECT_EQ(card.cardIdx, c.idx);
        EXPECT_EQ(card.balance, c.balance);
        // A balance reply leaves the type and the icon unset, so a caller cannot rely on the type
        // flags of such a card.
        EXPECT_FALSE(card.cardType);
        EXPECT_FALSE(card.iconimg);
    }
}

TEST(ModelBankCard, ListEntriesGiveTheTagAndTheBankName) {
    struct Case {
        const char* name;
        fnd::Value entry;
        Text tag;
        Text bankName;
    };
    const fnd::Value full{{"cardIdx", "3"},         {"name", "张三"},           {"bankProvince", "广东"},
                          {"bankProvinceId", "44"}, {"bankCity", "深圳"},       {"bankCityId", "4403"},
                          {"branchBankId", "B1"},   {"bankName", "招商银行"},   {"bankId", "0308"},
                          {"branchBankName", "深圳分行"}, {"accountNo", "6225880012347890"}, {"remark", "工资卡"},
                          {"isDefault", "1"},       {"isUse", "0"}};
    // The tag is the remark if it has text, otherwise the last four characters of an account
    // number longer than four: 12345 gives 2345. With exactly four characters nothing is cut and
    // the tag is the remark as it came, unset or empty. An account number sent as a number is
    // turned into text first. The bank name is looked up by bankId when it is absent or empty, and
    // stays unset if the list has no such id.
    const Case kCases[] = {
        {"remark", full, "工资卡", "招商银行"},
        {"empty remark, 16 digits", fnd::Value{{"accountNo", "6225880012347890"}, {"remark", ""}}, "7890", {}},
        {"five characters", fnd::Value{{"accountNo", "12345"}}, "2345", {}},
        {"four characters, no remark", fnd::Value{{"accountNo", "1234"}}, {}, {}},
        {"four characters, empty remark", fnd::Value{{"accountNo", "1234"}, {"remark", ""}}, "", {}},
        {"numbers as texts", fnd::Value{{"accountNo", 6225880012347890LL}, {"remark", fnd::Value::null()}}, "7890", {}},
        {"no bank name, bank in the list", fnd::Value{{"bankId", "0102"}}, {}, "中国工商银行"},
        {"empty bank name, bank in the list", fnd::Value{{"bankId", "0102"}, {"bankName", ""}}, {}, "中国工商银行"},
        {"no bank name, bank not in the list", fnd::Value{{"bankId", "9999"}}, {}, {}},
    };
    // The list must be stored before the loop, because the name is looked up while the card is
    // being built.
    fnd::UserDefaults::standard().setObject(
        fnd::Array{fnd::Value{{"bankId", "0102"}, {"bankName", "中国工商银行"}}}, "BankList");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ModelBankCard card = ModelBankCard::cardWithDictionary(c.entry);
        EXPECT_EQ(card.cardTag, c.tag);
        EXPECT_EQ(card.cardBankName, c.bankName);
        // The repayment date is an empty text and not unset, even though no entry provides one.
        EXPECT_EQ(card.repaymentDate, "");
    }

    const ModelBankCard card = ModelBankCard::cardWithDictionary(full);
    const Text expected[] = {"3",  "张三", "广东", "44", "深圳", "4403", "B1", "招商银行", "0308", "深圳分行",
                             "6225880012347890", "工资卡", "1", "0"};
    // Both arrays follow the same order and are compared by position, so a field added to one
    // needs its partner at the same place in the other. The index in the message tells which pair
    // differs.
    const Text actual[] = {card.cardIdx,      card.cardUserName, card.cardProv,     card.cardProvId,
                           card.cardCity,     card.bankCityId,   card.branchBankId, card.cardBankName,
                           card.bankId,       card.cardBranchName, card.cardCardNo, card.remark,
                           card.isDefault,    card.isUse};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(actual[i], expected[i]) << i;

    // Without any bank list the name stays unset.
    fnd::UserDefaults::standard().removeObjectForKey("BankList");
    EXPECT_FALSE(ModelBankCard::cardWithDictionary(fnd::Value{{"bankId", "0102"}}).cardBankName);
}

TEST(ModelBankCard, EightFieldTexts) {
    // The fields go by position: the seventh is the card number and the eighth becomes the tag.
    // There is none for a bank id, so that stays unset.
    auto card = ModelBankCard::cardWithString("1,李四,北京,北京,工行,西单支行,6222,备注");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->cardUserName, "李四");
    EXPECT_EQ(card->cardCardNo, "6222");
    EXPECT_EQ(card->cardTag, "备注");
    EXPECT_FALSE(card->bankId);
    // Seven and nine fields are both refused, so surplus fields are not just ignored.
    EXPECT_FALSE(ModelBankCard::cardWithString("1,2,3,4,5,6,7"));
    EXPECT_FALSE(ModelBankCard::cardWithString("1,2,3,4,5,6,7,8,9"));
}

TEST(ModelTransaction, KeepsTheSecondPieceOfEachValue) {
    struct Case {
        fnd::Value value;
        std::string piece;
    };
    // The piece is what stands between the first and second bar, or after the first if there is no
    // second. For ||x that is empty, since the x is the third piece. A text without a bar, a nil
    // value and a number give an empty text too.
    const Case kCases[] = {{"a|b|c", "b"}, {"abc", ""}, {"a|b", "b"}, {"|", ""}, {"||x", ""}, {{}, ""}, {12, ""}};
    for (const auto& c : kCases) EXPECT_EQ(ModelTransaction::splitString(c.value), c.piece) << c.value.description();

    // Names differ between record and model: bizAmount arrives in money, transName in apply and
    // status in account. payType has no bar and so no second piece.
    const fnd::Value record{{"amount", "金额|100.00|元"}, {"bizAmount", "x|99.50"}, {"fee", "手续费|0.50"},
                            {"localDate", "日期|20261212"}, {"transName", "交易|收款"}, {"status", "状态|成功"},
                            {"payType", "方式"}};
    const ModelTransaction t = ModelTransaction::transactionWithString(record);
    EXPECT_EQ(t.totalMoney, "100.00");
    EXPECT_EQ(t.money, "99.50");
    EXPECT_EQ(t.handlerFee, "0.50");
    EXPECT_EQ(t.date, "20261212");
    EXPECT_EQ(t.apply, "收款");
    EXPECT_EQ(t.account, "成功");
    EXPECT_EQ(t.transNo, "");
    // Stays unset and does not become the empty text that splitString gives for a nil value.
    EXPECT_FALSE(t.orderNo);
    // The record is kept whole beside the split fields, so the first and third pieces are not
    // lost.
    EXPECT_EQ(t.data, record);
}

TEST(ModelMallProduct, FromThreeTextsOrFromADictionary) {
    const ModelMallProduct p("690", "苹果", "5.00");
    EXPECT_EQ(p.productName, "苹果");
    EXPECT_FALSE(p.provider);
    // The numeric bar code is read as text. A null provider and an absent price both leave their
    // fields unset.
    const ModelMallProduct q(fnd::Value{{"barCode", 690}, {"productName", "梨"}, {"provider", fnd::Value::null()},
                                        {"productIntro", "甜"}});
    EXPECT_EQ(q.barCode, "690");
    EXPECT_EQ(q.productName, "梨");
    EXPECT_FALSE(q.provider);
    EXPECT_FALSE(q.sellPrice);
    EXPECT_EQ(q.productIntro, "甜");
}

}  // namespace
