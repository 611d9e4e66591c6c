// The sales receipt: the print-text lookup, what the receipt shows of the payment and the order, the map,
// and the two ways out (saved as a picture, or finished), both to the root with the order cleared.
#include <gtest/gtest.h>

#include "payment/OrderReceiptViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "platform/ui/ImagePickerController.h"

namespace {

// Drives the receipt from a comma-separated print text, whose items are a name, a space and a
// value, to the labels, the map and the saved picture. The lookup is tested alone first; the other
// tests push a real receipt through open(), which fills the shared order, the print text and the
// signature beforehand. Showing the receipt clears that shared order, so each open() has to fill
// it again. The save test also sets the picture simulator's library and refusal, which decide how
// a save ends.
constexpr const char* kPrintInfo = "交易类型 消费,终端编号 876,日期 2015-07-03,时间 09:15:00,持卡人卡号 6222****1234,交易流水号 000123";

TEST(PrintInfo, AKeyAnswersWithTheValueOfTheFirstItemWhoseNameContainsIt) {
    struct Case {
        const char* printInfo;
        const char* key;
        const char* value;
    };
    // The key may be just a part of the name, and the first match wins: 日期 is found inside 交易日期,
    // so the answer is 0703 and the later exact item is not reached. The value is the piece
    // between the first and second space, so 撤销 is dropped and two spaces in a row give an empty
    // value. An item without a space has no value, and a key that is not found also gives an empty
    // string.
    const Case cases[] = {
        {kPrintInfo, "交易类型", "消费"},
        {kPrintInfo, "终端编号", "876"},
        {kPrintInfo, "日期", "2015-07-03"},
        {kPrintInfo, "时间", "09:15:00"},
        {kPrintInfo, "持卡人卡号", "6222****1234"},
        {kPrintInfo, "交易流水号", "000123"},
        {"交易日期 0703,日期 2015-07-03", "日期", "0703"},
        {"消费,交易类型 消费", "交易类型", "消费"},
        {"交易类型", "交易类型", ""},
        {"交易类型 消费 撤销,", "交易类型", "消费"},
        {"交易类型  消费", "交易类型", ""},
        {"", "日期", ""},
        {",,, ,", "日期", ""},
        {kPrintInfo, "签名", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrderReceiptViewController::getValueFromPrintInfoByKey(c.printInfo, c.key), c.value)
            << c.printInfo << " / " << c.key;
    }
}

class Receipt : public PaymentWorld {
protected:
    // Builds the screen by its registered name and sets everything it reads before the push,
    // because appearing is what fills the labels and clears the order. The signature is a 4 by 2
    // bitmap with a single pixel set, enough to be recognised as the same image later.
    std::shared_ptr<OrderReceiptViewController> open() {
        auto order = ModelQmOrder::shareModelOrder();
        order->orderAmount = 12345;
        order->orderDesc = "13900139000";
        auto receipt = std::dynamic_pointer_cast<OrderReceiptViewController>(
            ui::LayoutRegistry::createScreen("OrderReceiptViewController"));
        receipt->printInfo = kPrintInfo;
        media::Bitmap ink(4, 2);
        ink.setPixel(1, 1, {0, 0, 0, 255});
        receipt->signImg = ui::Image::withBitmap(ink, "signature");
        navigation->pushViewController(receipt, false);
        driver.settle();
        return receipt;
    }
    // Returns the last overlay text, or an empty string when there is none. The texts are copied
    // before advance(3), so the answer is what was showing at that moment, whatever the passing
    // time does to it.
    std::string message() {
        fnd::World::current()->runUntilIdle();
        const auto texts = overlayTexts();
        advance(3);
        return texts.empty() ? std::string() : texts.back();
    }
};

TEST_F(Receipt, ShowsThePaymentAndTheOrderThenClearsTheOrder) {
    auto receipt = open();
    EXPECT_EQ(driver.title(), "签购单");
    EXPECT_EQ(receipt->transTypeLabel->text(), "消费");
    EXPECT_EQ(receipt->transSiteNoLabel->text(), "876");
    // One label joins two lookups, 日期 and 时间, with a space.
    EXPECT_EQ(receipt->transTimeLabel->text(), "2015-07-03 09:15:00");
    EXPECT_EQ(receipt->paymentAccountLabel->text(), "6222****1234");
    EXPECT_EQ(receipt->transSerialLabel->text(), "000123");
    EXPECT_EQ(receipt->receiveAccountLabel->text(), "13900139000");
    // The order holds the amount as a whole number of hundredths, so 12345 is shown as 123.45.
    EXPECT_EQ(receipt->transAmountLabel->text(), "123.45");
    EXPECT_EQ(receipt->signImgView->image(), receipt->signImg);
    const std::string brand = OrderReceiptViewController::brandName();
    EXPECT_EQ(receipt->orderReceiptTitleLabel->text(), "------" + brand + "交易凭条------");
    EXPECT_EQ(receipt->orderReceiptAddLabel->text(), brand + "手机支付终端");
    EXPECT_EQ(brand.find("商务版"), std::string::npos);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
    EXPECT_TRUE(receipt->mapView->isHidden()) << "no position: no map";
    // Shown again (the order gone by now), the receipt still reads the paid order.
    receipt->viewWillAppear(false);
    EXPECT_EQ(receipt->transAmountLabel->text(), "123.45");
    EXPECT_EQ(receipt->receiveAccountLabel->text(), "13900139000");
}

TEST_F(Receipt, TheMapShowsThePlaceOfPaymentAndStaysPut) {
    // The position has to be known before the receipt opens; the test above opens without one and
    // finds the map hidden.
    locate();
    auto receipt = open();
    auto map = receipt->mapView;
    EXPECT_FALSE(map->isHidden());
    EXPECT_FALSE(map->isScrollEnabled());
    EXPECT_FALSE(map->isZoomEnabled());
    const auto location = ZkLocation::sharedZkLocation();
    EXPECT_NEAR(map->region().center.latitude, fnd::text::doubleValue(location->latitudeStr()), 1e-9);
    EXPECT_NEAR(map->region().center.longitude, fnd::text::doubleValue(location->longitudeStr()), 1e-9);
    // 1304.672 m is about 0.0117 degrees of latitude; the map widens the other span to its own aspect.
    EXPECT_NEAR(map->region().span.latitudeDelta, 0.01172, 1e-4);
    const ui::Size size = map->bounds().size;
    EXPECT_NEAR(map->region().span.longitudeDelta / map->region().span.latitudeDelta, size.width / size.height, 1e-9);
}

TEST_F(Receipt, SavingAPictureOrFinishingEndsAtTheRootAndARefusalStays) {
    // Starting from an empty library lets the count of one below stand for this save alone.
    ui::ImagePickerSimulator::setLibrary({});
    ui::ImagePickerSimulator::setAlbumRefusal("denied");
    auto receipt = open();
    ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
    EXPECT_EQ(message(), "保存失败!");
    EXPECT_EQ(navigation->topViewController(), receipt);
    EXPECT_TRUE(ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum).empty());

    // Lifts the refusal and taps again on the same receipt, so a failed save must leave the button
    // working.
    ui::ImagePickerSimulator::setAlbumRefusal(std::nullopt);
    ASSERT_TRUE(driver.tap("保存")) << driver.lastError();
    driver.settle();
    const auto saved = ui::ImagePickerSimulator::pictures(ui::ImagePickerSourceType::SavedPhotosAlbum);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_TRUE(saved[0]->bitmap());
    EXPECT_EQ(saved[0]->size(), (ui::Size{320, OrderReceiptViewController::kReceiptHeight}));
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    // The first receipt has left the stack, so finishing needs a new one with the order filled
    // again.
    open();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    driver.settle();
    EXPECT_EQ(navigation->topViewController(), seller);
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());
}

}  // namespace
