// The my-shop demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the shop renamed, a goods item with a camera picture added and listed with the
// picture the back end serves, then swiped away.
#include <gtest/gtest.h>

#include "platform/foundation/Text.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/media/ImageCodec.h"
#include "sim/console/tests/DemoSession.h"

namespace {

// Checks one scripted session from two sides: the console text shows which screens and messages
// the person met, and the requests recorded by the back end show what the application sent. The
// fixture starts the session before the script runs, and the test reads the recorded requests
// before TearDown stops it.
class MallShopDemo : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(session.start());
    }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(MallShopDemo, TheDemoScriptRenamesTheShopAddsGoodsWithAPictureAndDeletesThem) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "mall-shop.txt"));
    // The console starts a line with "! " when it could not take a step.
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"=== 我的店铺 ===", "> tap 修改店名", "Label \"演示小店\"",
                                                  "=== 商品添加 ===", "the camera's next picture: photo-800x600",
                                                  "\"其他\"", "\"￥59.90元\"", "> tap 确 定", "\"保存成功\"",
                                                  "+  共1件商品", "> delete 纯棉浴巾", "+  共0件商品", "> log"}),
              "")
        << out;
    // These stay empty if their request never came, so the checks below fail; a repeated request
    // overwrites the earlier value.
    std::string renamed, added, deleted, picture;
    bool fetched = false;
    for (const auto& r : session.backend->requests()) {
        if (r.name == "QmShopNameUpdate") renamed = r.field("shopname").value_or("");
        if (r.name == "QmCommodityAdd") {
            // The price travels in fen: ￥59.90 on screen is 5990 here.
            added = r.field("commodityname").value_or("") + "/" + r.field("commoditytype").value_or("") + "/" +
                    r.field("commodityprice").value_or("") + "/" + r.field("commoditydescri").value_or("");
            // The field named imgurl carries the JPEG itself in base64. If it is absent or does
            // not decode, picture stays empty.
            const auto jpeg = fnd::text::base64Decode(r.field("imgurl").value_or(""));
            const auto decoded = jpeg ? media::decodeJpeg(*jpeg) : std::nullopt;
            if (decoded) picture = std::to_string(decoded->width()) + "x" + std::to_string(decoded->height());
        }
        if (r.name == "QmCommodityDel") deleted = r.field("commodityid").value_or("");
        if (r.name == "PicService/ebpic.do" && r.field("id") == "G2001") fetched = true;
    }
    EXPECT_EQ(renamed, "演示小店");
    EXPECT_EQ(added, "纯棉浴巾/3/5990/加厚，柔软吸水");
    // The camera's picture was 800x600, so this shows it was reduced to a square before upload.
    EXPECT_EQ(picture, "200x200");
    EXPECT_TRUE(fetched) << "the listed goods' picture comes from the picture service";
    EXPECT_EQ(deleted, "G2001");
}

}  // namespace
