/*
 * Checks the small shared helpers: texts turned into colours, masked card numbers and shortened
 * amounts, then bar items, telephone calls and the user's picture. The text helpers are run
 * through tables of input and expected output, where an absent input is a case of its own. The
 * view helpers are judged by the properties of the objects they return. Calls and the picture are
 * checked by their traces, namely the addresses the application was asked to open and a file in
 * the sandbox's Documents folder.
 */
#include "common/Utils.h"

#include <gtest/gtest.h>

#include "common/OEM.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"

namespace {

TEST(Utils, ColoursFromHexText) {
    struct Case {
        const char* text;
        std::optional<ui::Color> color;
    };
    const ui::Color red{1, 0, 0, 1, {}};
    // Blanks around the text and a 0X prefix are dropped first, then six or eight digits must
    // remain: 0XFFFF leaves four and gives no colour. With eight digits the last pair is the
    // alpha, so 80 is 128 / 255, about 0.5.
    const Case kCases[] = {
        {"FF0000", red},
        {"ff0000", red},
        {"0XFF0000", red},
        {"0xff0000", red},
        {" FF0000\n", red},
        {"FF000080", ui::Color{1, 0, 0, 128 / 255.0, {}}},
        {"0XFFFFFF80", ui::Color{1, 1, 1, 128 / 255.0, {}}},
        {"662c01", ui::Color::rgb(0x66, 0x2c, 0x01)},
        {"#FF0000", std::nullopt},
        {"FFF", std::nullopt},
        {"FF00000", std::nullopt},
        {"0XFFFF", std::nullopt},
        {"", std::nullopt},
        {"GG0000", ui::Color{0, 0, 0, 1, {}}},  // a component without hex digits stays 0
    };
    for (const Case& c : kCases) EXPECT_EQ(Utils::colorWithHexString(c.text), c.color) << '"' << c.text << '"';
}

TEST(Utils, CardNumbersAndAmounts) {
    struct Card {
        std::optional<std::string> in, out;
    };
    // Up to eight characters stay as they are. From nine on, the first and last four are kept
    // around exactly four stars, so a 19-digit number also comes out twelve characters long and
    // its real length is not shown.
    const Card kCards[] = {{"12345678", "12345678"},
                           {"123456789", "1234****6789"},
                           {"6222021234567890123", "6222****0123"},
                           {std::nullopt, std::nullopt},
                           {"", ""}};
    for (const Card& c : kCards) EXPECT_EQ(Utils::newCardString(c.in), c.out) << c.in.value_or("nil");

    struct Money {
        std::optional<std::string> in, out;
    };
    // Zeros are dropped only after a decimal point, and the point goes with them when nothing is
    // left behind it. So 10 keeps its zero, 12.00 becomes 12, and .0 becomes an empty text. A bare
    // trailing point, with no zero to drop, stays.
    const Money kMoney[] = {{"0.00", "0"},  {"10.10", "10.1"}, {"10", "10"},   {"12.50", "12.5"}, {"12.00", "12"},
                            {"12.0", "12"}, {"1.5", "1.5"},    {"12.", "12."}, {".0", ""},        {std::nullopt, std::nullopt}};
    for (const Money& c : kMoney) EXPECT_EQ(Utils::handleMoneyString(c.in), c.out) << c.in.value_or("nil");
}

TEST(Utils, BackButtonTitlesAreShortened) {
    struct Case {
        std::optional<std::string> name;
        std::string title;
    };
    // The limit is four characters, not bytes: the first title has four characters in twelve bytes
    // and stays whole, while the five-character one is cut to three plus dots. Without a name the
    // default title is used.
    const Case kCases[] = {{"返回首页", "返回首页"}, {"返回上一页", "返回上..."}, {std::nullopt, "返回"}, {"back", "back"}};
    for (const Case& c : kCases) {
        auto item = Utils::backButtonWithName(c.name, nullptr, "gotoBackEx:");
        auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->currentTitle(), c.title);
        EXPECT_EQ(button->frame().size.height, 29);
        EXPECT_EQ(button->titleEdgeInsets, (ui::EdgeInsets{0, 15, 0, 8}));
        // The button was made with a null target, so its action is looked up under null as well.
        EXPECT_EQ(button->actionsForEvent(nullptr, ui::ControlEventTouchUpInside),
                  std::vector<std::string>{"gotoBackEx:"});
    }
}

TEST(Utils, BarItemsAndTitle) {
    auto add = Utils::rightAddButtonItemWithTitle("编辑", nullptr, "edit");
    auto button = std::dynamic_pointer_cast<ui::Button>(add->customView());
    EXPECT_EQ(button->frame(), ui::Rect(0, 0, 49, 30));
    EXPECT_EQ(button->titleColorForState(ui::ControlStateHighlighted), Utils::colorWithHexString("662c01"));
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::white());

    auto label = Utils::titleLabelWithTitle("标题");
    EXPECT_EQ(label->frame(), ui::Rect(0, 0, 200, 31));
    EXPECT_EQ(label->shadowColor(), (ui::Color{0, 0, 0, 0.5, {}}));
}

TEST(Utils, CallsOpenATelephoneUrlAndThePictureFallsBack) {
    auto parent = std::make_shared<ui::View>();
    Utils::sendCall("4008001234", parent);
    Utils::callHotLine(parent);
    // The application keeps the opened addresses in order, so the direct call comes first and the
    // hotline second. The hotline number is compared with the OEM value, not with a fixed text.
    const auto& opened = ui::Application::shared()->openedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "tel:4008001234");
    EXPECT_EQ(opened[1], "tel:" + OEM::valueFor("hotline").stringValue());
    EXPECT_TRUE(parent->subviews().empty());

    // No picture in Documents: the bundle's (if any); a stored one is read.
    auto fallback = Utils::getUserPic();
    // Either outcome is accepted, because the test bundle may hold no such picture.
    EXPECT_TRUE(!fallback || fallback->name() == "user_pic.png");
    // Width and height differ, so the size check at the end would also notice swapped sides.
    media::Bitmap dot(3, 2);
    ASSERT_TRUE(fnd::Sandbox::writeFile(fnd::Sandbox::documents() + "/userImage.png", media::encodePng(dot)));
    auto stored = Utils::getUserPic();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), (ui::Size{3, 2}));
}

}  // namespace
