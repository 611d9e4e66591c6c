#pragma once
// The carousel's paging strip: one picture per entry, each a page wide. Entries are all texts (a URL or a
// bundle picture name) or all dictionaries whose "IMAGE_URL" is the text; the bundle picture named by the
// text's last path component stands in until the download arrives.
#include <memory>

#include "common/ImageTouchView.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"

class ImageScrollView : public ui::ScrollView {
public:
    ImageScrollView();
    const char* className() const override { return "ImageScrollView"; }

    // Rebuilds the pages; the list itself is not kept.
    void setImageUrls(const fnd::Array& entries);

    ui::EdgeInsets imageEdgeInsets;
    std::weak_ptr<ImageTouchViewDelegate> delegate_;
};
