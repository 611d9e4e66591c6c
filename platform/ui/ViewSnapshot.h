#pragma once
// A picture of a view as it stands: a bitmap of the view's bounds (one pixel a point) in its background
// colour (white where it has none), with the pictures of its visible image views placed where they show.
// The kit draws no text, so labels leave no mark.
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

// Nothing when the view has no size or is larger than a bitmap may be.
ImagePtr snapshotImage(const View& view);

}  // namespace ui
