/*
 * Shows one points record as seven captioned lines. viewDidLoad first builds the rows and then
 * fills them once from detail, which must therefore be set before the view loads. The account line
 * is the exception: it comes from the stored user information and not from the record.
 */
#include "features/personal/points/MyPointDetailViewController.h"

#include "features/personal/points/MyPointsCell.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Registry.h"
#include "protocol/ModelUserInfo.h"

void MyPointDetailViewController::registerClass() {
    fnd::Registry::define<MyPointDetailViewController>("MyPointDetailViewController");
}

void MyPointDetailViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("积分详情");
    const double width = view()->bounds().size.width;
    double y = 10;
    // Places a caption and its value side by side and moves y on by 30, so the rows run from 10 to
    // 190.
    auto row = [&](const char* caption) {
        auto left = ui::makeView<ui::Label>(ui::Rect(20, y, 90, 21));
        left->setText(caption);
        auto value = ui::makeView<ui::Label>(ui::Rect(110, y, width - 130, 21));
        view()->addSubview(left);
        view()->addSubview(value);
        y += 30;
        return value;
    };
    tradeName = row("积分类型:");
    tradeState = row("交易状态:");
    account = row("账户:");
    pointsUse = row("交易积分:");
    pointsLeft = row("剩余积分:");
    date = row("交易日期:");
    time = row("交易时间:");

    tradeName->setText(points::tradeName(detail["tradetag"]));
    pointsLeft->setText(points::textOf(detail["pointbalance"]));
    // A date or time that cannot be converted leaves its line empty.
    date->setText(stringToDateToStringFormat1(points::textOf(detail["localdate"])).value_or(""));
    time->setText(stringToTimeToString(points::textOf(detail["localtime"])).value_or(""));
    pointsUse->setText(points::pointsUseText(detail["tradetag"], detail["pointamt"]));
    // Uses the same rule and colours as the history's cells, so an amount looks alike on both
    // screens.
    pointsUse->setTextColor(points::amountUnsigned(detail["tradetag"]) ? ui::Color::darkGray()
                                                                       : MyPointsCell::deductionColor());
    account->setText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    tradeState->setText(points::tradeState(detail["status"]));
}
