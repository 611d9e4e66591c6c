#pragma once
// The base of the server-paged lists: a pull-to-refresh table whose pull down reloads the first page and
// whose pull up asks for the next, the rows as the replies give them, the paging state, and the reply
// handlers of the nine list requests. A subclass sends its request in requestData and builds its cells in
// customTableView; a subclass that sends another request handles its own reply.
//
// Paging: a refresh sets currentPage 0 and pageCount 1; a pull up adds one to currentPage. The replies set
// pageCount in one of three styles ("PAGE"/"TOTALPAGE", "totalPage", "isLast"), and requestData stops with
// "没有更多信息" once pageCount < currentPage (isPastLastPage); beginPageRequest runs the steps before a send.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/RefreshTableView.h"

class BaseListViewController : public VarnelViewController,
                               public ui::RefreshTableViewDelegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr double kPullEndDelaySeconds = 0.8;

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "BaseListViewController"; }

    void viewDidLoad() override;

    // Sends the list request for currentPage with the arguments (the subclass's part).
    virtual void requestData(const fnd::Dictionary& arguments) = 0;
    // The cell of a row when there are rows; an empty cell unless overridden.
    virtual std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView& table, ui::IndexPath path);
    // The centred "暂无数据" cell shown for an empty list.
    std::shared_ptr<ui::TableViewCell> getNoDataCell(ui::TableView& table);

    // The rows while loading, else the rows or one for the empty-list cell.
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;

    void refreshTableViewDidTriggerRefresh(ui::RefreshTableView& table) override;
    void refreshTableViewDidTriggerLoadMore(ui::RefreshTableView& table) override;

    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    // No reply at all: the pull and the loading flag end, so that the next pull can start.
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;
    // A list reply as the request client parsed it (nothing: unusable), handled as requestFinished does.
    void takeListReply(const std::optional<fnd::Dictionary>& reply);
    // No reply at all, handled as requestFailed does.
    void listRequestFailed();

    // The reply handlers, by request name: "QmAriFlightQuery", "QmAriOrderQuery", "QmHotelSearchPub",
    // "QmHotelOrderList", "getDravikDetailNew", "FPDetail", "GetDravikDetailPoints", "QmMposTransJnlsQuery",
    // "GetMposTransJnls".
    void handleQmAriFlightQuery(const fnd::Dictionary& reply);
    void handleQmAriOrderQuery(const fnd::Dictionary& reply);
    void handleQmHotelSearchPub(const fnd::Dictionary& reply);
    void handleQmHotelOrderList(const fnd::Dictionary& reply);
    void handleGetDravikDetailNew(const fnd::Dictionary& reply);
    void handleQmNetflow(const fnd::Dictionary& reply);
    void handleGetDravikDetailPoints(const fnd::Dictionary& reply);
    void handleQmMposTransJnlsQuery(const fnd::Dictionary& reply);
    void handleGetMposTransJnls(const fnd::Dictionary& reply);
    // Runs the handler of the reply's request name; false (and the reply's "respDesc" shown, the pull left
    // running) for any other name.
    bool dispatchListReply(const fnd::Dictionary& reply);

    // "没有更多信息", then the end of the pull.
    void isLastPage();
    // Ends the pull: after a first page the last-refresh time becomes now.
    void loadingDidEnd();
    // The subclass's last-page test: with no page left, currentPage steps back, isLastPage follows 0.8 s
    // later and the answer is true (send nothing).
    bool isPastLastPage();
    // The steps before a list request, as one call: the business switch of the key when one is given (a
    // switched-off business sends nothing), the last-page test, then isLoading. True when the subclass
    // sends now, with its page number taken from currentPage.
    bool beginPageRequest(const std::optional<std::string>& tradeControlKey);

    const std::shared_ptr<ui::RefreshTableView>& tableView_() const { return table_; }
    void setTableView_(std::shared_ptr<ui::RefreshTableView> table) { table_ = std::move(table); }

    fnd::Dictionary otherInfoDic;
    fnd::Array listArray;
    bool isRefresh = true;
    bool isLoading = false;
    int currentPage = 0;
    int pageCount = 1;
    std::string startDateString;
    fnd::Dictionary argDic;

private:
    enum class Paging { PageAndTotal, TotalPage, IsLast };
    // One handler's outcome: on success the paging and the rows are applied (on a first page with `rest`,
    // otherInfoDic becomes that record without its row key); on failure the message shows. Then the table
    // reloads (unless `reload` is off) and the pull ends 0.8 s later.
    struct Page {
        bool success = false;
        std::string message;
        Paging paging = Paging::IsLast;
        const fnd::Value* pagingRecord = nullptr;  // the record with the paging keys; for IsLast, "isLast"
        const fnd::Value* rows = nullptr;
        bool setRows = false;
        const fnd::Value* rest = nullptr;
        const char* rowKey = nullptr;
        bool reload = true;
        bool clearRowsOnFailure = false;
    };
    void applyPage(const Page& page);
    void flightStyle(const fnd::Dictionary& reply, bool resultIsNumber, const fnd::Value& rows, bool keepRest);
    void isLastStyle(const fnd::Dictionary& reply, bool success, const std::string& message, bool setRows);
    void endPullLater();

    std::shared_ptr<ui::RefreshTableView> table_;
};
