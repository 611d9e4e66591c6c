#pragma once
// The base of the server-paged lists: a pull-to-refresh table whose pull down reloads the first page and
// whose pull up asks for the next, the rows as the replies give them, and the paging state. A subclass sends
// its page request in requestData with sendPage, handing with it the reader of its replies, and builds its
// cells in customTableView; a subclass that sends another request handles its own reply.
//
// Paging: a refresh sets currentPage 0 and pageCount 1; a pull up adds one to currentPage. The replies set
// pageCount in one of three styles (PageReader::Paging), and requestData stops with "没有更多信息" once
// pageCount < currentPage (isPastLastPage); beginPageRequest runs the steps before a send.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Request.h"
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

    // Where a list's page replies hold their paging and their rows. A list hands its reader with each page
    // request (sendPage); the request's check decides whether the reply brought a page.
    struct PageReader {
        enum class Paging {
            PageAndTotal,  // the record's "TOTALPAGE" (under 1: a single page) and "PAGE", the page it holds
            TotalPage,     // the record's "totalPage", counted from 1 (under 1: a single page)
            IsLast,        // the record is the "isLast" value itself: "0" while more pages follow
        };
        Paging paging = Paging::IsLast;
        road::ReplyPath record;  // where the paging keys are
        road::ReplyPath rows;    // the page's rows: a list (absent counts as none)
        // On a first page otherInfoDic becomes the record without the rows, which it holds under the rows'
        // last key.
        bool keepRest = false;
        // A refused page reloads the table too.
        bool reloadOnRefusal = true;
    };

    // Sends a page of the list: after the request's business switch, the list's page steps (the last-page
    // test, the loading flag); the reply, read by the request's check, goes to readPage with the reader, and
    // no reply at all ends the pull (listRequestFailed). True when it was posted.
    bool sendPage(road::Request request, PageReader reader);
    // A page reply as its request's check read it. A page: the paging and the rows are applied (the rows
    // replace the list on a refresh and follow it otherwise), the table reloads and the pull ends 0.8 s later.
    // A refusal: the check's message shows, then the same end. An unreadable reply: its message, and the pull
    // ends; the reply of another request: its message, and the pull runs on.
    void readPage(const PageReader& reader, const road::Reply& reply);
    // No reply at all: the pull and the loading flag end, so that the next pull can start.
    void listRequestFailed();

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
    void endPullLater();

    std::shared_ptr<ui::RefreshTableView> table_;
};
