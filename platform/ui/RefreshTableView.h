#pragma once
// A table with pull-down refresh and pull-up load-more: a drag past the top (or past the end of the
// content) by more than the trigger distance starts a refresh (a load-more) and tells the pull delegate;
// the owner ends each state when its data has arrived. The time of the last refresh is kept for show.
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

namespace ui {

class RefreshTableView;

class RefreshTableViewDelegate {
public:
    virtual ~RefreshTableViewDelegate() = default;
    virtual void refreshTableViewDidTriggerRefresh(RefreshTableView&) {}
    virtual void refreshTableViewDidTriggerLoadMore(RefreshTableView&) {}
};

class RefreshTableView : public TableView {
public:
    static constexpr double kTriggerDistance = 65;

    using TableView::TableView;
    const char* className() const override { return "RefreshTableView"; }

    std::shared_ptr<RefreshTableViewDelegate> pullDelegate() const { return pull_.lock(); }
    void setPullDelegate(std::weak_ptr<RefreshTableViewDelegate> d) { pull_ = std::move(d); }
    bool loadMoreEnabled = true;

    bool isRefreshing() const { return refreshing_; }
    bool isLoadingMore() const { return loadingMore_; }
    // The refreshing state shown by code (no event), as for a first load.
    void beginRefreshing();
    void endRefreshing();
    void endLoadingMore();
    std::optional<fnd::Date> lastRefreshDate() const { return lastRefresh_; }
    void setLastRefreshDate(std::optional<fnd::Date> d) { lastRefresh_ = d; }

    // The user's gestures (the driver's): a pull down past the trigger, a pull up past the end.
    void pullDownToRefresh();
    void pullUpToLoadMore();

    void describe(std::vector<std::string>& parts) const override;

protected:
    void didEndDragging(bool willDecelerate) override;

private:
    std::weak_ptr<RefreshTableViewDelegate> pull_;
    bool refreshing_ = false, loadingMore_ = false;
    std::optional<fnd::Date> lastRefresh_;
};

}  // namespace ui
