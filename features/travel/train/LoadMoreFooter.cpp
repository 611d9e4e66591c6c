/*
 * Turns the drag events of a table into page loads, one at a time. A drag counts only if it began
 * while no load was in flight, and once didEndDragging has returned true the footer ignores
 * further drags until loadDidEnd. The fetching itself is the caller's job, so a load whose end is
 * never reported leaves the footer stuck in its loading state.
 */
#include "features/travel/train/LoadMoreFooter.h"

#include "platform/ui/Animation.h"

LoadMoreFooter::LoadMoreFooter(double width) {
    loadFooterView = ui::makeView<ui::View>(ui::Rect(0, 0, width, kHeight));
    loadLabel = ui::makeView<ui::Label>(ui::Rect(0, 0, width, kHeight));
    loadLabel->setTextAlignment(ui::TextAlignment::Center);
    loadLabel->setText(kPullText);
    loaderSpinner = ui::makeView<ui::ActivityIndicatorView>(ui::Rect(width / 2 - 70, 12, 20, 20));
    loadFooterView->addSubview(loadLabel);
    loadFooterView->addSubview(loaderSpinner);
}

double LoadMoreFooter::distancePastEnd(const ui::ScrollView& table) {
    // An offset of 500 in a table 400 high with 850 of content gives 50; the result is negative
    // while content is still hidden below.
    return table.contentOffset().y + table.bounds().size.height - table.contentSize().height;
}

void LoadMoreFooter::willBeginDragging() {
    if (!loading_) dragging_ = true;
}

void LoadMoreFooter::didScroll(ui::ScrollView& table) {
    if (!dragging_ || loading_) return;
    const double past = distancePastEnd(table);
    if (past <= 0) return;
    loadLabel->setText(past > kHeight ? kReleaseText : kPullText);
}

bool LoadMoreFooter::didEndDragging(ui::ScrollView& table, bool moreRows) {
    const bool followed = dragging_;
    // Cleared before the checks, so a refused drag is over too and the next one needs its own
    // willBeginDragging.
    dragging_ = false;
    if (!followed || loading_ || distancePastEnd(table) < kHeight || !moreRows) return false;
    loading_ = true;
    auto* scroll = &table;
    // The shared pointer keeps the table alive for as long as the animation block holds the raw
    // one.
    auto keep = table.shared_from_this();
    ui::Animation::animate(0.3, [scroll, keep] { scroll->contentInset.bottom = kHeight; });
    loadLabel->setText(kLoadingText);
    loaderSpinner->startAnimating();
    return true;
}

void LoadMoreFooter::loadDidEnd(ui::ScrollView& table) {
    loading_ = false;
    auto keep = table.shared_from_this();
    auto* scroll = &table;
    // Label and spinner are captured instead of the footer, so the completion can still run after
    // the footer is destroyed.
    auto label = loadLabel;
    auto spinner = loaderSpinner;
    ui::Animation::animate(
        0.3, [scroll, keep] { scroll->contentInset.bottom = 0; },
        [label, spinner](bool) {
            label->setText(kPullText);
            spinner->stopAnimating();
        });
}

void LoadMoreFooter::show(ui::TableView& table, bool shown) {
    if (shown) {
        if (table.tableFooterView() != loadFooterView) table.setTableFooterView(loadFooterView);
    } else if (table.tableFooterView() == loadFooterView) {
        // Removes the footer only when it is this one; a different footer view on the table stays.
        table.setTableFooterView(nullptr);
    }
}
