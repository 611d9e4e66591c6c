#pragma once
// Conveniences every screen shares, whether it derives from the screen base class or straight from the
// kit: the back button, the white title, titled bar buttons, an empty-field test, a two-button alert and
// small styling setters. A screen mixes this class in beside ui::ViewController:
//
//   class LoginViewController : public ui::ViewController, public OstrelUIViewController { ... };
//
// The hooks showInfo, nextStep and gotoBackEx: are virtual and are also the named actions the bar buttons
// send: every controller answers them (a controller without the mixin pops on gotoBackEx: and does nothing
// on the other two).
#include <memory>
#include <optional>
#include <string>

#include "common/JXLabel.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

// A screen that draws its own navigation bar answers navItem with that bar's item; the titled bar buttons
// then go there instead of its navigationItem.
class NavItemOwner {
public:
    virtual ~NavItemOwner() = default;
    virtual std::shared_ptr<ui::NavigationItem> navItem() = 0;
};

class OstrelUIViewController {
public:
    virtual ~OstrelUIViewController() = default;

    // Makes every controller answer the three hook actions (once per process; the bar-button builders call it).
    static void registerClass();

    // Hooks, overridden by screens: the titled right button's action, the "下一步" button's, and the back
    // buttons' (which pops, animated).
    virtual void showInfo() {}
    virtual void nextStep() {}
    virtual void gotoBackEx(const std::shared_ptr<fnd::Object>& sender);

    // An alert with the screen as delegate (when it is one), the left text as cancel button (index 0) and the
    // right text as the other (index 1).
    std::shared_ptr<ui::AlertView> showMessage(const std::string& message, const std::string& title,
                                               const std::string& leftButtonText, const std::string& rightButtonText);
    std::shared_ptr<JXLabel> createLabel(ui::Rect frame, const std::string& text, std::optional<ui::Color> textColor,
                                         const ui::Font& font, bool shadow);
    void setLabel(ui::Label& label, ui::Rect frame, const std::string& text, std::optional<ui::Color> textColor,
                  const ui::Font& font, bool shadow);
    // The title as a white 20-point label centred in the bar; nothing without a title.
    void createTitle();
    // Sets the layout (when named) and the title, and builds the bar: a back button of the back title (or no
    // back button at all), and a right button as initRightBar does, on other images for other titles.
    OstrelUIViewController& initOstrelViewControllerEX(const std::string& title,
                                                       const std::optional<std::string>& backtitle,
                                                       const std::optional<std::string>& nibName,
                                                       const std::optional<std::string>& rightbar);
    void setScrollviewProperty(ui::ScrollView& scrollView, ui::Size size);
    void setTextInputProperty(ui::TextField& field, ui::BorderStyle borderStyle, const std::string& placeholder,
                              bool secureTextEntry, ui::KeyboardType keyboardType);
    // Frame, tag and the two named background images; with a title also the title, its colour and font.
    void setImgeButton(ui::Rect frame, ui::Button& button, const std::string& normal, const std::string& highlighted,
                       int tag, const std::optional<std::string>& title, const ui::Color& titlecoler,
                       const ui::Font& font);
    // The same with the two images as the button's foreground images.
    void setBackgroundImageButton(ui::Rect frame, ui::Button& button, const std::string& normal,
                                  const std::string& highlighted, int tag, const std::optional<std::string>& title,
                                  const ui::Color& titlecoler, const ui::Font& font);
    // "下一步" sends nextStep, any other title showInfo, on touch down; nothing for no title.
    void initRightBar(const std::optional<std::string>& title);
    // Sends leftBarButtonTapped (which the screen registers) on touch up inside.
    void initLeftBar(const std::optional<std::string>& title);
    // The image button that sends gotoBackEx:.
    void initBackTitle(const std::string& imageName);
    // A 20 × 17 button of "<name>.png" and "<name>_a.png" after an 8-point space.
    void initBackItemWithImageName(const std::string& imageName);
    // Empty text (blanks are not empty).
    static bool checkEmpty(const ui::TextField& field);
    // Ends the editing of the screen's fields, so that each field's own end-of-editing rule (a count's range,
    // an amount's rounding) has run and the form shows what it sends. Every action that sends a form with an
    // amount or a count calls it before it reads them.
    void endFormEditing();

protected:
    ui::ViewController& controller();
    std::shared_ptr<ui::ViewController> sharedController();

private:
    // The navItem of a screen that has one, else its navigationItem.
    std::shared_ptr<ui::NavigationItem> targetItem();
    // A titled button of the image's size placed 12 points from the bar's end.
    std::shared_ptr<ui::Button> titledBarButton(const std::string& title, const std::string& normal,
                                                const std::string& highlighted, bool right);
    void rightBar(const std::string& title, const std::string& otherNormal, const std::string& otherHighlighted,
                  ui::NavigationItem& item);
};
