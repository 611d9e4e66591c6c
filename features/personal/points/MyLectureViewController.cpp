/*
 * Loads the user's lectures once when the view loads and lists them as cards. request puts up a
 * progress overlay and asks the news service by mobile number; its answer replaces listArray and
 * reloads the table, while a failure shows a message and leaves the screen. The cells and the
 * detail screen both take their record from listArray by row index, so the array and the table
 * have to change together.
 */
#include "features/personal/points/MyLectureViewController.h"

#include "features/personal/points/MyLectureCell.h"
#include "features/personal/points/MyLectureDetailViewController.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Registry.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelUserInfo.h"

void MyLectureViewController::registerClass() {
    fnd::Registry::define<MyLectureViewController>("MyLectureViewController");
}

void MyLectureViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    listArray.clear();
    initBackTitle("back");
    setTitle("我的课程");
    tableView = ui::makeView<ui::TableView>(view()->bounds(), ui::TableViewStyle::Plain);
    tableView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    tableView->setBackgroundColor(ui::Color::clear());
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->setDataSource(weakSelf<MyLectureViewController>());
    tableView->setDelegate(weakSelf<MyLectureViewController>());
    view()->addSubview(tableView);
    request();
}

void MyLectureViewController::hideOverlays() {
    // Walks a copy of the list, because hiding an overlay also removes it from the view and could
    // change the list during the loop.
    const auto subviews = view()->subviews();
    for (const auto& subview : subviews) {
        auto overlay = std::dynamic_pointer_cast<ui::ProgressHUD>(subview);
        if (overlay && overlay->isShowing()) overlay->hide(true);
    }
}

void MyLectureViewController::request() {
    auto overlay = ui::ProgressHUD::showHUDAddedTo(view(), true);
    overlay->labelText = "正在请求数据...";
    overlay->removeFromSuperViewOnHide = true;
    const std::string url = points::newsServiceBase() + "/newsManagePlatform/jsonDetail?cellphone=" +
                            points::percentEncode(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    auto get = net::HttpRequest::request(url);
    // Both blocks hold the screen weakly: an answer that arrives after the user has left does
    // nothing.
    auto weak = weakSelf<MyLectureViewController>();
    get->setCompletionBlock([weak](const std::shared_ptr<net::HttpRequest>& done) {
        auto self = weak.lock();
        if (!self) return;
        self->hideOverlays();
        self->listArray = points::lectureRecords(done->responseString());
        // No lectures is a valid answer, so this shows a message and keeps the screen open, unlike
        // the failure block, which pops it.
        if (self->listArray.empty()) {
            showErrorMsg("没有课程");
        }
        self->tableView->reloadData();
    });
    get->setFailedBlock([weak](const std::shared_ptr<net::HttpRequest>& failed) {
        auto self = weak.lock();
        if (!self) return;
        self->hideOverlays();
        // A failure without an error object counts as a connection failure, so the user still gets
        // a definite message.
        const auto code = failed->error() ? failed->error()->code : net::HttpErrorCode::ConnectionFailure;
        showErrorMsg(code == net::HttpErrorCode::TimedOut            ? "请求超时"
                     : code == net::HttpErrorCode::ConnectionFailure ? "网络连接失败"
                                                                     : "请求失败");
        if (auto navigation = self->navigationController()) navigation->popViewControllerAnimated(true);
    });
    get->startAsynchronous();
}

std::shared_ptr<ui::TableViewCell> MyLectureViewController::tableViewCellForRow(ui::TableView& table,
                                                                               ui::IndexPath path) {
    // Tries a reusable cell, then a new one from the layout, and last a plain empty cell, so the
    // table gets a cell even if the layout yields none.
    auto cell = std::dynamic_pointer_cast<MyLectureCell>(table.dequeueReusableCell(MyLectureCell::kReuseId));
    if (!cell) cell = ui::LayoutRegistry::loadAs<MyLectureCell>("MyLectureCell", *this);
    if (!cell) return fnd::make<ui::TableViewCell>();
    cell->setBackgroundColor(ui::Color::clear());
    // The cast makes a negative row a huge number, so this one comparison rejects rows on both
    // sides of the array.
    if (size_t(path.row) < listArray.size()) cell->setRecord(listArray[size_t(path.row)]);
    return cell;
}

void MyLectureViewController::tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) {
    if (size_t(path.row) < listArray.size()) {
        auto detail = fnd::make<MyLectureDetailViewController>();
        // The detail screen reads its record when its view loads, so it is set before the push.
        detail->lecture = listArray[size_t(path.row)];
        if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
    }
    // Runs for a row without a record too, so no row stays highlighted.
    table.deselectRow(path, true);
}
