/*
 * Checks input fields, labels, an image button, a sliding cover and an activity view by what they
 * show after the calls a screen or a finger would make. The field tests share a fixture that puts
 * each field into a visible window. Limits are applied while typing, but rounding and clearing
 * wait until editing ends, so those tests close the keyboard before they compare. The remaining
 * tests need no window and ask the views directly for colours, rectangles and transforms. The
 * cover test also moves the clock, because its animations stay counted until their time has
 * passed.
 */
#include <gtest/gtest.h>

#include "common/BaseCoverView.h"
#include "common/CustomTextField.h"
#include "common/JXLabel.h"
#include "common/JXTextField.h"
#include "common/MoneyTextField.h"
#include "common/ZkActivityView.h"
#include "common/ZkButton.h"
#include "platform/foundation/World.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"

namespace {

struct Fields : ::testing::Test {
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    ui::Driver d;
    void SetUp() override { window->makeKeyAndVisible(); }

    // The maximum is passed as text, and every field gets the same frame. The loops therefore
    // remove a field once its case is done, so that the next one does not lie on top of it.
    template <class T>
    std::shared_ptr<T> field(const std::string& maximum) {
        auto f = ui::makeView<T>(ui::Rect(10, 10, 200, 30));
        f->setMaxNumber(maximum);
        window->addSubview(f);
        return f;
    }
    // Editing ends as when the keyboard's done is pressed.
    void endEditing() { d.dismissKeyboard(); }
};

TEST_F(Fields, TypingStaysWithinTheMaximumAndAppendsAtTheEnd) {
    struct Case {
        const char* start;
        const char* typed;
        const char* shown;
    };
    // A key is refused when the result would exceed the maximum: "50000" and "0" would make
    // 500000. "50000." is still worth 50000 and is accepted, but a 5 after it would go over. "1.2"
    // refuses a second point.
    const Case kCases[] = {
        {"", "50000", "50000"},   {"50000", "0", "50000"},  {"50000", ".", "50000."}, {"50000.", "5", "50000."},
        {"49999", ".9", "49999.9"}, {"1.2", ".", "1.2"},     {"", "abc", "abc"},  // not a number: worth 0, cleared when editing ends
    };
    for (const Case& c : kCases) {
        auto f = field<NumberTextField>("50000");
        ASSERT_TRUE(d.tap(f)) << d.lastError();
        // Set after the tap, when editing has begun, so the typed keys meet exactly this text.
        f->setText(c.start);
        ASSERT_TRUE(d.type(f, c.typed)) << d.lastError();
        EXPECT_EQ(f->text(), c.shown) << c.start << " + " << c.typed;
        EXPECT_EQ(f->keyboardType(), ui::KeyboardType::DecimalPad);
        endEditing();
        f->removeFromSuperview();
    }

    auto f = field<NumberTextField>("1000");
    ASSERT_TRUE(d.tap(f));
    f->setText("25");
    // The caret stands between 2 and 5, where an ordinary insertion would give "215". The result
    // "251" shows that the digit goes to the end wherever the caret is.
    f->setSelectedRange({1, 0});
    EXPECT_FALSE(f->insertText("1"));  // set by the rule, not by the field
    EXPECT_EQ(f->text(), "251");
    // Deleting is left to the field, hence true, and it takes away the last character.
    EXPECT_TRUE(f->deleteBackward());
    EXPECT_EQ(f->text(), "25");
}

TEST_F(Fields, MoneyShowsTheSignAndTwoDecimalsAndIsReadInFen) {
    struct Case {
        const char* typed;
        const char* shown;
        int64_t fen;
    };
    // Rounded half up to the fen once, when editing ends; what is shown is what money() gives. A text that is
    // no amount (a sign, letters, an exponent) is cleared and worth nothing.
    const Case kCases[] = {{"12.5", "￥12.50", 1250}, {"0.00", "", 0},         {"0.004", "", 0},
                           {"0.29", "￥0.29", 29},    {"1.115", "￥1.12", 112}, {"1.125", "￥1.13", 113},
                           {"0.005", "￥0.01", 1},    {"1.999", "￥2.00", 200}, {"-5", "", 0},
                           {"12abc", "", 0},          {"1e3", "", 0}};
    for (const Case& c : kCases) {
        auto f = field<MoneyTextField>("50000");
        ASSERT_TRUE(d.type(f, c.typed)) << d.lastError();
        endEditing();
        EXPECT_EQ(f->text(), c.shown) << c.typed;
        EXPECT_EQ(f->money(), c.fen) << c.typed;
        f->removeFromSuperview();
    }

    auto f = field<MoneyTextField>("50000");
    EXPECT_EQ(f->textColor(), ui::Color::rgb(0x6f, 0x72, 0x78));
    struct Fen {
        const char* text;
        int64_t fen;
    };
    // Here the text is set without editing, so money() has to read it as it stands, with or
    // without the sign, and round by itself. 2500000001 does not fit in 32 bits, and it is far
    // above the field's maximum, which setText() does not apply.
    const Fen kFen[] = {{"￥0.07", 7},     {"100", 10000},   {"", 0},
                        {"￥12.34", 1234}, {"0.29", 29},     {"￥25000000.01", 2500000001},
                        {"1.115", 112},    {"1.2.3", 0},     {"￥-5", 0}};
    for (const Fen& c : kFen) {
        f->setText(c.text);
        EXPECT_EQ(f->money(), c.fen) << c.text;
    }
}

TEST_F(Fields, MoneyWorthNothingStartsEmptyAndASignDropsAtTheFirstKey) {
    auto f = field<MoneyTextField>("50000");
    f->setText("￥0.00");
    // An amount worth nothing is emptied when editing begins, so the user need not delete it
    // first.
    ASSERT_TRUE(d.tap(f));
    EXPECT_EQ(f->text(), "");
    endEditing();
    f->setText("￥12.50");
    ASSERT_TRUE(d.type(f, "3"));
    // The sign is gone and the 3 stands at the end. A third decimal may stay while typing, since
    // rounding waits for the end of editing.
    EXPECT_EQ(f->text(), "12.503");
}

TEST_F(Fields, NumbersEndWholeAndNotBelowTheMinimum) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // Whole numbers rounded half up, as amounts are; the minimum applies to the number typed.
    const Case kCases[] = {{"9", ""},     {"12.5", "13"}, {"13.5", "14"}, {"12.495", "12"}, {"1 5", "15"},
                           {"10.6", "11"}, {"9.6", ""},    {"x", ""},      {"0", ""},         {"-12", ""}};
    for (const Case& c : kCases) {
        auto f = field<NumberTextField>("99999");
        f->setMinNumber("10");
        ASSERT_TRUE(d.tap(f));
        f->setText(c.text);
        endEditing();
        EXPECT_EQ(f->text(), c.shown) << c.text;
        f->removeFromSuperview();
    }
}

TEST_F(Fields, DrawingReplacesAScreensDelegate) {
    auto f = field<NumberTextField>("10");
    auto other = std::make_shared<ui::TextFieldDelegate>();
    f->setDelegate(other);
    // Drawing is what installs the field's own delegate, so the test asks for a display pass. A
    // screen's delegate set earlier does not survive the first drawing.
    f->setNeedsDisplay();
    ui::View::runDisplayPass();
    EXPECT_NE(f->delegate(), other);
    EXPECT_TRUE(std::dynamic_pointer_cast<NumberTextFieldDelegate>(f->delegate()));
}

TEST(Labels, FieldsAndLabelsTakeTheirColours) {
    const ui::Rect frame(0, 0, 10, 10);
    EXPECT_EQ(JXTextField(frame).textColor(), ui::Color::rgb(0x6f, 0x72, 0x78));
    EXPECT_EQ(JXLabel(frame).textColor(), ui::Color::rgb(0xdd, 0xcc, 0xff));
    EXPECT_EQ(JXLabel().backgroundColor(), ui::Color::clear());
    EXPECT_EQ(ZSLabel().textColor(), ui::Color::rgb(0x83, 0x3b, 0x17));
    // The text keeps 5 points free at the left and the right: x grows by 5 and a width of 100
    // shrinks to 90, while y and height stay. The same inset applies while editing.
    EXPECT_EQ(CustomTextField(frame).textRectForBounds({0, 0, 100, 30}), ui::Rect(5, 0, 90, 30));
    EXPECT_EQ(CustomTextField(frame).editingRectForBounds({2, 3, 100, 30}), ui::Rect(7, 3, 90, 30));
}

TEST(ZkButton, LaysOutImageAndTitleAboveOrBeside) {
    struct Case {
        double w, h;
        int layout;
        bool title, image;
        // An empty rectangle means that the button must answer like a plain kit button of the same
        // size and content.
        std::optional<ui::Rect> imageRect, titleRect;  // nothing: the kit's own
    };
    // Layout 1 gives the image the first 25 of 100 points and the title the other 75; at 40x50
    // both are left to the kit. Layout 0 gives the image the upper 64 of 80 points and the title
    // the lower 32, from 48 on, so they overlap by 16. There the image is placed only if a title
    // exists, and the title only if an image exists. Layout 2 is the kit's.
    const Case kCases[] = {
        {100, 50, 1, true, true, ui::Rect(0, 0, 25, 50), ui::Rect(25, 0, 75, 50)},
        {40, 50, 1, true, true, std::nullopt, std::nullopt},
        {60, 80, 0, true, true, ui::Rect(0, 0, 60, 64), ui::Rect(0, 48, 60, 32)},
        {60, 80, 0, false, true, std::nullopt, ui::Rect(0, 48, 60, 32)},
        {60, 80, 0, true, false, ui::Rect(0, 0, 60, 64), std::nullopt},
        {60, 80, 2, true, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : kCases) {
        auto button = fnd::make<ZkButton>(ui::Rect(0, 0, c.w, c.h));
        // Receives the same title and image as the button under test, because the kit's rectangles
        // depend on both.
        ui::Button plain(ui::Rect(0, 0, c.w, c.h));
        button->setLayoutType(c.layout);
        if (c.title) {
            button->setTitle(std::string("收款"));
            plain.setTitle(std::string("收款"));
        }
        if (c.image) {
            button->setImage(ui::Image::make("icon", {30, 30}));
            plain.setImage(ui::Image::make("icon", {30, 30}));
        }
        const ui::Rect content(0, 0, c.w, c.h);
        EXPECT_EQ(button->imageRectForContentRect(content), c.imageRect.value_or(plain.imageRectForContentRect(content)))
            << c.w << "x" << c.h << " layout " << c.layout;
        EXPECT_EQ(button->titleRectForContentRect(content), c.titleRect.value_or(plain.titleRectForContentRect(content)))
            << c.w << "x" << c.h << " layout " << c.layout;
    }

    auto inset = fnd::make<ZkButton>(ui::Rect(0, 0, 100, 50));
    inset->setLayoutType(1);
    inset->setTitle(std::string("付款"));
    inset->setImage(ui::Image::make("icon", {30, 30}));
    inset->imageEdgeInsets = {5, 5, 5, 5};
    // The insets are taken from the image's own slot of 25x50: 25 - 5 - 5 leaves a width of 15,
    // and 50 - 5 - 5 a height of 40.
    EXPECT_EQ(inset->imageRectForContentRect({0, 0, 100, 50}), ui::Rect(5, 5, 15, 40));
}

TEST(ZkButton, ShrinksWhilePressedWhenAsked) {
    for (bool enabled : {true, false}) {
        auto button = fnd::make<ZkButton>(ui::Rect(0, 0, 60, 80));
        button->setScaleEnable(enabled);
        button->touchesBegan();
        EXPECT_EQ(button->transform(), enabled ? ui::Transform::scale(0.9, 0.9) : ui::Transform::identity());
        button->touchesEnded();
        EXPECT_TRUE(button->transform().isIdentity());
        // A second press checks that a cancelled touch restores the size just as a finished one
        // does; otherwise the button would stay small.
        button->touchesBegan();
        button->touchesCancelled();
        EXPECT_TRUE(button->transform().isIdentity());
    }
}

TEST(BaseCoverView, SlidesTheSheetFromItsEdgeAndHidesOnATouch) {
    struct Case {
        int type;
        double hiddenY, shownY;
    };
    // Type 1 uses the bottom edge: hidden at 480, the parent's height, and shown at 480 - 260 =
    // 220. Type 0 uses the top edge: hidden at -260, the sheet's height above the parent, and
    // shown at 0.
    const Case kCases[] = {{1, 480, 220}, {0, -260, 0}};
    for (const Case& c : kCases) {
        auto parent = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 480));
        auto cover = fnd::make<BaseCoverView>(parent->bounds());
        parent->addSubview(cover);
        // Starts at 100, which is neither a hidden nor a shown position, so the check after
        // setAnimationType() proves that this call moves the sheet. The content must therefore be
        // set before the type.
        auto sheet = ui::makeView<ui::View>(ui::Rect(0, 100, 320, 260));
        cover->setContentView(sheet);
        cover->addSubview(sheet);
        cover->setAnimationType(c.type);
        EXPECT_EQ(sheet->frame().origin.y, c.hiddenY) << c.type;
        cover->showContentView(true);
        EXPECT_EQ(sheet->frame(), ui::Rect(0, c.shownY, 320, 260)) << c.type;
        EXPECT_EQ(cover->alpha(), 1);
        cover->touchesBegan();
        EXPECT_EQ(sheet->frame().origin.y, c.hiddenY) << c.type;
        EXPECT_EQ(cover->alpha(), 0);
        // Frame and alpha already hold their final values although no time has passed; only the
        // running animations still have to end, which the clock brings about below.
        EXPECT_EQ(ui::Animation::runningCount(), 2);
        fnd::World::current()->advance(fnd::fromSeconds(BaseCoverView::kAnimationSeconds) + fnd::kDeadlineLatency);
        EXPECT_EQ(ui::Animation::runningCount(), 0);
    }
}

TEST(ZkActivityView, IndicatorBesideACaptionInTheTitleSlot) {
    ZkActivityView standard;
    EXPECT_EQ(standard.frame(), ui::Rect(0, 0, 200, 35));
    ZkActivityView view(ui::Rect(0, 0, 160, 44));
    // The indicator is centred 15 points from the left and at half the height of 44. The caption
    // begins at the same 15 and leaves 15 free on the right: 160 - 30 = 130. The indicator stands
    // still until it is started.
    EXPECT_EQ(view.actView()->center(), (ui::Point{15, 22}));
    EXPECT_FALSE(view.actView()->isAnimating());
    EXPECT_EQ(view.textLabel()->frame(), ui::Rect(15, 0, 130, 44));
    EXPECT_EQ(view.textLabel()->numberOfLines(), 2);
    EXPECT_EQ(view.textLabel()->textColor(), ui::Color::white());
}

}  // namespace
