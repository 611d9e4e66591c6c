/*
 * Holds a row of segments whose number is the number of titles; images and disabled flags sit in
 * side lists that grow when first set. The per-segment setters ignore an index past the titles.
 * Only tapSegment sends value-changed.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/MainThread.h"

namespace ui {

void SegmentedControl::insertSegment(std::string title, size_t index) {
    index = std::min(index, titles_.size());
    titles_.insert(titles_.begin() + index, std::move(title));
    // Keeps the same segment selected: with 1 selected, inserting at 0 makes it 2, and inserting
    // at 2 leaves it. NoSegment is below every index and stays.
    if (selected_ >= int(index)) ++selected_;
}

void SegmentedControl::removeAllSegments() {
    titles_.clear();
    images_.clear();
    disabled_.clear();
    selected_ = NoSegment;
}

void SegmentedControl::setTitle(std::string title, size_t segment) {
    if (segment < titles_.size()) titles_[segment] = std::move(title);
}

std::string SegmentedControl::titleForSegment(size_t segment) const {
    return segment < titles_.size() ? titles_[segment] : std::string();
}

void SegmentedControl::setImage(ImagePtr image, size_t segment) {
    if (segment >= titles_.size()) return;
    if (images_.size() < titles_.size()) images_.resize(titles_.size());
    images_[segment] = std::move(image);
}

void SegmentedControl::setEnabled(bool enabled, size_t segment) {
    if (segment >= titles_.size()) return;
    if (disabled_.size() < titles_.size()) disabled_.resize(titles_.size());
    disabled_[segment] = !enabled;
}

bool SegmentedControl::isEnabledForSegment(size_t segment) const {
    // A segment beyond the end of disabled_ was never disabled, so it counts as enabled.
    return segment < titles_.size() && !(segment < disabled_.size() && disabled_[segment]);
}

bool SegmentedControl::tapSegment(size_t segment) {
    requireMainThread("SegmentedControl::tapSegment");
    if (!isEnabled() || !isEnabledForSegment(segment)) return false;
    selected_ = int(segment);
    // Sent before a momentary control clears its selection, so that receivers can read the tapped
    // index.
    sendActionsForControlEvents(ControlEventValueChanged);
    if (momentary_) selected_ = NoSegment;
    return true;
}

void SegmentedControl::describe(std::vector<std::string>& parts) const {
    if (selected_ >= 0) parts.push_back("selected=" + std::to_string(selected_));
    Control::describe(parts);
}

}  // namespace ui
