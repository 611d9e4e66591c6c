// The order road in the launched application: from the train tile through the search, a bookable train,
// the passenger book and its editor, the contact from the address book and the order, to the payment screen;
// and the order history from "我的订单".
#include <gtest/gtest.h>

#include "features/travel/tests/TrainOrderWorld.h"
#include "payment/RequestOrderViewController.h"
#include "platform/device/AddressBook.h"

namespace {

// Takes the order road from end to end through the launched application, mostly by taps and
// typing, and checks what reaches the backend simulator. One test serves a single train, books it
// for two passengers added in the editor and reads the order handed to the payment screen; the
// other changes and deletes a passenger, then pages through the order history. Both take the
// number of requests sent so far, act, and then wait for a later one, so that number has to be
// read before the tap that sends.
class TrainOrderRoad : public TrainOrderWorld {
protected:
    // One bookable train with a 143.20 first-class seat.
    void serveOneTrain() {
        // Takes the place of the simulator's own train reply, so the search finds G7 alone, with
        // the first-class seat first in its list. INSURE is 15 and INSURE_COST is 5; the 5 that
        // ends each passenger entry in the order request agrees with the cost, not with the 15.
        backend->setHandler(train::kTrainNumberInfo, [](const sim::BackendRequest&, sim::BackendSimulator&) {
            sim::BackendReply reply = sim::BackendReply::success(train::kTrainNumberInfo);
            reply.jsonData(*fnd::Json::read(
                R"({"resultBean":{"PAGE":"1","TOTAL":"1","PAGESIZE":"10","SERVICE":[{"INSURE":"15","INSURE_COST":"5"}],)"
                R"("DATA":[{"TRAIN_NO":"G7","GO_TIME":"08:00","TO_TIME":"12:30","DEP_STATION":"北京南","ARR_STATION":"上海虹桥",)"
                R"("FULL_TIME":"4小时30分","SEAT":[{"NAME":"一等座","PRICE":"143.20","RESERVE":"1"},)"
                R"({"NAME":"二等座","PRICE":"90","RESERVE":"1"}]}]}})"));
            return reply;
        });
    }

    // Starts on the passenger book and ends there again with one more passenger saved. An ASSERT
    // that fails in here returns from this helper alone, and the calling test goes on with its
    // next line.
    void addInEditor(const std::string& name, const std::string& pid, const std::string& phone) {
        ASSERT_TRUE(driver.tap("新增乘客")) << driver.lastError();
        advance(1);
        ASSERT_TRUE(top<TrainPassengerAddViewController>());
        ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kNamePrompt, name));
        ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPidPrompt, pid));
        ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPhonePrompt, phone));
        // One tap on save leads to two requests, the save itself and the book's new fetch. Both
        // counts are read first, since a reply that came in during the tap would already be
        // included in a later reading.
        const size_t saves = sent(train::kSaveLinkMan), fetches = sent(train::kHistoryLinkMan);
        ASSERT_TRUE(driver.tap("保存"));
        ASSERT_TRUE(waitFor([&] { return sent(train::kSaveLinkMan) > saves; }));
        ASSERT_TRUE(shows("保存成功"));
        answered(train::kHistoryLinkMan, fetches);  // the book shows again and fetches
        ASSERT_TRUE(top<TrainPassengerViewController>());
    }
};

TEST_F(TrainOrderRoad, FromTheTileToThePaymentScreen) {
    NEEDS_VIRTUAL_TIME();
    serveOneTrain();
    dev::AddressBookSimulator::setPeople({dev::Person{"伟", std::nullopt, "陈", {{dev::kPhoneLabelMobile, "+86 137-1234-5678"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    auto form = openForm();
    ASSERT_TRUE(form);
    size_t before = sent(train::kTrainNumberInfo);
    ASSERT_TRUE(driver.tap("查询"));
    answered(train::kTrainNumberInfo, before);
    ASSERT_TRUE(top<TrainNumberListViewController>());
    ASSERT_TRUE(driver.selectRow("G7")) << driver.lastError();
    advance(1);
    auto order = top<TrainOrderViewController>();
    ASSERT_TRUE(order) << driver.screenText();
    EXPECT_EQ(order->trainNoLabel->text(), "G7 (高铁)");

    before = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.selectRow("添加乘客")) << driver.lastError();
    answered(train::kHistoryLinkMan, before);
    auto book = top<TrainPassengerViewController>();
    ASSERT_TRUE(book);
    EXPECT_EQ(book->passengerList.size(), 2u) << "the simulator's two passengers";
    addInEditor("王芳", "440301199912120021", "13600001111");
    addInEditor("刘洋", "320102198807070035", "13600002222");
    // Two passengers from the simulator and two added. It is still the same book object, so its
    // own list was renewed after each save.
    EXPECT_EQ(book->passengerList.size(), 4u);
    ASSERT_TRUE(driver.selectRow("王芳"));
    ASSERT_TRUE(driver.selectRow("刘洋"));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    // The form under the book is the same object as before, so the passengers arrive in the form
    // that already holds the train.
    ASSERT_EQ(navigation->topViewController(), order);
    EXPECT_EQ(names(order->passengersList), (Texts{"王芳", "刘洋"}));
    // (143.20 + 20) * 2 = 326.40, shown without its last zero.
    EXPECT_EQ(order->totalPriceLabel->text(), "共计326.4元 (Marvesto: 20元/人)");

    ASSERT_TRUE(driver.tap("通讯录"));
    advance(1);
    ASSERT_TRUE(driver.selectRow("伟 陈")) << driver.lastError();
    advance(1);
    // The address book holds "+86 137-1234-5678"; the form keeps the 11 digits without country
    // code and dashes, which is the shape its own phone check accepts.
    EXPECT_EQ(order->contactList[1], "13712345678");

    before = sent(train::kSaveTrainOrder);
    // Two submissions at one instant (a tap's reply is in before the tap returns): the second, while the first
    // is out, books nothing.
    order->saveTrainOrderInfo();
    order->saveTrainOrderInfo();
    auto payment = paymentScreen();
    ASSERT_TRUE(payment) << driver.screenText();
    EXPECT_EQ(sent(train::kSaveTrainOrder), before + 1);
    // The price travels as the server's text, "143.20", and not in the shortened form of the
    // labels. The contact's name is read back from the form, so only the phone is fixed here.
    EXPECT_TRUE(expectRequest(
        train::kSaveTrainOrder,
        {{"mobileNo", kMobileNo},
         {"trainInfo", "G7|2026-12-13|北京南|上海虹桥|08:00|12:30"},
         {"passenageInfo", "成人|王芳|二代身份证|440301199912120021|13600001111|一等座|143.20|5|5|5^"
                           "成人|刘洋|二代身份证|320102198807070035|13600002222|一等座|143.20|5|5|5"},
         {"contactInfo", order->contactList[0] + "|13712345678"},
         {"expInfo", "0|||||"}}));
    const auto reply = last(train::kSaveTrainOrder);
    ASSERT_TRUE(reply);
    // The amount is in fen, so 326.40 becomes 32640, and the order number goes along as the
    // description. The shared order checked below must agree with this request.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0004000004"}, {"orderAmt", "32640"}, {"orderDesc", "T20261200001"}}));
    const auto shared = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(shared->orderAmount, 32640);
    EXPECT_EQ(shared->merchantName, "火车票订单");
    EXPECT_EQ(shared->orderDesc, "T20261200001");
    EXPECT_EQ(shared->orderRemark, "");
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"刷卡支付", "账户支付"}));
}

TEST_F(TrainOrderRoad, TheBookChangesAndDeletesOnTheServerAndMyOrdersPages) {
    NEEDS_VIRTUAL_TIME();
    auto order = openOrderForm();
    ASSERT_TRUE(order);
    size_t before = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.selectRow("添加乘客"));
    answered(train::kHistoryLinkMan, before);
    auto book = top<TrainPassengerViewController>();
    ASSERT_TRUE(book);
    ASSERT_EQ(book->passengerList.size(), 2u);
    const std::string first = book->passengerList[0]["CNAME"].stringValue();
    ASSERT_TRUE(driver.tap("编辑"));
    ASSERT_TRUE(driver.tap(std::dynamic_pointer_cast<TrainPassengerCell>(book->passengerTableView->cellForRow({0, 0}))->updateBtn));
    advance(1);
    ASSERT_TRUE(top<TrainPassengerAddViewController>());
    // The field is found by the number it shows now. Once it is empty, its prompt finds it for the
    // new number.
    ASSERT_TRUE(driver.clear(book->passengerList[0]["MOBILENO"].stringValue()));
    ASSERT_TRUE(driver.type(TrainPassengerAddViewController::kPhonePrompt, "13100000000"));
    before = sent(train::kHistoryLinkMan);
    ASSERT_TRUE(driver.tap("保存"));
    ASSERT_TRUE(shows("修改成功"));
    answered(train::kHistoryLinkMan, before);
    ASSERT_EQ(top<TrainPassengerViewController>(), book);
    EXPECT_EQ(book->passengerList[0]["MOBILENO"].stringValue(), "13100000000");
    before = sent(train::kDeleteLinkMan);
    ASSERT_TRUE(driver.swipeToDelete(book->passengerTableView, {0, 0}));
    answered(train::kDeleteLinkMan, before);
    EXPECT_EQ(book->passengerList.size(), 1u);
    // The shorter list after the swipe shows only what the screen holds. A new fetch brings the
    // server's own book, which must also be down from two passengers to one.
    before = sent(train::kHistoryLinkMan);
    book->getHistoryLinkMan();
    answered(train::kHistoryLinkMan, before);
    EXPECT_EQ(book->passengerList.size(), 1u) << "the server forgot " << first;

    // "我的订单" on the search form: the simulator's orders, eight a page.
    auto form = openForm("TrainSearchViewController");
    ASSERT_TRUE(form);
    before = sent(train::kHistoryOrderList);
    ASSERT_TRUE(driver.tap("我的订单"));
    answered(train::kHistoryOrderList, before);
    auto history = top<TrainOrderHistoryViewController>();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->list.size(), 8u);
    ASSERT_TRUE(driver.pullToLoadMore()) << driver.lastError();
    // The first page already raised the count to before + 1, so the second page is the request
    // after that. Eight orders and the last four make 12.
    answered(train::kHistoryOrderList, before + 1);
    EXPECT_EQ(history->list.size(), 12u);
}

}  // namespace
