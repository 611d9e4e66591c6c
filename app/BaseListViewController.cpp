/*
 * Runs a paged list: it asks for a page, reads the rows from the reply and shows them, with pull
 * to refresh and load more. Both pulls set isRefresh and currentPage and then call requestData();
 * a request sent through sendPage() passes the page check first, and its reply goes to readPage(),
 * or to listRequestFailed() if it fails. isRefresh keeps its value until the reply, where it
 * decides whether rows replace or extend listArray and which pull indicator loadingDidEnd() stops.
 * currentPage and pageCount together decide whether another page may be asked for.
 */
#include "app/BaseListViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/RecordText.h"

namespace {

constexpr const char* kNetworkError = "网络错误，请稍后重试";
constexpr const char* kNoMoreInfo = "没有更多信息";
constexpr const char* kNoDataCellId = "Cell_Id";

}  // namespace

void BaseListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    isRefresh = true;
    isLoading = false;
    currentPage = 0;
    pageCount = 1;
    otherInfoDic.clear();
    listArray.clear();

    // A table that is already set is kept and only configured; otherwise one is created to fill
    // the view.
    if (!table_) {
        table_ = ui::makeView<ui::RefreshTableView>(view()->bounds());
        view()->addSubview(table_);
    }
    table_->setBackgroundColor(ui::Color::clear());
    auto footer = ui::makeView<ui::View>(ui::Rect());
    footer->setBackgroundColor(ui::Color::clear());
    table_->setTableFooterView(footer);
    table_->setDelegate(std::weak_ptr<ui::TableViewDelegate>(sharedSelf<BaseListViewController>()));
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(sharedSelf<BaseListViewController>()));
    table_->setPullDelegate(std::weak_ptr<ui::RefreshTableViewDelegate>(sharedSelf<BaseListViewController>()));
    table_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);

    // The first page takes the same path as a pull by the user. The table is then put into its
    // refreshing state, which loadingDidEnd() ends.
    refreshTableViewDidTriggerRefresh(*table_);
    table_->beginRefreshing();
}

std::shared_ptr<ui::TableViewCell> BaseListViewController::customTableView(ui::TableView&, ui::IndexPath) {
    return fnd::make<ui::TableViewCell>();
}

std::shared_ptr<ui::TableViewCell> BaseListViewController::getNoDataCell(ui::TableView& table) {
    auto cell = table.dequeueReusableCell(kNoDataCellId);
    if (!cell) cell = fnd::make<ui::TableViewCell>(ui::TableViewCellStyle::Default, kNoDataCellId);
    cell->contentView()->setBackgroundColor(ui::Color::rgb(250, 250, 250));
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto label = cell->textLabel();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::darkGray());
    label->setText("暂无数据");
    return cell;
}

// An empty list that is not loading still has one row, for the no-data cell. While loading it has
// none, so "no data" does not appear before the reply.
int BaseListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int rows = int(listArray.size());
    return isLoading || rows > 0 ? rows : 1;
}

std::shared_ptr<ui::TableViewCell> BaseListViewController::tableViewCellForRow(ui::TableView& table,
                                                                               ui::IndexPath path) {
    if (listArray.empty()) return getNoDataCell(table);
    auto cell = customTableView(table, path);
    return cell ? cell : fnd::make<ui::TableViewCell>();
}

// Resets the paging so that the page check passes again. The old rows stay in listArray until a
// usable reply replaces them.
void BaseListViewController::refreshTableViewDidTriggerRefresh(ui::RefreshTableView&) {
    isRefresh = true;
    currentPage = 0;
    pageCount = 1;
    requestData(argDic);
}

void BaseListViewController::refreshTableViewDidTriggerLoadMore(ui::RefreshTableView&) {
    isRefresh = false;
    currentPage += 1;
    // With pageCount at 0, the step to page 1 would count as past the end; raising it to 1 lets
    // that page be requested.
    if (pageCount == 0) pageCount = 1;
    requestData(argDic);
}

void BaseListViewController::listRequestFailed() {
    isLoading = false;
    loadingDidEnd();
}

bool BaseListViewController::sendPage(road::Request request, PageReader reader) {
    road::Request page = request;
    page.fill([this, request]() -> std::optional<fnd::Dictionary> {
        // Runs when the fields are asked for, not when sendPage() is called. No switch key is
        // passed, so only the page limit is checked here.
        if (!beginPageRequest(std::nullopt)) return std::nullopt;
        return request.fields();
    });
    return road::send(
        *this, std::move(page),
        road::OnReply([this, reader = std::move(reader)](const road::Reply& reply) { readPage(reader, reply); }),
        [this] { listRequestFailed(); });
}

// An action, not a test: it tells the user there is nothing more and stops the pull indicator.
// isPastLastPage() schedules it.
void BaseListViewController::isLastPage() {
    showErrorMsg(kNoMoreInfo);
    loadingDidEnd();
}

void BaseListViewController::loadingDidEnd() {
    if (!table_) return;
    if (isRefresh) {
        table_->setLastRefreshDate(fnd::Clock::date());
        table_->endRefreshing();
    } else {
        table_->endLoadingMore();
    }
}

// Not a pure test: past the end it also takes back the step made by load more and schedules the
// message. With pageCount 3, page 3 passes, while page 4 returns to 3 and gives true. Call it once
// per request.
bool BaseListViewController::isPastLastPage() {
    if (pageCount >= currentPage) return false;
    currentPage -= 1;
    // The weak pointer lets the screen be closed during the delay; the call then does nothing.
    std::weak_ptr<BaseListViewController> weak = sharedSelf<BaseListViewController>();
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kPullEndDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->isLastPage();
    });
    return true;
}

// The switch is checked first, so a request it stops neither changes the page nor schedules the
// last-page message. isLoading is set only when the request may go ahead.
bool BaseListViewController::beginPageRequest(const std::optional<std::string>& tradeControlKey) {
    if (tradeControlKey && ModelTradeControl::skipByRequest(*tradeControlKey)) return false;
    if (isPastLastPage()) return false;
    isLoading = true;
    return true;
}

void BaseListViewController::endPullLater() {
    std::weak_ptr<BaseListViewController> weak = sharedSelf<BaseListViewController>();
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kPullEndDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->loadingDidEnd();
    });
}

void BaseListViewController::readPage(const PageReader& reader, const road::Reply& reply) {
    if (!reply.answers()) {
        reply.show();
        if (!reply.dictionary) endPullLater();
        return;
    }
    isLoading = false;
    if (!reply.passed()) {
        reply.show();
        // isLoading is already false here, so reloading an empty list brings up the no-data row.
        if (reader.reloadOnRefusal && table_) table_->reloadData();
        endPullLater();
        return;
    }
    const fnd::Value& payload = reply.outcome.payload;
    // The rows must be a list (absent counts as none); anything else is no usable reply.
    static const fnd::Value kNoRows{fnd::Array()};
    const fnd::Value& found = road::valueAt(payload, reader.rows);
    const fnd::Value& rows = found.isNilOrNull() ? kNoRows : found;
    if (!rows.isArray()) {
        // The rows already shown are kept, and the code below still reloads the table and ends the
        // pull.
        showErrorMsg(kNetworkError);
    } else {
        const fnd::Value& record = road::valueAt(payload, reader.record);
        switch (reader.paging) {
            case PageReader::Paging::PageAndTotal:
                // The server gives both numbers. With TOTALPAGE 5 and PAGE 2, load more asks for
                // page 3 and may go on up to 5. A total below 1 falls back to the starting values.
                if (const int total = record["TOTALPAGE"].intValue(); total < 1) {
                    pageCount = 1;
                    currentPage = 0;
                } else {
                    pageCount = total;
                    currentPage = record["PAGE"].intValue();
                }
                break;
            case PageReader::Paging::TotalPage:
                if (const int total = record["totalPage"].intValue(); total < 1) {
                    pageCount = 1;
                    currentPage = 0;
                } else {
                    // Pages count from 0 here, so the last one is total - 1: a total of 3 gives
                    // pageCount 2, pages 0 to 2 pass and page 3 is past the end.
                    pageCount = total - 1;
                }
                break;
            case PageReader::Paging::IsLast:
                // "0" means more pages follow. On page 2 it gives pageCount 3, so page 3 may be
                // requested; any other text gives 2, and the next load more is past the end.
                pageCount = recordText(record) == "0" ? currentPage + 1 : currentPage;
                break;
        }
        if (isRefresh) {
            listArray = *rows.array();
            const fnd::Value* rowKey = reader.rows.empty() ? nullptr : &reader.rows.back();
            // Keeps the record's other fields without the rows, which listArray already holds. The
            // last step of the rows path must be a text key, since that is the name removed. Load
            // more leaves otherInfoDic as the last refresh set it.
            if (reader.keepRest && record.isDictionary() && rowKey && rowKey->isText()) {
                otherInfoDic = *record.dictionary();
                otherInfoDic.remove(rowKey->stringValue());
            }
        } else {
            // Rows are appended as they come, with no check for ones already in the list.
            listArray.insert(listArray.end(), rows.array()->begin(), rows.array()->end());
        }
    }
    if (table_) table_->reloadData();
    endPullLater();
}
