/*
 * Builds one touchable page per entry, side by side, and fills each from the bundle or the
 * network. Pages take the frame size, insets and delegate as they are during setImageUrls, so
 * these must be set before the call.
 */
#include "common/ImageScrollView.h"

#include "common/ImageCategories.h"

ImageScrollView::ImageScrollView() {
    pagingEnabled = true;
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
}

void ImageScrollView::setImageUrls(const fnd::Array& entries) {
    // A copy, because removing a page changes the list of subviews being walked.
    const auto old = subviews();
    for (const auto& page : old) page->removeFromSuperview();
    const double width = frame().size.width, height = frame().size.height;
    const double pictureWidth = width - imageEdgeInsets.left - imageEdgeInsets.right;
    const double pictureHeight = height - imageEdgeInsets.top - imageEdgeInsets.bottom;
    setContentSize(ui::Size{width * double(entries.size()), height});
    // The last entry decides how the whole list is read.
    const bool texts = !entries.empty() && entries.back().isText();
    for (size_t i = 0; i < entries.size(); ++i) {
        // The top inset shortens the picture without moving it down.
        auto page = ui::makeView<ImageTouchView>(
            ui::Rect(imageEdgeInsets.left + double(i) * width, 0, pictureWidth, pictureHeight));
        page->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        // The tag is the index that the page reports when touched.
        page->setTag(int(i));
        page->delegate = delegate_;
        const std::string text = texts ? entries[i].stringValue() : entries[i]["IMAGE_URL"].stringValue();
        // "ads/spring" gives the bundle name "spring"; a text without a slash is used whole.
        const size_t slash = text.rfind('/');
        const auto placeholder = text.empty() ? nullptr : imageName(slash == std::string::npos ? text : text.substr(slash + 1));
        if (text.find("://") != std::string::npos) {
            setImageWithURLString(page, text, placeholder);
        } else {
            page->setImage(placeholder);
        }
        addSubview(page);
    }
}
