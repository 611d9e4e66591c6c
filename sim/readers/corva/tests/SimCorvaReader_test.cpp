// The simulated Corva reader's command logic: the default answer of each command and the scripts.
#include "sim/readers/corva/SimCorvaReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

namespace sim {
namespace {

using Modem = SimCorvaReader::Modem;

std::vector<std::string> answers(SimCorvaReader& model, const std::string& commandHex, Modem modem = Modem::F2F) {
    std::vector<std::string> out;
    for (const auto& reply : model.answer(*fnd::fromHex(commandHex), modem)) out.push_back(fnd::toHex(reply.data, false));
    return out;
}

TEST(SimCorvaReader, DefaultAnswers) {
    struct Case {
        const char* name;
        const char* command;
        Modem modem;
        std::vector<std::string> replies;
    } cases[] = {
        {"KSN with version", "000200030000", Modem::F2F,
         {"000200000019" "0102030405060708090a0b0c0d0e0f101112" "56352e31306162"}},
        {"KSN with serial over FSK", "000200030000", Modem::Fsk,
         {"000200000012" "0102030405060708" "2122232425262728292a"}},
        {"extended KSN", "000280040000", Modem::F2F, {"000280000012" "5152535455565758" "2122232425262728292a"}},
        {"card number", "000300140000", Modem::F2F4k, {"000300000010" "36323232303231323334353637383930"}},
        {"card read waits first", "0002933c0008011f010101000000", Modem::F2F,
         {"000293800000", "000293000049" "0808c1c2c3c4c5c6c7c818d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8"
                          "0831323334353637380851525354555657580a2122232425262728292a08f1f2f3f4f5f6f7f8"}},
        {"card read mode 3", "0002933c0008031f010101000000", Modem::F2F,
         {"000293800000", "00029300002b" "081036323232303231323334353637383930"
                          "18d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8"}},
        {"print page 2 of 3", "000b01190003230100", Modem::F2F4k, {"000b01000001" "33"}},
        {"device kind", "00091b030000", Modem::F2F4k, {"00091b000001" "05"}},
        {"unknown command", "000908040000", Modem::F2F, {"000908000000"}},
        {"too short", "0002", Modem::F2F, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimCorvaReader model;
        EXPECT_EQ(answers(model, c.command, c.modem), c.replies);
    }
}

// The printer prints a job's copies once its last page came, every line of every page in order; a job cut
// short (its last page never sent) prints nothing, and the next job starts afresh.
TEST(SimCorvaReader, APrintJobPrintsItsCopiesOnceItsLastPageCame) {
    // A page of lines, each with its two format digits: count, then format byte, length and GB 18030 text.
    auto page = [](int number, int total, int copies, std::vector<std::string> lines) {
        fnd::Bytes page{uint8_t(lines.size())};
        for (const auto& line : lines) {
            const fnd::Bytes text = *fnd::text::toGB18030(line);
            page.push_back(0x11);
            page.push_back(uint8_t(text.size()));
            page.insert(page.end(), text.begin(), text.end());
        }
        // The command's head goes in front of the page (GCC's -O2 takes an insert that grows the short head
        // for an out-of-bounds copy).
        page.insert(page.begin(), {0x00, 0x0B, 0x01, 0x19, 0x00, uint8_t(page.size() + 2), uint8_t(number << 4 | total),
                                   uint8_t(copies)});
        return page;
    };
    SimCorvaReader model;
    model.answer(page(1, 3, 2, {"银行卡签购单"}), Modem::Fsk);
    model.answer(page(2, 3, 2, {"终端编号 10000001", "交易类型 消费"}), Modem::Fsk);
    EXPECT_TRUE(model.printedReceipts().empty());
    const auto acks = model.answer(page(3, 3, 2, {"金额 RMB:12.50"}), Modem::Fsk);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(fnd::toHex(acks[0].data, false), "000b01000001" "43");
    const std::vector<std::string> receipt{"银行卡签购单", "终端编号 10000001", "交易类型 消费", "金额 RMB:12.50"};
    EXPECT_EQ(model.printedReceipts(), (std::vector<std::vector<std::string>>{receipt, receipt}));

    model.answer(page(1, 2, 1, {"cut short"}), Modem::Fsk);
    model.answer(page(1, 1, 1, {"one page"}), Modem::Fsk);
    ASSERT_EQ(model.printedReceipts().size(), 3u);
    EXPECT_EQ(model.printedReceipts()[2], std::vector<std::string>{"one page"});
}

// Control mode 0 puts the data after the 6 length bytes; 0x08 adds reported track lengths, 0x02 a MAC.
TEST(SimCorvaReader, SwipeLayoutsFollowTheControlMode) {
    struct Case {
        int ctrlmode;
        std::string header;
        bool mac;
    } cases[] = {{0x00, "10080002" "0a10", false}, {0x0B, "10080002" "0a10" "256800", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctrlmode);
        SimCorvaReader model;
        const auto command = fnd::format("000203140005%02x02a1a200", c.ctrlmode);
        const auto replies = answers(model, command);
        ASSERT_EQ(replies.size(), 1u);
        const std::string payload = replies[0].substr(12);
        EXPECT_TRUE(payload.starts_with(c.header)) << payload;
        const std::string tail = "a1a2" "0102030405060708090a" "36323232303231323334353637383930" "32353132";
        EXPECT_EQ(payload.ends_with(tail + "f1f2f3f4f5f6f7f8"), c.mac) << payload;
        EXPECT_EQ(payload.ends_with(tail), !c.mac) << payload;
    }
}

TEST(SimCorvaReader, ScriptsReplaceTheModelAndRecordEveryCommand) {
    SimCorvaReader model;
    model.respondStatus(0x02, 0x93, 0x0A);
    model.silence(0x02, 0x00);
    EXPECT_EQ(answers(model, "0002933c0000"), std::vector<std::string>{"0002930a0000"});
    EXPECT_TRUE(answers(model, "000200030000").empty());
    model.clearScript(0x02, 0x00);
    EXPECT_EQ(answers(model, "000200030000").size(), 1u);
    EXPECT_EQ(model.commands().size(), 3u);
}

TEST(SimCorvaReader, EmvResultComesAfterTheCardDelay) {
    SimCorvaReader model;
    model.setEmvLayout(SimCorvaReader::EmvLayout::B);
    model.setCardDelay(std::chrono::seconds(2));
    const auto replies = model.answer(*fnd::fromHex("0002a03c0000"), Modem::F2F4k);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(fnd::toHex(replies[0].data, false), "0002a0800000");
    EXPECT_EQ(replies[1].after, std::chrono::seconds(2));
    EXPECT_EQ(replies[1].data[6], 0x0A) << "layout B flags";
}

// With a card per read, a card is read once: a read without one waits, gets the card presented meanwhile, or
// the reader's own time-out after the command's time-out seconds.
TEST(SimCorvaReader, ACardServesOneRead) {
    SimCorvaReader model;
    model.setCardPerRead(true);
    // No card: "waiting", then the time-out 60 s (0x3c) later, sent only while the read still waits.
    auto replies = model.answer(*fnd::fromHex("0002933c0000"), Modem::Fsk);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(fnd::toHex(replies[0].data, false), "000293800000");
    EXPECT_EQ(fnd::toHex(replies[1].data, false), "000293010000");
    EXPECT_EQ(replies[1].after, std::chrono::seconds(60));
    ASSERT_NE(replies[1].waitToken, 0u);
    // A card presented during the read goes to it at once; the time-out is then not sent.
    const auto delivery = model.presentCard();
    ASSERT_EQ(delivery.replies.size(), 1u);
    EXPECT_EQ(delivery.carriedBy, Modem::Fsk);
    EXPECT_EQ(delivery.replies[0].data[3], 0x00);
    EXPECT_EQ(delivery.replies[0].after, fnd::Duration{});
    EXPECT_FALSE(model.timeOutWaitingRead(replies[1].waitToken));
    // The card is gone: the next read waits and times out.
    replies = model.answer(*fnd::fromHex("0002a01e0000"), Modem::F2F);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(fnd::toHex(replies[0].data, false), "0002a0800000");
    EXPECT_TRUE(model.timeOutWaitingRead(replies[1].waitToken));
    EXPECT_FALSE(model.timeOutWaitingRead(replies[1].waitToken)) << "once";
    // A card presented before the read: the read gets it, "waiting" first as the model answers.
    EXPECT_TRUE(model.presentCard().replies.empty());
    replies = model.answer(*fnd::fromHex("0002933c0000"), Modem::Fsk);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].data[3], 0x00);
    EXPECT_EQ(replies[1].waitToken, 0u);
    // Another command ends a waiting read: a card presented later waits for the next read.
    model.answer(*fnd::fromHex("000203140000"), Modem::F2F);
    model.answer(*fnd::fromHex("000200030000"), Modem::F2F);
    EXPECT_TRUE(model.presentCard().replies.empty());
    EXPECT_EQ(model.answer(*fnd::fromHex("000203140000"), Modem::F2F).size(), 1u) << "the swipe, with the card";
}

TEST(SimCorvaReader, EveryCardIsReadWithoutACardPerRead) {
    SimCorvaReader model;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(answers(model, "0002933c0000").size(), 2u);
    EXPECT_TRUE(model.presentCard().replies.empty());
}

// The PIN pad serves one read at a time: a read that ended without answering (its wait ran out, before or
// after the card, or another command ended it) takes the PIN typed for it along, and a PIN typed after it
// belongs to no read; the next read, with its card, waits for its own PIN and carries that PIN's block. A PIN
// typed ahead of the first read is that read's.
TEST(SimCorvaReader, APinTypedAfterAReadEndedBelongsToNoRead) {
    const std::string card = "6222456789012345";
    const std::string read = "0002933c0000";
    auto pinBlockIn = [&](const SimCorvaReader::Delivery& d, const std::string& pin) {
        return !d.replies.empty() &&
               fnd::toHex(d.replies.back().data, false).find(fnd::toHex(SimCorvaReader::pinBlock(pin, card), false)) !=
                   std::string::npos;
    };
    struct Case {
        const char* name;
        bool cardGiven;      // the read had its card when it ended
        bool pinBeforeEnd;   // a PIN was typed for it before it ended (its card still to come)
        const char* endedBy; // "time-out", or the command that ended it
    };
    const Case kCases[] = {
        {"its wait for the PIN ran out", true, false, "time-out"},
        {"its wait for the card ran out", false, false, "time-out"},
        {"its wait for the card ran out with a PIN typed", false, true, "time-out"},
        {"the exit ended it at its PIN", true, false, "000907050000"},
        {"the exit ended it with a PIN typed", false, true, "000907050000"},
        {"a new read took its place", true, false, read.c_str()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimCorvaReader model;
        model.setCardPerRead(true);
        model.setPinPad(true);
        model.setCardNumber(card);
        auto replies = model.answer(*fnd::fromHex(read), Modem::F2F);
        ASSERT_EQ(replies.size(), 2u);
        if (c.pinBeforeEnd) {
            EXPECT_TRUE(model.enterPin("111111").replies.empty());
        }
        if (c.cardGiven) {
            EXPECT_TRUE(model.presentCard().replies.empty()) << "the read waits for its PIN";
        }
        if (std::string(c.endedBy) == "time-out") {
            ASSERT_TRUE(model.timeOutWaitingRead(replies[1].waitToken));
        } else {
            model.answer(*fnd::fromHex(c.endedBy), Modem::F2F);
            if (std::string(c.endedBy) == read) {
                // The new read is the next read: the PIN typed now, after the one before ended, is its own.
                EXPECT_TRUE(model.presentCard().replies.empty());
                EXPECT_TRUE(pinBlockIn(model.enterPin("123456"), "123456"));
                continue;
            }
        }
        // Typed once the read is over: it reaches nothing, now or at the next read.
        EXPECT_TRUE(model.enterPin("222222").replies.empty());
        EXPECT_TRUE(model.presentCard().replies.empty());
        replies = model.answer(*fnd::fromHex(read), Modem::F2F);
        ASSERT_EQ(replies.size(), 2u) << "the next read waits for its own PIN";
        EXPECT_EQ(replies[0].data[3], 0x80);
        EXPECT_NE(replies[1].waitToken, 0u);
        const auto paid = model.enterPin("123456");
        EXPECT_TRUE(pinBlockIn(paid, "123456"));
        EXPECT_FALSE(pinBlockIn(paid, "222222"));
        EXPECT_FALSE(pinBlockIn(paid, "111111"));
    }
    // A PIN typed ahead of the first read, with its card, is that read's.
    SimCorvaReader model;
    model.setCardPerRead(true);
    model.setPinPad(true);
    model.setCardNumber(card);
    EXPECT_TRUE(model.enterPin("123456").replies.empty());
    EXPECT_TRUE(model.presentCard().replies.empty());
    const auto replies = model.answer(*fnd::fromHex(read), Modem::F2F);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].waitToken, 0u);
    EXPECT_NE(fnd::toHex(replies[1].data, false).find(fnd::toHex(SimCorvaReader::pinBlock("123456", card), false)),
              std::string::npos);
}

// The pad asks for the PIN only while a read has its card and waits for the PIN: not before the read or its card,
// not once the PIN answered it or the read ended, and never on a reader without a pad or with a PIN typed ahead.
TEST(SimCorvaReader, ThePadAsksForThePinWhileAReadWithItsCardWaitsForIt) {
    const std::string read = "0002933c0000";
    struct Step {
        const char* act;  // "read", "card", "pin", "time-out" or a command in hexadecimal
        bool asks;        // the pad asks for the PIN after it
    };
    struct Case {
        const char* name;
        bool pinPad;
        std::vector<Step> steps;
    };
    const Case kCases[] = {
        {"the card during the read", true, {{"read", false}, {"card", true}, {"pin", false}}},
        {"the card before the read", true, {{"card", false}, {"read", true}, {"pin", false}}},
        {"the PIN typed ahead", true, {{"pin", false}, {"card", false}, {"read", false}}},
        {"the PIN typed before the card", true, {{"read", false}, {"pin", false}, {"card", false}}},
        {"its wait ran out", true, {{"read", false}, {"card", true}, {"time-out", false}}},
        {"another command ended it", true, {{"read", false}, {"card", true}, {"000907050000", false}}},
        {"a new read took its place", true, {{"read", false}, {"card", true}, {"read", false}, {"card", true}}},
        {"no pad", false, {{"read", false}, {"card", false}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimCorvaReader model;
        model.setCardPerRead(true);
        model.setPinPad(c.pinPad);
        std::vector<SimCorvaReader::Reply> replies;
        for (const auto& step : c.steps) {
            const std::string act = step.act;
            if (act == "read") {
                replies = model.answer(*fnd::fromHex(read), Modem::F2F);
            } else if (act == "card") {
                model.presentCard();
            } else if (act == "pin") {
                model.enterPin("123456");
            } else if (act == "time-out") {
                ASSERT_EQ(replies.size(), 2u);
                ASSERT_TRUE(model.timeOutWaitingRead(replies[1].waitToken));
            } else {
                model.answer(*fnd::fromHex(act), Modem::F2F);
            }
            EXPECT_EQ(model.waitsForPin(), step.asks) << "after " << act;
        }
    }
}

// A second card presented while the pad asks for the first card's PIN is not taken: the PIN typed then answers
// the read with the first card's PIN block, and the next read waits for a card of its own.
TEST(SimCorvaReader, ASecondCardWhileThePadAsksForThePinIsNotTaken) {
    const std::string read = "0002933c0000";
    const std::string first = "6222020000000001", second = "6228480000000002";
    SimCorvaReader model;
    model.setCardPerRead(true);
    model.setPinPad(true);
    model.setCardNumber(first);
    ASSERT_EQ(model.answer(*fnd::fromHex(read), Modem::F2F).size(), 2u);
    EXPECT_TRUE(model.presentCard().taken);
    ASSERT_TRUE(model.waitsForPin());
    model.setCardNumber(second);
    const auto refused = model.presentCard();
    EXPECT_FALSE(refused.taken);
    EXPECT_TRUE(refused.replies.empty());
    EXPECT_TRUE(model.waitsForPin());
    const auto paid = model.enterPin("123456");
    ASSERT_FALSE(paid.replies.empty());
    const std::string data = fnd::toHex(paid.replies.back().data, false);
    // The PIN block is made with the card number: the first card's, not the second's.
    EXPECT_NE(data.find(fnd::toHex(SimCorvaReader::pinBlock("123456", first), false)), std::string::npos);
    EXPECT_EQ(data.find(fnd::toHex(SimCorvaReader::pinBlock("123456", second), false)), std::string::npos);
    const auto next = model.answer(*fnd::fromHex(read), Modem::F2F);
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].data[3], 0x80) << "the next read waits for a card of its own";
}

// A PIN typed on the pad once the read took its PIN (the cardholder types it again, or as the payment goes out)
// goes nowhere, after the phone's next command too, until a card is given or the reader waits for one: the next
// read takes its own card and the PIN typed for it.
TEST(SimCorvaReader, APinTypedOnceTheReadTookItsPinGoesNowhere) {
    const std::string first = "6222020000000001", second = "6228480000000002";
    const std::string ksn = "000200030000";
    auto carries = [](const std::vector<SimCorvaReader::Reply>& replies, const std::string& pin, const std::string& card) {
        return !replies.empty() && fnd::toHex(replies.back().data, false)
                                           .find(fnd::toHex(SimCorvaReader::pinBlock(pin, card), false)) != std::string::npos;
    };
    struct Case {
        const char* name;
        const char* read;  // the card read command
        bool cardAhead;    // the card given before the read, else while it waits
        bool nextCardAhead;  // the next read's card given before it, else while it waits
    };
    const Case kCases[] = {
        {"a card read, its card while it waits", "0002933c0000", false, false},
        {"a card read, its card given ahead", "0002933c0000", true, false},
        {"an EMV read, the next card given ahead", "0002a01e0000", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimCorvaReader model;
        model.setCardPerRead(true);
        model.setPinPad(true);
        model.setEmvCard(SimCorvaReader::EmvCard::Swipe);
        model.setCardNumber(first);
        if (c.cardAhead) {
            EXPECT_TRUE(model.presentCard().taken);
        }
        model.answer(*fnd::fromHex(c.read), Modem::F2F);
        if (!c.cardAhead) {
            EXPECT_TRUE(model.presentCard().taken);
        }
        ASSERT_TRUE(carries(model.enterPin("123456").replies, "123456", first)) << "the read answered with its PIN";
        // Again at once, and after the phone's next command: nowhere.
        for (const char* command : {"", ksn.c_str()}) {
            if (*command) model.answer(*fnd::fromHex(command), Modem::F2F);
            const auto typed = model.enterPin("999999");
            EXPECT_FALSE(typed.taken);
            EXPECT_TRUE(typed.replies.empty());
        }
        // The next read, with the other card: it waits for its own PIN, and carries it.
        model.setCardNumber(second);
        std::vector<SimCorvaReader::Reply> replies;
        if (c.nextCardAhead) {
            EXPECT_TRUE(model.presentCard().taken);
            EXPECT_TRUE(model.enterPin("654321").taken) << "a card given opens the pad for the PIN of its read";
            replies = model.answer(*fnd::fromHex(c.read), Modem::F2F);
        } else {
            replies = model.answer(*fnd::fromHex(c.read), Modem::F2F);
            ASSERT_EQ(replies.size(), 2u);
            EXPECT_NE(replies[1].waitToken, 0u) << "the next read waits for its card";
            EXPECT_TRUE(model.presentCard().taken);
            EXPECT_TRUE(model.waitsForPin()) << "the next read waits for its own PIN";
            replies = model.enterPin("654321").replies;
        }
        EXPECT_TRUE(carries(replies, "654321", second));
        EXPECT_FALSE(carries(replies, "999999", second));
    }
}

// A read that sent its card has it until the phone ends the read (its exit, or any other command: the next read's,
// the reader number's), or the link to the phone is gone: a card presented meanwhile is not taken and not kept,
// and one presented after that is kept for the next read, which answers with it. For the swipe, the card read
// and the EMV read, with and without a pad.
TEST(SimCorvaReader, AReadThatSentItsCardHasItUntilThePhoneEndsTheRead) {
    const std::string first = "6222020000000001", second = "6228480000000002";
    const std::string exit = "000907040000";
    // The card's number, or with a pad the block of the PIN typed with it, in the read's last reply.
    auto carries = [](const std::vector<SimCorvaReader::Reply>& replies, const std::string& card) {
        if (replies.empty()) return false;
        const std::string data = fnd::toHex(replies.back().data, false);
        return data.find(fnd::toHex(fnd::view(card), false)) != std::string::npos ||
               data.find(fnd::toHex(SimCorvaReader::pinBlock("123456", card), false)) != std::string::npos;
    };
    struct Case {
        const char* name;
        const char* read;     // the card read command
        bool pinPad;
        bool cardAhead;       // the read's card given before it, else while it waits
        const char* endedBy;  // the command that ends the read, or "link" (the link to the phone is gone)
    };
    const Case kCases[] = {
        {"a swipe, ended by the exit", "000203140000", false, false, exit.c_str()},
        {"a swipe given ahead, ended by the next read", "000203140000", false, true, "000203140000"},
        {"a card read at the pad, ended by the exit", "0002933c0000", true, false, exit.c_str()},
        {"an EMV read at the pad, ended by the reader number", "0002a01e0000", true, true, "000280040000"},
        {"an EMV read at the pad, the link gone", "0002a01e0000", true, false, "link"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimCorvaReader model;
        model.setCardPerRead(true);
        model.setPinPad(c.pinPad);
        model.setSwipeWaits(true);
        model.setEmvCard(SimCorvaReader::EmvCard::Swipe);
        model.setCardNumber(first);
        std::vector<SimCorvaReader::Reply> sent;
        if (c.cardAhead) {
            EXPECT_TRUE(model.presentCard().taken);
            sent = model.answer(*fnd::fromHex(c.read), Modem::F2F);
        } else {
            model.answer(*fnd::fromHex(c.read), Modem::F2F);
            sent = model.presentCard().replies;
        }
        if (c.pinPad) sent = model.enterPin("123456").replies;
        ASSERT_TRUE(carries(sent, first)) << "the read sent its card";
        // The other card, while the phone has not ended the read: refused, the pad asking for nothing.
        model.setCardNumber(second);
        for (int again = 0; again < 2; ++again) {
            const auto refused = model.presentCard();
            EXPECT_FALSE(refused.taken);
            EXPECT_TRUE(refused.replies.empty());
            EXPECT_FALSE(model.waitsForPin());
        }
        std::vector<SimCorvaReader::Reply> next;
        if (std::string(c.endedBy) == "link") {
            model.endSentRead();
        } else {
            next = model.answer(*fnd::fromHex(c.endedBy), Modem::F2F);
        }
        const bool endedByTheNextRead = std::string(c.endedBy) == c.read;
        // The card given now is kept for the next read (or goes to the read that ended it), with its own PIN.
        const auto given = model.presentCard();
        EXPECT_TRUE(given.taken);
        if (!endedByTheNextRead) {
            EXPECT_TRUE(given.replies.empty()) << "kept: no read waits";
            next = model.answer(*fnd::fromHex(c.read), Modem::F2F);
        } else {
            next = given.replies;
        }
        if (c.pinPad) {
            EXPECT_TRUE(model.waitsForPin()) << "the next read asks for its own PIN";
            next = model.enterPin("123456").replies;
        }
        EXPECT_TRUE(carries(next, second)) << "the next read answers with the card given after the end";
        EXPECT_FALSE(carries(next, first));
    }
}

// The PIN typed on the reader: an ISO format-0 block under the test key, in the EMV answer with a card.
TEST(SimCorvaReader, ThePinBlockCarriesThePinTyped) {
    // Computed independently: the PIN field 06123456FFFFFFFF xor the account field 0000245678901234.
    const fnd::Bytes clear = *fnd::fromHex("06121000876FEDCB");
    const fnd::Bytes block = SimCorvaReader::pinBlock("123456", "6222456789012345");
    EXPECT_EQ(fnd::crypto::tdesDecrypt(SimCorvaReader::testPinKey(), block).value(), clear);
    SimCorvaReader model;
    model.setEmvCard(SimCorvaReader::EmvCard::Swipe);
    model.setCardNumber("6222456789012345");
    model.setPin("000000");
    const std::string emv = answers(model, "0002a03c0000").back();
    EXPECT_NE(emv.find("08" + fnd::toHex(SimCorvaReader::pinBlock("000000", "6222456789012345"), false)), std::string::npos);
    EXPECT_EQ(emv.find(fnd::toHex(block, false)), std::string::npos);
}

}  // namespace
}  // namespace sim
