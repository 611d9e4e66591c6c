#pragma once
// A panel of service help text shown under a list: the cached help text of a key, light on a stretched
// background picture, its height fitted to the text. A second form carries a title, an optional numbered
// registration hint with a registration button, and a customer-service button for view type 11.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

// Told of the second form's button presses (touch down), with the button (tag 101 or 102).
class registFXdelegte {
public:
    virtual ~registFXdelegte() = default;
    virtual void registButtonAction(ui::Button& button) = 0;
};

class SHHELPView : public ui::View {
public:
    static constexpr int kRegisterButtonTag = 101;
    static constexpr int kServiceButtonTag = 102;
    static constexpr int kServiceViewType = 11;

    // The help panel of the key: (x, y, w, text height + 20); without a text an empty transparent panel of
    // the frame. The panel always fits its height to the text.
    static std::shared_ptr<SHHELPView> initWithFrame(ui::Rect frame, const std::string& textKey, bool autoHeight);
    // The second form.
    static std::shared_ptr<SHHELPView> initWithFrame(ui::Rect frame, const std::string& tt, bool buuton, int index,
                                                     int type);

    using ui::View::View;
    const char* className() const override { return "SHHELPView"; }

    // Moves the panel to the point and adds it to the view; a scroll view's content grows by what the
    // panel is higher than the reference height, plus 20.
    void showIn(const std::shared_ptr<ui::View>& view, ui::Point pos, ui::Size origSize);

    std::shared_ptr<ui::Label> createLabel(ui::Rect frame, const std::string& text, const ui::Color& textColor,
                                           const ui::Font& font, bool shadow);
    // Frame, tag, the two background images and the press report on touch down; with a title also its
    // colour and font.
    void setImgeButton(ui::Rect frame, ui::Button& button, const std::string& normal, const std::string& highlighted,
                       int tag, const std::optional<std::string>& title, const ui::Color& titlecoler,
                       const ui::Font& font);

    std::string title;
    std::shared_ptr<ui::ScrollView> scroll;
    double helpy = 0;
    std::weak_ptr<registFXdelegte> delegte;
    int viewType = 0;

private:
    void addBackground();
};
