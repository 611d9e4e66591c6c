#pragma once
// Small fixed pieces of presentation that screens all over the system call: colours from hexadecimal text,
// ready-made bar buttons and a bar title label, a one-colour image, the masked card number, the short form
// of an amount, a telephone call, and the user's picture.
#include <memory>
#include <optional>
#include <string>

#include "common/ZkBarButtonItem.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

class Utils {
public:
    // "RRGGBB" or "RRGGBBAA", optionally after "0X" (any case), white space around it ignored; nothing for any
    // other length.
    static std::optional<ui::Color> colorWithHexString(const std::string& text);
    // A back button titled with the name ("返回" without one; five characters or more: the first three and
    // "..."), on the stretchable back images.
    static std::shared_ptr<ZkBarButtonItem> backButtonWithName(const std::optional<std::string>& name,
                                                               const std::shared_ptr<fnd::Object>& target,
                                                               std::string action);
    static std::shared_ptr<ui::Label> titleLabelWithTitle(const std::string& title);
    static std::shared_ptr<ui::BarButtonItem> rightbuttonItemWithImage(const std::string& imageName,
                                                                       const std::optional<std::string>& highlightedImage,
                                                                       const std::shared_ptr<fnd::Object>& target,
                                                                       std::string action);
    static std::shared_ptr<ui::BarButtonItem> rightAddButtonItemWithTitle(const std::string& title,
                                                                          const std::shared_ptr<fnd::Object>& target,
                                                                          std::string action);
    static std::shared_ptr<ui::BarButtonItem> rightNextButtonItemWithTitle(const std::string& title,
                                                                           const std::shared_ptr<fnd::Object>& target,
                                                                           std::string action);
    static ui::ImagePtr createImageWithColor(const ui::Color& color);
    // More than 8 characters: the first 4, "****", the last 4; otherwise unchanged.
    static std::optional<std::string> newCardString(const std::optional<std::string>& cardNumber);
    // Dials the edition's hotline.
    static void callHotLine(const std::shared_ptr<ui::View>& parentView);
    // Opens "tel:" with the number.
    static void sendCall(const std::string& number, const std::shared_ptr<ui::View>& parentView);
    // "userImage.png" in Documents, else the bundle's "user_pic.png".
    static ui::ImagePtr getUserPic();
    // Trailing zeros of the fraction removed, then the point when nothing is left after it.
    static std::optional<std::string> handleMoneyString(const std::optional<std::string>& amount);

    // The title of a back button: whole up to 4 characters, else the first 3 and "...".
    static std::string shortBackTitle(const std::string& title);
    // The button of a back item (the back images, the title inset 15 and 8, text width + 25 by 29).
    static std::shared_ptr<ui::Button> backButton(const std::string& title);
};
