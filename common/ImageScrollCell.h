#pragma once
// The advert carousel as a table row: the paging strip over the whole cell, the page marker on its bottom
// edge, and with automatic advance a jump to the next page every cycle time. Unlike the carousel view it hands
// no tap delegate to the pictures, keeps the marker's own colours for the bar, centres the marker at x 160,
// and counts its automatic advances once for all cells (apart from the carousel views' count).
#include <string>

#include "common/PagedCarousel.h"
#include "platform/ui/TableViewCell.h"

class ImageScrollCell : public PagedCarousel<ui::TableViewCell> {
public:
    static constexpr double kMarkerCentreX = 160;

    explicit ImageScrollCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                             std::string reuseIdentifier = {});
    const char* className() const override { return "ImageScrollCell"; }
    static void registerClass();

    void setImageArray(const fnd::Array& entries) { showImages(entries); }

    // The page of the last automatic advance, shared by every cell.
    static int& sharedPageCounter();

protected:
    void init() override;
    int& advanceCounter() override { return sharedPageCounter(); }
    double markerCentreX() const override { return kMarkerCentreX; }
};
