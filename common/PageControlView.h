#pragma once
// The carousel's page marker: a row of 10-point dots (type 0) or a segmented bar (any other type); each mark
// is a button with its page as tag, the current one in selectColor. The marker's own tag is -1 so that a
// lookup of the marks by tag never finds it.
#include <memory>
#include <string>

#include "platform/ui/View.h"

class PageControlView : public ui::View {
public:
    const char* className() const override { return "PageControlView"; }

    void initAllElements(int pages, int pageControlViewType, const std::shared_ptr<fnd::Object>& target,
                         const std::string& action);
    void upDateDispalyWithCurrentPageIndex(int index);
    int numberOfPages() const { return numberOfPages_; }

    ui::Color selectColor = ui::Color::white();
    ui::Color unSelectColor = ui::Color::gray();

private:
    int numberOfPages_ = 0;
};
