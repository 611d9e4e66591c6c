/*
 * Decides at the end of a drag, from the content offset, whether to start a refresh or a
 * load-more. The two states exclude each other here: while one is on, no drag starts either. The
 * simulated gestures only compute a drag distance and leave the decision to didEndDragging.
 */
#include "platform/ui/RefreshTableView.h"

#include <algorithm>

#include "platform/foundation/DateFormat.h"
#include "platform/ui/MainThread.h"

namespace ui {

void RefreshTableView::beginRefreshing() { refreshing_ = true; }

void RefreshTableView::endRefreshing() { refreshing_ = false; }

void RefreshTableView::endLoadingMore() { loadingMore_ = false; }

void RefreshTableView::didEndDragging(bool willDecelerate) {
    TableView::didEndDragging(willDecelerate);
    double y = contentOffset().y;
    // The largest resting offset: content 1000 high in a 400 high table gives 600, so load-more
    // needs an offset above 665. Content shorter than the table gives 0.
    double bottom = std::max(0.0, contentSize().height - bounds().size.height);
    auto self = sharedSelf<RefreshTableView>();
    if (y < -kTriggerDistance && !refreshing_ && !loadingMore_) {
        // Set before the delegate is told, so a delegate that ends the refresh within the call
        // leaves the state off.
        refreshing_ = true;
        if (auto d = pullDelegate()) d->refreshTableViewDidTriggerRefresh(*this);
    } else if (loadMoreEnabled && y > bottom + kTriggerDistance && !refreshing_ && !loadingMore_) {
        loadingMore_ = true;
        if (auto d = pullDelegate()) d->refreshTableViewDidTriggerLoadMore(*this);
    }
}

void RefreshTableView::pullDownToRefresh() {
    requireMainThread("RefreshTableView::pullDownToRefresh");
    // Aims at offset -80, 15 past the trigger, from wherever the table stands: at offset 100 the
    // distance is -180.
    drag(0, -contentOffset().y - kTriggerDistance - 15);
}

void RefreshTableView::pullUpToLoadMore() {
    requireMainThread("RefreshTableView::pullUpToLoadMore");
    double bottom = std::max(0.0, contentSize().height - bounds().size.height);
    // With a bottom of 600 and an offset of 500 the distance is 180, aiming at 680, which is past
    // the trigger at 665.
    drag(0, bottom - contentOffset().y + kTriggerDistance + 15);
}

void RefreshTableView::describe(std::vector<std::string>& parts) const {
    if (refreshing_) parts.push_back("refreshing");
    if (loadingMore_) parts.push_back("loading-more");
    if (lastRefresh_)
        parts.push_back("last-refresh=" + fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss", fnd::DeviceLocale::timeZone())
                                              .format(*lastRefresh_));
    TableView::describe(parts);
}

}  // namespace ui
