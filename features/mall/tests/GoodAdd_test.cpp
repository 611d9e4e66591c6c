// The seller's goods form against the simulator: the rows' editors (price rule and limit, name cut), the type
// picker over the bundle's goods types, the picture from the camera as a 200 × 200 JPEG in Base64, the
// confirm checks in their order, and the goods saved into the user's shop, listed with their picture.
#include <gtest/gtest.h>

#include "common/CustomPickerView.h"
#include "features/mall/shop/GoodAddViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/QmEMBViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImagePickerController.h"
#include "protocol/ModelTradeControl.h"

namespace {

class GoodAdd : public FeatureWorld {
protected:
    template <class T>
    std::shared_ptr<T> top() const {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }
    void settled() {
        ASSERT_TRUE(waitFor([&] { return driver.overlays().empty() || !overlayTexts().empty(); }));
        advance(1);
    }
    // My shop, then its add button: the form with the shop's identifier.
    std::shared_ptr<GoodAddViewController> openForm() {
        shop = fnd::make<QmEMBViewController>();
        navigation->pushViewController(shop, false);
        settled();
        EXPECT_TRUE(driver.tap("+  共0件商品")) << driver.lastError() << driver.screenText();
        advance(1);
        return top<GoodAddViewController>();
    }
    // The row's editor opened by a tap on the row, then done with the text.
    void enter(GoodAddViewController& form, const std::string& row, const std::string& text) {
        ASSERT_TRUE(driver.tap(row)) << driver.lastError() << driver.screenText();
        advance(1);
        auto editor = top<TextEditViewController>();
        ASSERT_TRUE(editor) << driver.screenText();
        form.textEditViewController(*editor, text);
        advance(1);
    }
    // The camera takes a picture of that size, chosen in the picker.
    void takePicture(int width, int height) {
        ui::ImagePickerSimulator::setCameraPicture(ui::Image::withBitmap(media::Bitmap(width, height), "photo"));
        ASSERT_TRUE(driver.tap(GoodAddViewController::kPicturePrompt)) << driver.lastError() << driver.screenText();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(driver.selectRow("photo")) << driver.lastError() << driver.screenText();
        advance(1);
    }
    void fill(GoodAddViewController& form) {
        enter(form, GoodAddViewController::kNameTitle, "纯棉 浴巾");
        enter(form, GoodAddViewController::kPriceTitle, "59.90");
        enter(form, GoodAddViewController::kDescriptionTitle, "加厚");
    }

    std::shared_ptr<QmEMBViewController> shop;
};

TEST_F(GoodAdd, TheRowsTakeWhatIsTypedByTheirRules) {
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(form->title(), "商品添加");
    EXPECT_EQ(form->shopId, "SP0001");
    EXPECT_TRUE(driver.isVisible("日用品"));
    EXPECT_TRUE(driver.isVisible("￥0.00元"));

    struct Case {
        const char* row;
        const char* typed;
        const char* content;  // the row's content afterwards
        const char* shown;    // the value label, when it differs from the content
        const char* alert;    // the price limit's alert, when it shows
    } const cases[] = {
        {"商品价格", "20000", "2000000", "￥20000.00元", nullptr},
        {"商品价格", "20000.01", "2000000", "￥20000.00元", "提示/商品单价不得高于20000.0元"},  // old price kept
        {"商品价格", "19.99", "1999", "￥19.99元", nullptr},
        // Rounded half up to the fen, never by way of a double ("%.0f" gave 12 and 100 here).
        {"商品价格", "0.125", "13", "￥0.13元", nullptr},
        {"商品价格", "1.005", "101", "￥1.01元", nullptr},
        {"商品价格", "0.001", "0", "￥0.00元", nullptr},
        // No amount: the price is still to be entered.
        {"商品价格", "1e9", "", "￥0.00元", nullptr},
        {"商品价格", "-3", "", "￥0.00元", nullptr},
        {"商品价格", "", "", "￥0.00元", nullptr},
        {"商品价格", "十元", "", "￥0.00元", nullptr},
        {"商品名称", "一二三四五六七八九十百千", "一二三四五六七八九十", nullptr, nullptr},
        {"商品名称", "  毛巾  ", "  毛巾  ", nullptr, nullptr},
        {"详细描述", "柔软\n吸水，十一个字以上的描述", "柔软\n吸水，十一个字以上的描述", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + c.typed);
        enter(*form, c.row, c.typed);
        if (c.alert) {
            EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert});
            ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
            advance(1);
        } else {
            EXPECT_TRUE(alertTexts().empty());
        }
        EXPECT_EQ(top<GoodAddViewController>(), form) << "the editor closes in every case";
        EXPECT_EQ(form->contentOf(c.row), c.content);
        if (c.shown) {
            EXPECT_TRUE(driver.isVisible(c.shown)) << driver.screenText();
        }
    }
    // The editor's cancel changes nothing.
    ASSERT_TRUE(driver.tap("商品名称")) << driver.lastError();
    advance(1);
    auto editor = top<TextEditViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->keyboardType, 0);
    form->textEditViewControllerDidCancel(*editor);
    advance(1);
    EXPECT_EQ(form->contentOf("商品名称"), "  毛巾  ");
    // The price editor has the decimal keypad.
    ASSERT_TRUE(driver.tap("商品价格")) << driver.lastError();
    advance(1);
    editor = top<TextEditViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->keyboardType, int(ui::KeyboardType::DecimalPad));
    form->textEditViewControllerDidCancel(*editor);
    advance(1);
}

TEST_F(GoodAdd, TheTypePickerListsTheBundleTypesInCodeOrder) {
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    ASSERT_TRUE(driver.tap("商品类型")) << driver.lastError();
    advance(1);
    auto picker = driver.findOf<CustomPickerView>();
    ASSERT_TRUE(picker) << driver.screenText();
    ASSERT_EQ(picker->keysArray().size(), 1u);
    EXPECT_EQ(picker->keysArray()[0], (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(picker->indexArray().at(0), 0) << "the form's type is chosen";
    EXPECT_EQ(picker->titleItem()->title(), "商品类型");
    ASSERT_TRUE(driver.pick("其他")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    advance(1);
    EXPECT_EQ(form->goodsType, "3");
    EXPECT_EQ(form->contentOf("商品类型"), "其他");

    // Shown again, it starts on the chosen type; its cancel keeps it.
    ASSERT_TRUE(driver.tap("其他")) << driver.lastError();
    advance(1);
    picker = driver.findOf<CustomPickerView>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->indexArray().at(0), 2);
    ASSERT_TRUE(driver.pick("大宗物品")) << driver.lastError();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    advance(1);
    EXPECT_EQ(form->goodsType, "3");
    EXPECT_EQ(form->contentOf("商品类型"), "其他");
}

TEST_F(GoodAdd, ConfirmChecksThePictureFirstThenEachRowInOrder) {
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    fill(*form);
    const size_t before = sent("QmCommodityAdd");
    struct Step {
        const char* row;  // nullptr: the picture is taken
        const char* typed;
        const char* alert;  // on confirm; nullptr: sent
    } const steps[] = {
        {"商品名称", "   ", "提示/请上传商品图片"},  // every row filled or not, the picture comes first
        {nullptr, nullptr, "提示/请输入商品名称"},
        {"商品名称", "浴巾", nullptr},
    };
    for (const Step& step : steps) {
        if (step.row) {
            enter(*form, step.row, step.typed);
        } else {
            takePicture(640, 480);
        }
        if (!step.alert) break;
        ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
        advance(1);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{step.alert});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        advance(1);
    }
    EXPECT_EQ(sent("QmCommodityAdd"), before);

    // The price and the description, checked after the name.
    struct Row {
        const char* row;
        const char* typed;
        const char* alert;
    } const rows[] = {
        {"商品价格", "0.001", "提示/请输入商品价格"},
        {"商品价格", "-3", "提示/请输入商品价格"},  // a price below nothing counts as none
        {"商品价格", "8", "提示/请输入详细描述"},
    };
    enter(*form, "详细描述", " ");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        enter(*form, row.row, row.typed);
        ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
        advance(1);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{row.alert});
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        advance(1);
    }
    EXPECT_EQ(sent("QmCommodityAdd"), before);

    // Without the shop's identifier the goods have nowhere to go: nothing is sent.
    enter(*form, "详细描述", "加厚");
    form->setShopId("");
    ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
    advance(1);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(sent("QmCommodityAdd"), before);
}

TEST_F(GoodAdd, SavedGoodsAreListedInMyShopWithTheirPicture) {
    fnd::Settings::current().set("mall.picServiceUrl", backend->pictureServiceUrl());
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    fill(*form);
    takePicture(1500, 900);
    // The picture on the button is the cropped photo redrawn at 200 × 200.
    const ui::ImagePtr picture = form->imageBtn->imageForState(ui::ControlStateNormal);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, 200);
    EXPECT_EQ(picture->size().height, 200);

    ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"保存成功"}; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("QmCommodityAdd", {{"shopid", "SP0001"},
                                                 {"commodityname", "纯棉 浴巾"},
                                                 {"commoditytype", "1"},
                                                 {"commodityprice", "5990"},
                                                 {"commoditydescri", "加厚"},
                                                 {"mobileNo", kMobileNo}}));
    const std::string imgurl = last("QmCommodityAdd")->field("imgurl").value_or("");
    EXPECT_EQ(imgurl.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(imgurl, form->imageData());
    const auto jpeg = fnd::text::base64Decode(imgurl);
    ASSERT_TRUE(jpeg);
    const auto decoded = media::decodeJpeg(*jpeg);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 200);
    EXPECT_EQ(decoded->height(), 200);

    // The form closes; the shop asks again and lists the goods with the picture the service hands back.
    ASSERT_TRUE(waitFor([&] { return top<QmEMBViewController>() == shop && shop->listArray.size() == 1; }))
        << driver.screenText();
    EXPECT_EQ(shop->addBtn->titleForState(ui::ControlStateNormal), "+  共1件商品");
    EXPECT_TRUE(driver.isVisible("纯棉 浴巾"));
    EXPECT_TRUE(driver.isVisible("￥59.90元"));
    const std::string id = shop->listArray[0]["id"].stringValue();
    ui::View::runDisplayPass();
    auto cells = driver.findAllOf<GoodsCell>();
    ASSERT_EQ(cells.size(), 1u);
    ASSERT_TRUE(waitFor([&] {
        const auto shown = cells[0]->goodsImageView->image();
        return shown && shown->bitmap() && shown->bitmap()->width() == 200;
    })) << "the picture of " << id;
    bool fetched = false;
    for (const auto& request : backend->requests()) {
        if (request.name == "PicService/ebpic.do" && request.field("id") == id) fetched = request.field("flag") == "0";
    }
    EXPECT_TRUE(fetched);

    // Swiped away, it leaves after the reply.
    settled();
    ASSERT_TRUE(driver.swipeToDelete("纯棉 浴巾")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return shop->listArray.empty(); }));
    EXPECT_TRUE(expectRequest("QmCommodityDel", {{"commodityid", id}}));
    EXPECT_EQ(shop->addBtn->titleForState(ui::ControlStateNormal), "+  共0件商品");
}

TEST_F(GoodAdd, TheServersRefusalKeepsTheFormAndWithoutACameraTheLibraryOpens) {
    auto form = openForm();
    ASSERT_TRUE(form) << driver.screenText();
    ui::ImagePickerSimulator::setCameras(false, false);
    ui::ImagePickerSimulator::setLibrary({ui::Image::withBitmap(media::Bitmap(300, 300), "album")});
    ASSERT_TRUE(driver.tap(GoodAddViewController::kPicturePrompt)) << driver.lastError();
    fnd::World::current()->runUntilIdle();
    auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(window->rootViewController()->presentedViewController());
    ASSERT_TRUE(picker) << driver.screenText();
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerSourceType::PhotoLibrary);
    EXPECT_TRUE(picker->allowsEditing());
    ASSERT_TRUE(driver.selectRow("album")) << driver.lastError() << driver.screenText();
    advance(1);
    fill(*form);

    // The mall refuses ("code" not "0000"): its "value" shows and the form stays as filled.
    backend->setHandler("QmCommodityAdd", [](const sim::BackendRequest&, sim::BackendSimulator&) {
        auto reply = sim::BackendReply::success("QmCommodityAdd");
        reply.jsonData(fnd::Value{{"code", "0102"}, {"value", "商品信息有误"}});
        return reply;
    });
    ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"商品信息有误"}; }));
    EXPECT_EQ(top<GoodAddViewController>(), form);
    EXPECT_EQ(form->contentOf("商品价格"), "5990");
    EXPECT_TRUE(form->imageBtn->imageForState(ui::ControlStateNormal));
    advance(3);

    // Switched off, the request is not sent.
    const size_t before = sent("QmCommodityAdd");
    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("QmCommodityAdd"), fnd::Value{{"status", "1"}, {"reason", "商品上架暂停"}}}});
    ASSERT_TRUE(driver.tap(GoodAddViewController::kSubmitTitle)) << driver.lastError();
    advance(1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/商品上架暂停"});
    EXPECT_EQ(sent("QmCommodityAdd"), before);
}

}  // namespace
