/*
 * Lays out a two-row form, sends its number and password to bind a card, and after success has the
 * screen below reload before leaving. The layout registered in registerClass makes the fields,
 * cells, table and button, and viewDidLoad then connects the table, so registration must come
 * before the screen is created. submitBtnClick sends the request, handleUserCardBind runs for a
 * reply with a payload, and returnToParent ends the visit.
 */
#include "features/banking/prepaid/CardAddViewController.h"

#include "app/road/Checks.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelUserInfo.h"

namespace {

// A form row: caption, then the field, over a stretched label background.
std::shared_ptr<ui::TableViewCell> formCell(const char* caption, const std::shared_ptr<ui::TextField>& field,
                                            std::vector<std::shared_ptr<ui::ImageView>>& backgrounds) {
    auto cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, caption);
    cell->setFrame(ui::Rect(0, 0, 300, 44));
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto background = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 300, 44));
    // The image view is collected here without a picture, which viewDidLoad sets later for both
    // rows together.
    backgrounds.push_back(background);
    auto label = ui::makeView<ui::Label>(ui::Rect(10, 7, 60, 30));
    label->setText(caption);
    field->setFrame(ui::Rect(75, 7, 215, 30));
    // The background goes in first so that it lies under the caption and the field.
    cell->contentView()->addSubview(background);
    cell->contentView()->addSubview(label);
    cell->contentView()->addSubview(field);
    return cell;
}

}  // namespace

void CardAddViewController::registerClass() {
    fnd::Registry::define<CardAddViewController>("CardAddViewController");
    ui::LayoutRegistry::add("CardAddViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        // The owner arrives as a plain object. One of another class gets just the bare root view,
        // and no controls are made.
        auto* screen = dynamic_cast<CardAddViewController*>(&owner);
        if (!screen) return root;
        screen->cardNumberTxt = ui::makeView<LongNumberField>(ui::Rect(0, 0, 215, 30));
        screen->cardNumberTxt->setPlaceholder(kNumberPrompt);
        screen->cardPwdTxt = ui::makeView<ui::TextField>(ui::Rect(0, 0, 215, 30));
        screen->cardPwdTxt->setPlaceholder(kPasswordPrompt);
        screen->cardPwdTxt->setTextColor(ui::Color::rgb(0x6f, 0x72, 0x78));
        screen->cardCell = formCell("卡号", screen->cardNumberTxt, screen->bgviews);
        screen->pwdCell = formCell("密码", screen->cardPwdTxt, screen->bgviews);
        // The height of 88 is two rows of 44, so both fit and scrolling can be off.
        screen->infoTbl = ui::makeView<ui::TableView>(ui::Rect(10, 10, 300, 88), ui::TableViewStyle::Plain);
        screen->infoTbl->scrollEnabled = false;
        screen->submitBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 115, 300, 40));
        screen->submitBtn->setTitle(std::string(kSubmit));
        screen->submitBtn->setTitleColor(ui::Color::white());
        screen->submitBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
        screen->submitBtn->layer().cornerRadius = 2;
        // The screen owns the button and the button owns this action, so the capture is a plain
        // pointer. A shared one would close a ring of ownership and keep the screen alive.
        screen->submitBtn->addAction([screen] { screen->submitBtnClick(); });
        root->addSubview(screen->infoTbl);
        root->addSubview(screen->submitBtn);
        return root;
    });
}

void CardAddViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("新增预付卡");
    initBackTitle("back");
    if (auto image = ui::Image::named("v2_label_bg.png")) {
        // The outer 5 points keep their shape while the middle stretches to the row. Without the
        // image the rows simply have no background.
        for (const auto& background : bgviews) background->setImage(image->stretchable(5, 5));
    }
    // The table is null when the layout did not fill this screen, and there is then nothing to
    // connect.
    if (!infoTbl) return;
    infoTbl->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<CardAddViewController>()));
    infoTbl->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<CardAddViewController>()));
    infoTbl->reloadData();
}

// Hands out the two cells made by the layout instead of new ones, so typed text survives a reload
// of the table.
std::shared_ptr<ui::TableViewCell> CardAddViewController::tableViewCellForRow(ui::TableView&, ui::IndexPath path) {
    return path.row == 0 ? cardCell : pwdCell;
}

void CardAddViewController::submitBtnClick() {
    // Checks the fields and reads them in one step, so the values returned are the ones just
    // checked. A failed check returns nothing.
    const auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const auto sink = road::alert("提示", "确定");
        if (!road::passChecks({{[&] { return checkEmpty(*cardNumberTxt); }, "输入的预付卡卡号不能为空！"},
                               {[&] { return checkEmpty(*cardPwdTxt); }, "输入的预付卡密码不能为空！"}},
                              sink)) {
            return std::nullopt;
        }
        // The request client sends the card number encrypted and the password as a PIN block of that card; the
        // password is never logged.
        return fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"cardNo", cardNumberTxt->numberText()},
                               {"cardPassword", cardPwdTxt->text()}};
    };
    road::send(*this, road::Request(kBind).fill(fill), [this](const road::Reply& reply) {
        isLoad = false;
        // isLoad is cleared for each reply, but only one with a payload counts as a bound card.
        if (reply.payload()) handleUserCardBind();
    });
}

void CardAddViewController::handleUserCardBind() {
    auto hud = ui::ProgressHUD::showHUDAddedTo(view(), true);
    hud->mode = ui::ProgressHUDMode::Text;
    hud->labelText = "添加成功";
    hud->hide(true, 2);
    if (auto navigation = navigationController()) {
        const auto& screens = navigation->viewControllers();
        // The screen below is the last but one: with three screens on the stack it has index 1.
        // This holds only while the form is on top, hence the comparison with this.
        if (screens.size() >= 2 && screens.back().get() == this) {
            const auto& list = screens[screens.size() - 2];
            // The list is reached by method name, so the form need not know its class. A screen
            // that does not answer to "refresh" is left alone.
            if (fnd::Registry::responds(*list, "refresh")) fnd::Registry::call(*list, "refresh", {});
        }
    }
    // The wait matches the two seconds of the message. The weak pointer lets the form be freed if
    // the user goes back sooner, and the block then does nothing.
    fnd::DispatchQueue::main().after(fnd::fromSeconds(2), [weak = weakSelf<CardAddViewController>()] {
        if (auto self = weak.lock()) self->returnToParent();
    });
}

void CardAddViewController::returnToParent() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
