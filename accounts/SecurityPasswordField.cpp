/*
 * A password text field that replaces the system keyboard with its own keypad of digits, letters
 * and signs. drawRect installs the keypad as the input view, and buildKeypad lays out three pads
 * over one another with a row of tabs below. Keys report to keyClicked, which tells them apart by
 * tag and changes the text through setEditedText, so that listeners hear of each edit; tabs report
 * to changeSegment, which shows one pad and hides the others. The tags and key titles are
 * therefore working data, not decoration.
 */
#include "accounts/SecurityPasswordField.h"

#include <cctype>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ImageView.h"
#include "protocol/ArrayShuffling.h"

namespace {

const ui::Color kKeyTitle = ui::Color::rgb(76, 76, 76);
const ui::Color kKeyTitlePressed = ui::Color::rgb(173, 173, 173);

std::vector<std::string> split(const std::string& list) { return fnd::text::split(list, ","); }

std::string caseOf(const std::string& title, bool upper) {
    std::string out = title;
    for (char& c : out) {
        // std::toupper and std::tolower are undefined for negative values other than EOF, which a
        // plain char may hold.
        const auto u = static_cast<unsigned char>(c);
        c = char(upper ? std::toupper(u) : std::tolower(u));
    }
    return out;
}

}  // namespace

// No shared_ptr owns the object during construction, so the handlers take a plain this. The names
// are the ones the keys and tabs pass to addTarget.
SecurityPasswordField::SecurityPasswordField() {
    setActionHandler("keyClicked:", [this](const std::shared_ptr<fnd::Object>& sender) {
        if (auto key = std::dynamic_pointer_cast<ui::Button>(sender)) keyClicked(*key);
    });
    setActionHandler("changeSegment:", [this](const std::shared_ptr<fnd::Object>& sender) {
        if (auto tab = std::dynamic_pointer_cast<ui::Button>(sender)) changeSegment(*tab);
    });
}

// Matches the addObserver call in becomeFirstResponder, which registers under the same pointer.
SecurityPasswordField::~SecurityPasswordField() { fnd::NotificationCenter::defaultCenter().removeObserver(this); }

// A redraw outside editing builds a new keypad with newly shuffled digits. Building at drawing
// time rather than in the constructor also matters because the keys need sharedSelf() as their
// target.
void SecurityPasswordField::drawRect(ui::Rect rect) {
    // Every text change redraws the field: the keypad in use stays, so that key taps never reorder it.
    if (!(isEditing() && inputView())) setInputView(buildKeypad());
    ui::TextField::drawRect(rect);
}

bool SecurityPasswordField::becomeFirstResponder() {
    ui::TextField::becomeFirstResponder();
    // The field can gain focus many times, but one observer is enough; without the flag each focus
    // would add another. The observer is limited to this field's own notification and holds the
    // field weakly.
    if (!subscribed_) {
        subscribed_ = true;
        fnd::NotificationCenter::defaultCenter().addObserver(
            this, ui::kTextFieldTextDidEndEditingNotification, this, [weak = weakSelf<SecurityPasswordField>()](const fnd::Notification&) {
                if (auto self = weak.lock()) self->resignFirstResponder();
            });
    }
    return true;
}

// The title does double duty: it is what keyClicked appends to the text, and "清除" turns the key
// into the clear key. If the image is not found the key is still added, just without a background.
std::shared_ptr<ui::Button> SecurityPasswordField::characterKey(ui::View& pad, const std::string& title, ui::Rect frame,
                                                                bool letter) {
    auto key = ui::Button::make(ui::ButtonType::Custom, frame);
    if (auto image = ui::Image::named("kb_unit_bg.png")) {
        key->setBackgroundImage(letter ? image->stretchable(1, 20) : image->stretchable(14, 20));
    }
    key->titleLabel().setFont(ui::Font::system(16));
    key->setTitle(title);
    key->setTitleColor(kKeyTitle);
    key->setTitleColor(kKeyTitlePressed, ui::ControlStateHighlighted);
    key->setTag(title == "清除" ? kClearKey : kCharacterKey);
    key->addTarget(sharedSelf(), "keyClicked:", ui::ControlEventTouchUpInside);
    pad.addSubview(key);
    return key;
}

// Rows of at most four 66 x 41 keys, then "清除" two keys wide after the last one.
void SecurityPasswordField::addGridPad(ui::View& pad, const std::vector<std::string>& keys) {
    // Key 9 of ten is in column 1, row 2, at x 86 and y 114. The clear key continues from that
    // frame at x 162, 142 wide, and ends at 304 inside the 320-point pad. A full last row, as with
    // eight keys, would push it to x 314, so the last row needs two free columns.
    constexpr double kWidth = 66, kHeight = 41, kGap = 10;
    ui::Rect frame(10, 12, kWidth, kHeight);
    // Keys beyond the tenth are dropped without notice.
    for (size_t i = 0; i < keys.size() && i < 10; ++i) {
        frame.origin.x = 10 + double(i % 4) * (kWidth + kGap);
        frame.origin.y = 12 + double(i / 4) * (kHeight + kGap);
        characterKey(pad, keys[i], frame, false);
    }
    frame.origin.x += kWidth + kGap;
    frame.size.width = kWidth * 2 + kGap;
    characterKey(pad, "清除", frame, false);
}

void SecurityPasswordField::buildLetterPad(ui::View& pad) {
    // The top row starts at 6 and its tenth key at 6 + 9 * 31 = 285, ending at 312. In the third
    // row the seven letters run from 52, which puts the clear key at 269 and its end at 313.5, so
    // there is little width to spare.
    constexpr double kWidth = 27, kHeight = 39, kStep = 27 + 4, kRowStep = 39 + 10;
    const struct {
        double x;
        const char* keys;
    } rows[] = {{6, "q,w,e,r,t,y,u,i,o,p"}, {20, "a,s,d,f,g,h,j,k,l"}};
    double y = 12;
    for (const auto& row : rows) {
        double x = row.x;
        for (const std::string& title : split(row.keys)) {
            characterKey(pad, title, ui::Rect(x, y, kWidth, kHeight), true);
            x += kStep;
        }
        y += kRowStep;
    }
    auto shift = ui::Button::make(ui::ButtonType::Custom, ui::Rect(6, y, 42, kHeight));
    shift->setImage(ui::Image::named("shift.png"));
    shift->setImage(ui::Image::named("shift_on.png"), ui::ControlStateSelected);
    // Its own tag keeps the shift key out of the relabelling in keyClicked, which touches
    // character keys only.
    shift->setTag(kShiftKey);
    shift->setAccessibilityLabel("shift");
    shift->addTarget(sharedSelf(), "keyClicked:", ui::ControlEventTouchUpInside);
    pad.addSubview(shift);
    double x = 6 + 42 + 4;
    for (const std::string& title : split("z,x,c,v,b,n,m")) {
        characterKey(pad, title, ui::Rect(x, y, kWidth, kHeight), true);
        x += kStep;
    }
    characterKey(pad, "清除", ui::Rect(x, y, kWidth * 1.5 + 4, kHeight), true);
}

// Each call makes new views and replaces the section and pad members, so the other methods act on
// the newest keypad. A new one starts on the digits with lower-case letters and shift off.
std::shared_ptr<ui::View> SecurityPasswordField::buildKeypad() {
    auto keypad = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 216));
    ui::Color background = ui::Color::clear();
    background.patternImage = "kb_bg.png";
    keypad->setBackgroundColor(background);
    btnSection = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 170));
    returnSection = ui::makeView<ui::View>(ui::Rect(250, 170, 70, 46));
    segSection = ui::makeView<ui::View>(ui::Rect(0, 170, 250, 41));
    keypad->addSubview(btnSection);
    keypad->addSubview(returnSection);
    keypad->addSubview(segSection);

    auto ok = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 64, 41));
    ok->setTitle(std::string("确定"));
    ok->titleLabel().setFont(ui::Font::system(14));
    ok->setTitleColor(ui::Color::white());
    ok->setTitleColor(ui::Color::black(), ui::ControlStateHighlighted);
    ok->setBackgroundImage(ui::Image::named("enter_07.png"));
    ok->setBackgroundImage(ui::Image::named("enter_feedback_07"), ui::ControlStateHighlighted);
    ok->setTag(kReturnKey);
    ok->addTarget(sharedSelf(), "keyClicked:", ui::ControlEventTouchUpInside);
    returnSection->addSubview(ok);

    numbersPad = ui::makeView<ui::View>(btnSection->bounds());
    // changeSegment finds a pad by the tab's tag less 100, so the pad tags 101, 102 and 103 must
    // keep that distance from their tabs.
    numbersPad->setTag(101);
    fnd::Array digits;
    for (const std::string& digit : split("1,2,3,4,5,6,7,8,9,0")) digits.emplace_back(digit);
    std::vector<std::string> shuffled;
    // Only the digits are shuffled; letters and signs keep fixed places. The order lasts as long
    // as this keypad does.
    for (const fnd::Value& digit : ArrayShuffling::shuffledArray(digits)) shuffled.push_back(digit.stringValue());
    addGridPad(*numbersPad, shuffled);

    signsPad = ui::makeView<ui::View>(btnSection->bounds());
    signsPad->setTag(103);
    signsPad->setHidden(true);
    // The list is split at commas, so a comma cannot be a key here, and its ten signs already fill
    // the grid's limit.
    addGridPad(*signsPad, split("!,@,#,%,^,&,*,(,),?"));

    charactersPad = ui::makeView<ui::View>(btnSection->bounds());
    charactersPad->setTag(102);
    charactersPad->setHidden(true);
    buildLetterPad(*charactersPad);
    for (const auto& pad : {numbersPad, charactersPad, signsPad}) btnSection->addSubview(pad);

    auto strip = ui::makeView<ui::ImageView>(ui::Rect(10, 0, 225, 41));
    strip->setImage(ui::Image::named("kb_mode_bg.png"));
    segSection->addSubview(strip);
    const struct {
        int tag;
        double x;
        const char* title;
        const char* selected;
    } tabs[] = {{kNumbersTab, 10, "数字", "segBtnBegin.png"},
                {kCharactersTab, 85, "字母", "segBtnMid.png"},
                {kSignsTab, 160, "符号", "segBtnEnd.png"}};
    // The separators stand where the 75-point tabs meet: 10 + 75 = 85 and 85 + 75 = 160.
    for (const auto& [tag, x] : {std::pair{kFirstSeparator, 85.0}, std::pair{kSecondSeparator, 160.0}}) {
        auto separator = ui::makeView<ui::ImageView>(ui::Rect(x, 0, 1, 41));
        separator->setImage(ui::Image::named("kb_mode_sep.png"));
        separator->setTag(tag);
        segSection->addSubview(separator);
    }
    for (const auto& tab : tabs) {
        auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(tab.x, 0, 75, 41));
        button->setTitle(std::string(tab.title));
        button->titleLabel().setFont(ui::Font::system(14));
        button->setTitleColor(kKeyTitle);
        button->setTitleColor(kKeyTitlePressed, ui::ControlStateHighlighted);
        button->setBackgroundImage(ui::Image::named(tab.selected), ui::ControlStateSelected);
        button->setTag(tab.tag);
        button->addTarget(sharedSelf(), "changeSegment:", ui::ControlEventTouchUpInside);
        segSection->addSubview(button);
    }
    auto marker = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 0, 75, 41));
    marker->setBackgroundImage(ui::Image::named("change.png"));
    marker->setTitle(std::string("数字"));
    marker->setTitleColor(kKeyTitlePressed);
    marker->setTag(kMarker);
    // The marker is added last and lies over the current tab, so it must let touches pass to the
    // tabs beneath.
    marker->setUserInteractionEnabled(false);
    segSection->addSubview(marker);
    return keypad;
}

// The text is set before the event goes out, because a listener such as the strength check reads
// it from the field.
void SecurityPasswordField::setEditedText(std::string text) {
    setText(std::move(text));
    sendActionsForControlEvents(ui::ControlEventEditingChanged);
}

void SecurityPasswordField::keyClicked(ui::Button& key) {
    switch (key.tag()) {
        case kClearKey: {
            const std::string current = text();
            // Removes the last UTF-16 unit: "abc" has length 3 and becomes "ab". The test for
            // empty text keeps the length from going below zero.
            if (!current.empty()) setEditedText(fnd::text::substringTo(current, fnd::text::utf16Length(current) - 1));
            break;
        }
        case kReturnKey:
            resignFirstResponder();
            break;
        case kShiftKey: {
            // Shift stays on until it is tapped again. Changing the titles is what changes the
            // typed case, since the default branch appends the title shown on the key.
            key.setSelected(!key.isSelected());
            if (!charactersPad) break;
            for (const auto& view : charactersPad->subviews()) {
                auto letter = std::dynamic_pointer_cast<ui::Button>(view);
                if (letter && letter->tag() == kCharacterKey) letter->setTitle(caseOf(letter->currentTitle(), key.isSelected()));
            }
            break;
        }
        default:
            setEditedText(text() + key.currentTitle());
            break;
    }
}

void SecurityPasswordField::changeSegment(ui::Button& tab) {
    // Both sections are null until the first keypad is built; buildKeypad creates the pads in the
    // same call, so they need no test of their own.
    if (!segSection || !btnSection) return;
    for (int tag : {kNumbersTab, kCharactersTab, kSignsTab}) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(segSection->viewWithTag(tag))) button->setSelected(false);
    }
    // Has to follow the loop, which clears the selection of all three tabs, this one included.
    tab.setSelected(true);
    for (const auto& pad : {numbersPad, charactersPad, signsPad}) pad->setHidden(true);
    if (auto pad = btnSection->viewWithTag(tab.tag() - 100)) pad->setHidden(false);
    // The first separator shows only with the digits tab and the second only with the signs tab,
    // so the letters tab hides both.
    if (auto first = segSection->viewWithTag(kFirstSeparator)) first->setHidden(tab.tag() != kNumbersTab);
    if (auto second = segSection->viewWithTag(kSecondSeparator)) second->setHidden(tab.tag() != kSignsTab);
    if (auto marker = std::dynamic_pointer_cast<ui::Button>(segSection->viewWithTag(kMarker))) {
        ui::Rect frame = marker->frame();
        frame.origin.x = tab.frame().origin.x;
        marker->setFrame(frame);
        marker->setTitle(tab.currentTitle());
    }
}
