#pragma once
// A button with titles, title colours, images and background images per control state; the value for
// the current state falls back to the normal state's, as on the device.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType { Custom, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    Button() = default;
    explicit Button(Rect frame) : Control(frame) {}
    explicit Button(ButtonType type) : type_(type) {}
    static std::shared_ptr<Button> make(ButtonType type = ButtonType::Custom, Rect frame = {});
    const char* className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = ControlStateNormal);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(ImagePtr image, unsigned state = ControlStateNormal);
    ImagePtr imageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state = ControlStateNormal);
    ImagePtr backgroundImageForState(unsigned state) const;

    // The values for the current state.
    std::string currentTitle() const;
    std::optional<Color> currentTitleColor() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;

    // The title label: font, alignment, line rules (its text follows the current title).
    Label& titleLabel();
    const Label& titleLabel() const;

    EdgeInsets contentEdgeInsets, titleEdgeInsets, imageEdgeInsets;
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;

    virtual Rect contentRectForBounds(Rect bounds) const;
    virtual Rect imageRectForContentRect(Rect contentRect) const;
    virtual Rect titleRectForContentRect(Rect contentRect) const;

    Size sizeThatFits(Size size) const override;
    std::vector<std::string> texts() const override;
    bool showsText(const std::string& text) const override;
    void describe(std::vector<std::string>& parts) const override;

private:
    template <class T>
    static T lookup(const std::map<unsigned, T>& map, unsigned state);
    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, std::optional<Color>> colors_;
    std::map<unsigned, ImagePtr> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace ui
