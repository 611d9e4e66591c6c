#pragma once
// Drives the UI as a user would and reads what a user would see. Every action runs on the main thread,
// then lets the world run until it is idle (transitions, zero-delay calls, the replies of the requests it
// made, which take no virtual time); advance() lets virtual time pass. An action that a user could not perform (the view is hidden, disabled, covered by an overlay or
// an alert, or nothing reacts) returns false and leaves the reason and the screen in lastError().
//
//   ui::Driver d;
//   ASSERT_TRUE(d.tap("下一步")) << d.lastError();
//   ASSERT_TRUE(d.type("请输入金额", "12.5"));
//   EXPECT_EQ(d.title(), "确认订单");
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace ui {

class AlertView;
class ActionSheet;
class Control;
class ProgressHUD;
class TextField;
class ViewController;
class PickerView;
class Stepper;
class DatePicker;
class Window;

class Driver {
public:
    struct Row {
        IndexPath path;
        std::string text;    // the text label, or the first text shown in the cell
        std::string detail;  // the detail label
        std::string accessory;
        std::vector<std::string> texts;  // every text shown in the cell
        bool selected = false;
    };

    // --- running the world ---
    void settle();
    void advance(double seconds);
    // Lets time pass until `holds()` is true or the seconds have passed, whichever comes first: true when it
    // holds. It is asked on the main thread between loop turns (in a test world after every step a thread
    // takes; in the application at least every few milliseconds), and once before any time passes.
    [[nodiscard]] bool waitUntil(const std::function<bool()>& holds, double seconds);

    // --- finding (visible views of the visible windows, topmost window first, tree order) ---
    ViewPtr find(const std::string& text) const;
    std::vector<ViewPtr> findAll(const std::string& text) const;
    ViewPtr findByTag(int tag) const;
    ViewPtr findByLabel(const std::string& accessibilityLabel) const;
    // By registered class name or the kit's class name.
    std::vector<ViewPtr> findByClass(const std::string& className) const;
    template <class T>
    std::vector<std::shared_ptr<T>> findAllOf() const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& v : visibleViews())
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
        return out;
    }
    template <class T>
    std::shared_ptr<T> findOf() const {
        auto all = findAllOf<T>();
        return all.empty() ? nullptr : all.front();
    }
    // A text field or text view by placeholder, accessibility label or current text.
    ViewPtr findField(const std::string& name) const;

    // --- acting ---
    // The first visible view showing the text, else the first whose accessibility label it is, else a button
    // shown inside a visible text field (its left or right view) with that text or label.
    [[nodiscard]] bool tap(const std::string& text);
    [[nodiscard]] bool tap(const ViewPtr& view);
    // A tap on the top screen's own view where nothing else takes it, as a finger on empty space: the view's
    // one-tap recognisers fire and the screen hears the touch (ViewController::touchesBegan).
    [[nodiscard]] bool tapEmptySpace();
    // Two quick taps at the point (the view's own coordinates; its centre when none), taken by the nearest
    // two-tap recogniser under the finger; the one-tap recognisers on the way do not fire.
    [[nodiscard]] bool doubleTap(const ViewPtr& view, std::optional<Point> at = std::nullopt);
    // The first visible view showing the text, else the first whose accessibility label it is.
    [[nodiscard]] bool doubleTap(const std::string& text);
    // One step of the stepper up (its "+") or down (its "-"); tap("+") and tap("-") step the one stepper
    // that shows them. Fails at the limit.
    [[nodiscard]] bool tapStepper(const std::shared_ptr<Stepper>& stepper, bool up);
    // The visible stepper nearest the view showing the text (the first one in the smallest enclosing view,
    // as in a table row); with no text, the first visible stepper.
    std::shared_ptr<Stepper> stepperNear(const std::string& text) const;
    // A finger put down on the view and lifted outside it: touch-down only.
    [[nodiscard]] bool touchDown(const ViewPtr& view);
    [[nodiscard]] bool touchDown(const std::string& text);
    // A finger put down at the first point, moved through the others and lifted at the last (points in the
    // view's own coordinates), as a signature is drawn; the view must be visible, uncovered and take touches.
    [[nodiscard]] bool stroke(const ViewPtr& view, const std::vector<Point>& points);
    // Taps the field to edit it (unless it already is the first responder), then types the characters one
    // by one through the delegate; "\n" presses return. A search bar is typed into through its field.
    [[nodiscard]] bool type(const std::string& fieldName, const std::string& text);
    [[nodiscard]] bool type(const ViewPtr& field, const std::string& text);
    // Taps the field to edit it (unless it already is the first responder), then pastes the text over its
    // whole text: one change through the delegate, line breaks and all.
    [[nodiscard]] bool paste(const std::string& fieldName, const std::string& text);
    [[nodiscard]] bool paste(const ViewPtr& field, const std::string& text);
    // Deletes the field's whole text through the delegate (select all, delete).
    [[nodiscard]] bool clear(const std::string& fieldName);
    [[nodiscard]] bool clear(const ViewPtr& field);
    [[nodiscard]] bool pressReturn();
    // Resigns the first responder (the keyboard's done).
    void dismissKeyboard();
    [[nodiscard]] bool pick(const std::shared_ptr<PickerView>& picker, int row, int component = 0);
    // The row with that title in the first visible picker that has it.
    [[nodiscard]] bool pick(const std::string& title, int component = 0);
    [[nodiscard]] bool pickDate(const std::shared_ptr<DatePicker>& picker, fnd::Date date);
    [[nodiscard]] bool selectRow(const std::shared_ptr<TableView>& table, IndexPath path);
    // The first visible row showing the text.
    [[nodiscard]] bool selectRow(const std::string& text);
    [[nodiscard]] bool swipeToDelete(const std::shared_ptr<TableView>& table, IndexPath path);
    // The first visible row showing the text.
    [[nodiscard]] bool swipeToDelete(const std::string& text);
    // The view's swipe recogniser for the direction, else the paging scroll view under it turns one page
    // (with the delegate's drag and deceleration calls).
    [[nodiscard]] bool swipe(const ViewPtr& view, unsigned direction);
    [[nodiscard]] bool pullToRefresh(const std::shared_ptr<TableView>& table = nullptr);
    // A pull up past the end of the first visible paged list; without one, a drag that ends past the end of
    // the first visible plain table (lists that load more when a drag ends there).
    [[nodiscard]] bool pullToLoadMore(const std::shared_ptr<TableView>& table = nullptr);
    // A tap on the index entry (kTableViewIndexSearch for the search symbol) of the first visible table whose
    // index has it.
    [[nodiscard]] bool tapSectionIndex(const std::string& title);
    // The button of the topmost alert (or, without alerts, action sheet) that has the title.
    [[nodiscard]] bool pressAlertButton(const std::string& title);
    // The top screen's back: its left bar item when it has one, else the bar's back button.
    [[nodiscard]] bool goBack();

    // --- reading ---
    std::shared_ptr<ViewController> topScreen() const;
    // The top screen's navigation title (its title when it has no navigation item title).
    std::string title() const;
    std::vector<std::shared_ptr<AlertView>> alerts() const;
    std::vector<std::shared_ptr<ActionSheet>> actionSheets() const;
    // Overlays that are showing.
    std::vector<std::shared_ptr<ProgressHUD>> overlays() const;
    std::vector<Row> rows(const std::shared_ptr<TableView>& table = nullptr) const;
    std::optional<std::string> fieldText(const std::string& fieldName) const;
    std::optional<std::string> placeholder(const std::string& fieldName) const;
    // The view and its ancestors are shown, in a visible window.
    bool isVisible(const ViewPtr& view) const;
    bool isEnabled(const ViewPtr& view) const;
    bool isVisible(const std::string& text) const { return find(text) != nullptr; }
    // Whether the screen shows the text: a visible view showing it, or an alert or action sheet up with it as
    // its title, message, a line of its message or a button.
    bool shows(const std::string& text) const;
    // The texts of the alerts and action sheets up: their titles, messages and buttons, and each line of a message
    // of several lines.
    std::vector<std::string> dialogTexts() const;
    std::string screenText() const;
    const std::string& lastError() const { return error_; }

    // Every visible view, topmost window first.
    std::vector<ViewPtr> visibleViews() const;

private:
    bool fail(const std::string& reason);
    bool deliverTap(const ViewPtr& view);
    bool tapAfterChecks(const ViewPtr& view);
    // The text field or text view to edit (a search bar's own field), tapped to edit unless it already is the
    // first responder; nothing, with the failure kept, when it cannot edit.
    ViewPtr startEditing(const ViewPtr& given);
    void scrollIntoView(const ViewPtr& view);
    // True (with the reason kept) while an alert or action sheet is up.
    bool modalCovers();
    std::shared_ptr<TableView> firstTable() const;
    // The control shown as a visible text field's left or right view with the text or accessibility label.
    std::shared_ptr<Control> fieldSideControl(const std::string& text) const;
    std::string error_;
};

}  // namespace ui
