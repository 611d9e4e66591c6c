#pragma once
// A freehand drawing canvas: every finger stroke becomes a line through the touched points, drawn with the
// line width and colour set when the stroke began. The strokes can be cleared and rendered into an image of
// the canvas size; the rendering has no smoothing, so the same strokes always give the same pixels.
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class DrawingView : public View {
public:
    struct Stroke {
        std::vector<Point> points;
        double width = 1;
        Color color;
    };

    using View::View;
    const char* className() const override { return "DrawingView"; }

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width) { lineWidth_ = width; }
    const Color& lineColor() const { return lineColor_; }
    void setLineColor(Color color) { lineColor_ = std::move(color); }

    const std::vector<Stroke>& strokes() const { return strokes_; }
    // Removes every stroke.
    void clear();
    // At least one stroke is on the canvas.
    bool canUndo() const { return !strokes_.empty(); }
    // The strokes over a transparent background, the canvas's size in points at scale 1, with round ends and
    // joins; nullptr for an empty canvas size.
    ImagePtr image() const;

    void touchesBeganAt(Point p) override;
    void touchesMovedTo(Point p) override;
    void touchesEndedAt(Point p) override;
    void touchesCancelled() override { drawing_ = false; }
    void describe(std::vector<std::string>& parts) const override;

private:
    std::vector<Stroke> strokes_;
    double lineWidth_ = 1;
    Color lineColor_ = Color::black();
    bool drawing_ = false;
};

}  // namespace ui
