#pragma once
// A button in a navigation bar or toolbar: a title, an image, a system item or a custom view, with a
// target and action.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Responder.h"

namespace ui {

class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply,
                                 Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause,
                                 Rewind, FastForward, Undo, Redo };

class BarButtonItem : public fnd::Object {
public:
    BarButtonItem() = default;
    BarButtonItem(std::string title, BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                  std::string action);
    BarButtonItem(ImagePtr image, BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                  std::string action);
    BarButtonItem(BarButtonSystemItem item, const std::shared_ptr<fnd::Object>& target, std::string action);
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const ImagePtr& image() const { return image_; }
    void setImage(ImagePtr i) { image_ = std::move(i); }
    const ImagePtr& landscapeImagePhone() const { return landscape_; }
    void setLandscapeImagePhone(ImagePtr i) { landscape_ = std::move(i); }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    const std::optional<Color>& tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
    EdgeInsets imageInsets;
    double width = 0;
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    int tag = 0;

    void setTarget(const std::shared_ptr<fnd::Object>& target) { pair_.target = target; pair_.nilTarget = !target; }
    void setAction(std::string action) { pair_.action = std::move(action); }
    const std::string& action() const { return pair_.action; }
    // A tap on the item (without a custom view): sends its action.
    void sendAction(Responder* from);

    // The text a bar shows: the title, or the system item's title.
    std::string displayTitle() const;

private:
    std::string title_;
    ImagePtr image_, landscape_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> system_;
    std::shared_ptr<View> customView_;
    std::optional<Color> tint_;
    bool enabled_ = true;
    TargetAction pair_;
};

// The view a bar shows for the item: its custom view, or a button with its title or image (an image-only
// button is labelled with the image's name) whose tap sends the item's action from the bar.
std::shared_ptr<View> barButtonItemView(const std::shared_ptr<BarButtonItem>& item, std::weak_ptr<View> bar);

}  // namespace ui
