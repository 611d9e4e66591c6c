#pragma once
// A picture of the carousel that reports the finger going down on it, with its index (its tag).
#include <memory>

#include "platform/ui/ImageView.h"

class ImageTouchView;

class ImageTouchViewDelegate {
public:
    virtual ~ImageTouchViewDelegate() = default;
    virtual void imageTouchView(ImageTouchView& view, int clickImageIndex) = 0;
};

class ImageTouchView : public ui::ImageView {
public:
    ImageTouchView() { setUserInteractionEnabled(true); }
    const char* className() const override { return "ImageTouchView"; }
    void touchesBegan() override;

    std::weak_ptr<ImageTouchViewDelegate> delegate;
};
