#include "app/BaseListViewController.h"

#include "app/ReplyCheck.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/RecordText.h"

namespace {

constexpr const char* kNetworkError = "网络错误，请稍后重试";
constexpr const char* kNoMoreInfo = "没有更多信息";
constexpr const char* kNoDataCellId = "Cell_Id";

std::string textOf(const fnd::Value& value) { return recordText(value).value_or(std::string()); }

bool isSuccessCode(const fnd::Value& value) { return recordText(value) == "0000"; }

}  // namespace

void BaseListViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    isRefresh = true;
    isLoading = false;
    currentPage = 0;
    pageCount = 1;
    otherInfoDic.clear();
    listArray.clear();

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

void BaseListViewController::refreshTableViewDidTriggerRefresh(ui::RefreshTableView&) {
    isRefresh = true;
    currentPage = 0;
    pageCount = 1;
    requestData(argDic);
}

void BaseListViewController::refreshTableViewDidTriggerLoadMore(ui::RefreshTableView&) {
    isRefresh = false;
    currentPage += 1;
    if (pageCount == 0) pageCount = 1;
    requestData(argDic);
}

void BaseListViewController::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    takeListReply(parseRequest(*request));
}

void BaseListViewController::requestFailed(const std::shared_ptr<net::HttpRequest>&) { listRequestFailed(); }

void BaseListViewController::takeListReply(const std::optional<fnd::Dictionary>& reply) {
    if (!reply) {
        showErrorMsg(kNetworkError);
        endPullLater();
        return;
    }
    dispatchListReply(*reply);
}

void BaseListViewController::listRequestFailed() {
    isLoading = false;
    loadingDidEnd();
}

bool BaseListViewController::dispatchListReply(const fnd::Dictionary& reply) {
    using Handler = void (BaseListViewController::*)(const fnd::Dictionary&);
    static constexpr std::pair<const char*, Handler> kHandlers[] = {
        {"QmAriFlightQuery", &BaseListViewController::handleQmAriFlightQuery},
        {"QmAriOrderQuery", &BaseListViewController::handleQmAriOrderQuery},
        {"QmHotelSearchPub", &BaseListViewController::handleQmHotelSearchPub},
        {"QmHotelOrderList", &BaseListViewController::handleQmHotelOrderList},
        {"getDravikDetailNew", &BaseListViewController::handleGetDravikDetailNew},
        {"FPDetail", &BaseListViewController::handleQmNetflow},
        {"GetDravikDetailPoints", &BaseListViewController::handleGetDravikDetailPoints},
        {"QmMposTransJnlsQuery", &BaseListViewController::handleQmMposTransJnlsQuery},
        {"GetMposTransJnls", &BaseListViewController::handleGetMposTransJnls},
    };
    const std::string application = textOf(reply["application"]);
    for (const auto& [name, handler] : kHandlers) {
        if (application == name) {
            (this->*handler)(reply);
            return true;
        }
    }
    showErrorMsg(textOf(reply["respDesc"]));
    return false;
}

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

bool BaseListViewController::isPastLastPage() {
    if (pageCount >= currentPage) return false;
    currentPage -= 1;
    std::weak_ptr<BaseListViewController> weak = sharedSelf<BaseListViewController>();
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(kPullEndDelaySeconds), [weak] {
        if (auto self = weak.lock()) self->isLastPage();
    });
    return true;
}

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

void BaseListViewController::applyPage(const Page& page) {
    if (page.success) {
        // The rows must be a list (absent counts as none); anything else is no usable reply.
        static const fnd::Value kNoRows{fnd::Array()};
        const fnd::Value& rows = page.rows && !page.rows->isNilOrNull() ? *page.rows : kNoRows;
        if (!rows.isArray()) {
            showErrorMsg(kNetworkError);
        } else {
            const fnd::Value& record = page.pagingRecord ? *page.pagingRecord : fnd::nilValue();
            switch (page.paging) {
                case Paging::PageAndTotal:
                    if (const int total = record["TOTALPAGE"].intValue(); total < 1) {
                        pageCount = 1;
                        currentPage = 0;
                    } else {
                        pageCount = total;
                        currentPage = record["PAGE"].intValue();
                    }
                    break;
                case Paging::TotalPage:
                    if (const int total = record["totalPage"].intValue(); total < 1) {
                        pageCount = 1;
                        currentPage = 0;
                    } else {
                        pageCount = total - 1;
                    }
                    break;
                case Paging::IsLast:
                    pageCount = recordText(record) == "0" ? currentPage + 1 : currentPage;
                    break;
            }
            if (page.setRows) {
                listArray = *rows.array();
                if (page.rest && page.rest->isDictionary()) {
                    otherInfoDic = *page.rest->dictionary();
                    otherInfoDic.remove(page.rowKey);
                }
            } else {
                listArray.insert(listArray.end(), rows.array()->begin(), rows.array()->end());
            }
        }
    } else {
        showErrorMsg(page.message);
        if (page.clearRowsOnFailure) listArray.clear();
    }
    if (page.reload && table_) table_->reloadData();
    endPullLater();
}

// "QmAriFlightQuery" and the three lists like it: "resultBean" holds "RESULT", "MSG", "TOTALPAGE", "PAGE"
// and the rows.
void BaseListViewController::flightStyle(const fnd::Dictionary& reply, bool resultIsNumber, const fnd::Value& rows,
                                         bool keepRest) {
    isLoading = false;
    const fnd::Value& record = reply["resultBean"];
    Page page;
    page.paging = Paging::PageAndTotal;
    page.pagingRecord = &record;
    page.rows = &rows;
    page.setRows = isRefresh;
    if (keepRest) {
        page.rest = &record;
        page.rowKey = "DATA";
    }
    // The handler was chosen by the reply's name: its checks take a reply of any name.
    const auto outcome = kit::ReplyCheck({}).status([resultIsNumber](const fnd::Value& payload) -> std::optional<std::string> {
            const fnd::Value& bean = payload["resultBean"];
            const fnd::Value& result = bean["RESULT"];
            if (bean.isDictionary() && (resultIsNumber ? result.intValue() == 0 : recordText(result) == "0")) {
                return std::nullopt;
            }
            return textOf(bean["MSG"]);
        }).evaluate(reply);
    page.success = outcome.passed();
    if (!page.success) page.message = outcome.message.value_or(std::string());
    applyPage(page);
}

void BaseListViewController::handleQmAriFlightQuery(const fnd::Dictionary& reply) {
    flightStyle(reply, false, reply["resultBean"]["DATA"], true);
}

void BaseListViewController::handleQmAriOrderQuery(const fnd::Dictionary& reply) {
    flightStyle(reply, false, reply["resultBean"]["DATA"], true);
}

void BaseListViewController::handleQmHotelSearchPub(const fnd::Dictionary& reply) {
    flightStyle(reply, true, reply["resultBean"]["DATA"]["HotelList"], false);
}

void BaseListViewController::handleQmHotelOrderList(const fnd::Dictionary& reply) {
    flightStyle(reply, true, reply["resultBean"]["orderList"], false);
}

// The lists paged by "isLast" ("0" while more pages follow), with the rows in "resultBean".
void BaseListViewController::isLastStyle(const fnd::Dictionary& reply, bool success, const std::string& message,
                                         bool setRows) {
    isLoading = false;
    Page page;
    page.success = success;
    page.message = message;
    page.paging = Paging::IsLast;
    page.pagingRecord = &reply["isLast"];
    page.rows = &reply["resultBean"];
    page.setRows = setRows;
    applyPage(page);
}

void BaseListViewController::handleGetDravikDetailNew(const fnd::Dictionary& reply) {
    const auto outcome = kit::ReplyCheck::mall({}).evaluate(reply);
    isLastStyle(reply, outcome.passed(), outcome.message.value_or(std::string()), isRefresh);
}

void BaseListViewController::handleGetMposTransJnls(const fnd::Dictionary& reply) { handleGetDravikDetailNew(reply); }

void BaseListViewController::handleGetDravikDetailPoints(const fnd::Dictionary& reply) {
    const fnd::Value& result = reply["result"];
    isLastStyle(reply, isSuccessCode(result["resultCode"]), textOf(result["message"]), isRefresh);
}

void BaseListViewController::handleQmMposTransJnlsQuery(const fnd::Dictionary& reply) {
    const auto outcome = kit::ReplyCheck::resultCode({}).evaluate(reply);
    const std::string message = outcome.message.value_or(std::string());
    if (outcome.layer == kit::ReplyCheck::Layer::RespCode) return isLastStyle(reply, false, message, false);
    if (!outcome.passed()) {
        isLoading = false;
        Page page;
        page.message = message;
        page.clearRowsOnFailure = true;
        return applyPage(page);
    }
    // The rows replace the list whenever page 0 is loaded, also by a further-page request.
    isLastStyle(reply, true, {}, isRefresh || currentPage == 0);
}

void BaseListViewController::handleQmNetflow(const fnd::Dictionary& reply) {
    isLoading = false;
    const fnd::Value& record = reply["resultBean"];
    Page page;
    page.paging = Paging::TotalPage;
    page.pagingRecord = &record;
    page.rows = &record["list"];
    page.rest = &record;
    page.rowKey = "list";
    page.setRows = isRefresh;
    const auto outcome = kit::ReplyCheck::resultBean({}).evaluate(reply);
    page.success = outcome.passed();
    if (!page.success) page.message = outcome.message.value_or(std::string());
    page.reload = page.success;
    applyPage(page);
}
