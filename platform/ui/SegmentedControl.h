#pragma once
// A row of segments, one selected; a user's choice sends value-changed.
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace ui {

class SegmentedControl : public Control {
public:
    static constexpr int NoSegment = -1;
    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles) : titles_(std::move(titles)) {}
    const char* className() const override { return "SegmentedControl"; }

    size_t numberOfSegments() const { return titles_.size(); }
    void insertSegment(std::string title, size_t index);
    void removeAllSegments();
    void setTitle(std::string title, size_t segment);
    std::string titleForSegment(size_t segment) const;
    void setImage(ImagePtr image, size_t segment);
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegment(size_t segment) const;
    using Control::setEnabled;

    int selectedSegmentIndex() const { return selected_; }
    // Set by code: no value-changed.
    void setSelectedSegmentIndex(int index) { selected_ = index; }
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool m) { momentary_ = m; }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }

    // A user's tap on the segment: it becomes selected and value-changed is sent. False when the segment is
    // out of range or disabled.
    bool tapSegment(size_t segment);

    std::vector<std::string> texts() const override { return titles_; }
    void describe(std::vector<std::string>& parts) const override;

private:
    std::vector<std::string> titles_;
    std::vector<ImagePtr> images_;
    std::vector<bool> disabled_;
    int selected_ = NoSegment;
    bool momentary_ = false;
    std::optional<Color> tint_;
};

}  // namespace ui
