#pragma once
// The "load more" footer of a list that pages by itself: shown under the rows while more rows exist, it
// follows a drag past the end of the table and starts a page load when the drag ends at least 44 points past
// it; the list ends the load when its reply arrives. The train list and the train order history use it.
//
//   footer.willBeginDragging();                      // from scrollViewWillBeginDragging
//   footer.didScroll(table);                         // from scrollViewDidScroll
//   if (footer.didEndDragging(table, more)) load();  // from scrollViewDidEndDragging
//   footer.loadDidEnd(table);                        // on every reply
#include <memory>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class LoadMoreFooter {
public:
    static constexpr double kHeight = 44;
    static constexpr const char* kPullText = "上拉加载更多...";
    static constexpr const char* kReleaseText = "松开即可加载...";
    static constexpr const char* kLoadingText = "加载中...";

    explicit LoadMoreFooter(double width);

    // A drag that begins while no load is in flight is followed.
    void willBeginDragging();
    // While followed: the label says whether letting go now would load.
    void didScroll(ui::ScrollView& table);
    // The drag ended: true when a load starts (no load in flight, at least 44 points past the end and
    // `moreRows`): the bottom inset grows by the footer's height, the label and the spinner show the load.
    bool didEndDragging(ui::ScrollView& table, bool moreRows);
    // The load ended (any reply): the inset returns to zero, then the label and spinner rest.
    void loadDidEnd(ui::ScrollView& table);

    // Puts the footer under the table's rows, or takes it away.
    void show(ui::TableView& table, bool shown);

    bool isLoading() const { return loading_; }
    // How far the bottom of the visible area is past the end of the content.
    static double distancePastEnd(const ui::ScrollView& table);

    std::shared_ptr<ui::View> loadFooterView;
    std::shared_ptr<ui::Label> loadLabel;
    std::shared_ptr<ui::ActivityIndicatorView> loaderSpinner;

private:
    bool loading_ = false;
    bool dragging_ = false;
};
