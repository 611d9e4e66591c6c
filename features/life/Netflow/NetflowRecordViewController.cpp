/*
 * Shows the logged-in user's data-package purchases as a paged list. requestData describes the
 * request for the page in currentPage and tells sendPage where the total and the rows sit in the
 * reply. The list is read back from listArray, where customTableView turns a record into a
 * two-line cell with the help of recordTitle and recordDetail. Paging state and listArray are not
 * declared here but come from the base class.
 */
#include "features/life/Netflow/NetflowRecordViewController.h"

#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/DictionaryAdditions.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kCellId = "NetflowRecordCell";

}  // namespace

void NetflowRecordViewController::registerClass() {
    fnd::Registry::define<NetflowRecordViewController>("NetflowRecordViewController");
}

void NetflowRecordViewController::viewDidLoad() {
    BaseListViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("流量充值");
}

void NetflowRecordViewController::requestData(const fnd::Dictionary&) {
    // The fields end at the first missing value: without a logged-in user only the name goes.
    // "resultBean" holds "RESULT", "totalPage" and the rows in "list"; the rest of it is kept for the screen,
    // and a refused page leaves the table as it was.
    auto request = road::Request(kDetail).check(road::ReplyCheck::resultBean(kDetail));
    // The fields are built by a callable that reads currentPage through this, so the page sent is
    // the one held when the callable runs. Each value stands before its key: page 2 goes out as
    // the text "2" under "page".
    request.fill([this] {
        return DictionaryAdditions::dictionaryWithVaParam(
            fnd::Value(kDetail), {"application", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), "mobileNo",
                                  fnd::Value(fnd::format("%d", currentPage)), "page",
                                  fnd::Value("提交请求中,请稍等..."), "obj_loading"});
    });
    sendPage(std::move(request), {.paging = PageReader::Paging::TotalPage,
                                  .record = {"resultBean"},
                                  .rows = {"resultBean", "list"},
                                  .keepRest = true,
                                  .reloadOnRefusal = false});
}

std::string NetflowRecordViewController::recordTitle(const fnd::Value& record) {
    return fnd::format("%s  %s元       %s", road::textAt(record, {"product_name"}),
                       road::textAt(record, {"product_money"}), road::textAt(record, {"status"}));
}

// A date or time that can't be converted becomes an empty text, so a record with a bad stamp still
// gets its row.
std::string NetflowRecordViewController::recordDetail(const fnd::Value& record) {
    return fnd::format("%s  %s", stringToDateToStringFormat1(road::textAt(record, {"order_date"})).value_or(""),
                       stringToTimeToString(road::textAt(record, {"order_time"})).value_or(""));
}

std::shared_ptr<ui::TableViewCell> NetflowRecordViewController::customTableView(ui::TableView& table,
                                                                               ui::IndexPath path) {
    // A reused cell still carries its former row's texts, so both labels are set again on each
    // call.
    auto cell = table.dequeueReusableCell(kCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellId);
    cell->setUserInteractionEnabled(false);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    const fnd::Value& record = listArray.at(size_t(path.row));
    cell->textLabel()->setText(recordTitle(record));
    cell->detailTextLabel()->setText(recordDetail(record));
    return cell;
}
