/*
 * Shows the user's points balance in a red banner, with three buttons below it that push the
 * history, the lecture exchange and the user's own lectures. The views are built once in
 * viewDidLoad, while the balance is asked for on each viewWillAppear, so it is refreshed when the
 * user comes back from a pushed screen. The reply goes through points::balanceText into the label,
 * which has no text until the first reply is handled.
 */
#include "features/personal/points/MyPointsViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "features/personal/points/LectureListViewController.h"
#include "features/personal/points/MyLectureViewController.h"
#include "features/personal/points/MyPointsListViewController.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

void MyPointsViewController::registerClass() {
    fnd::Registry::define<MyPointsViewController>("MyPointsViewController");
}

void MyPointsViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("我的积分");
    initHelp(std::string("jifen"));
    const double width = view()->bounds().size.width;
    pointsSumView = ui::makeView<ui::View>(ui::Rect(0, 0, width, 100));
    pointsSumView->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    auto caption = ui::makeView<ui::Label>(ui::Rect(20, 15, width - 40, 21));
    caption->setText("可用积分");
    caption->setTextColor(ui::Color::white());
    points = ui::makeView<ui::Label>(ui::Rect(20, 45, width - 40, 40));
    points->setTextColor(ui::Color::white());
    pointsSumView->addSubview(caption);
    pointsSumView->addSubview(points);
    view()->addSubview(pointsSumView);
    // Each row is 44 high and the rows start 45 apart (110, 155, 200), which leaves a gap of 1
    // between them; the banner above ends at 100. The actions capture this as a plain pointer and
    // do not keep the screen alive.
    auto button = [&](const char* title, double y, ui::Control::Action action) {
        auto b = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, y, width, 44));
        b->setTitle(std::string(title));
        b->setTitleColor(ui::Color::darkGray());
        b->addAction(std::move(action));
        view()->addSubview(b);
        return b;
    };
    myPointsButton = button("积分明细", 110, [this] { showMyPointDetail(); });
    lectureListBtn = button("积分兑换课程", 155, [this] { lecturesList(); });
    pointsDetail = button("我的课程", 200, [this] { showMyLecture(); });
    // initButton takes a reference, so the button members must be assigned before these calls
    // dereference them.
    initButton(*myPointsButton);
    initButton(*lectureListBtn);
}

void MyPointsViewController::initButton(ui::Button& button) {
    button.setImage(imageName("arrowR"));
    button.imageEdgeInsets = ui::EdgeInsets{0, 275, 0, 0};
    button.setBackgroundImage(imageWithColor(ui::Color::lightGray()), ui::ControlStateHighlighted);
}

void MyPointsViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Runs after the base class has done its part, and also when a pushed screen is popped, so
    // points spent there show on return.
    requestAcctEnquiry();
}

void MyPointsViewController::showMyPointDetail() {
    auto list = fnd::make<MyPointsListViewController>();
    list->hidesBottomBarWhenPushed = true;
    // Set before the push, so the phone number is already in place when the list comes on screen.
    list->argDic = fnd::Dictionary{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")}};
    // Without a navigation controller the tap does nothing and the new list is simply released.
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

void MyPointsViewController::lecturesList() {
    auto lectures = fnd::make<LectureListViewController>();
    if (auto navigation = navigationController()) navigation->pushViewController(lectures, true);
}

void MyPointsViewController::showMyLecture() {
    auto mine = fnd::make<MyLectureViewController>();
    mine->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(mine, true);
}

void MyPointsViewController::requestAcctEnquiry() {
    const fnd::Dictionary fields{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                                 {"acctType", "00"},
                                 {"obj_loading", "查询中,请稍等"}};
    const road::Request request = road::Request(kEnquiry, fields).unswitched();
    road::send(*this, request, [this](const fnd::Value& reply) { handleIAcctBalanceEnquiry(reply); });
}

void MyPointsViewController::handleIAcctBalanceEnquiry(const fnd::Value& reply) {
    // The label is null until viewDidLoad has run, hence the guard. The member named points does
    // not hide the namespace here, because a name before "::" is looked up only among namespaces
    // and types.
    if (points) points->setText(points::balanceText(reply["mUserScore"]));
}
