#pragma once
// The base of the feature screens: the common look, the loading overlay the request client shows on the
// screen's behalf, short messages, the reply parser, the help button, values of the bundle list
// "DataList", the hand-off of the current order to payment, a few date and money texts, and the two
// gift-card tables.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/road/Request.h"
#include "common/OstrelUIViewController.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/PyConn.h"
#include "protocol/RequestGate.h"

class VarnelViewController : public ui::ViewController,
                             public OstrelUIViewController,
                             public LoadingViewHost,
                             public net::HttpRequestDelegate,
                             public road::Screen {
public:
    static constexpr double kShortMessageSeconds = 2.0;

    VarnelViewController();
    explicit VarnelViewController(std::string layoutName);
    const char* className() const override { return "VarnelViewController"; }

    // Makes the help button's and the bar's actions reachable by name ("loadHelp:", "goBack").
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillDisappear(bool animated) override;
    // A touch on the screen's empty space ends the editing of its fields (the keyboard goes away, and each
    // field's end-of-editing rule runs), as on every form.
    void touchesBegan() override;

    // The screen's one loading overlay: made on first call with the text and kept (a second call returns
    // it unchanged, with its first text); the caller adds it to a view.
    std::shared_ptr<ui::View> getLoaddingView(const std::string& text) override;
    // Hides, removes and forgets the overlay; nothing without one.
    void removeLoadding() override;
    const std::shared_ptr<ui::ProgressHUD>& loaddingView() const { return loaddingView_; }

    using OstrelUIViewController::showInfo;
    // A text overlay over the screen for 2 s that lets touches through.
    void showInfo(const std::string& text);
    // The same with the text in the overlay's wrapping detail line.
    void showLongErrorMsg(const std::string& text);
    // A text overlay over the application window (GlobalInfo).
    static void showErrorMsg(const std::string& text);
    static void showErrorMsg(const std::string& text, double seconds);

    // The request client's reply dictionary, nothing for an unusable reply.
    std::optional<fnd::Dictionary> parseRequest(const net::HttpRequest& request);
    // The requests this screen has out, by kind: one of a kind at a time.
    RequestGate& requestGate() override { return requestGate_; }
    // The screen itself, the sender of its requests.
    std::shared_ptr<fnd::Object> requestSender() override { return shared_from_this(); }

    virtual void showLogin() {}
    virtual void goBack();
    // From 7.0 on the view no longer extends under the bars.
    void setFor7();

    // Pushes the instruction screen for the stored help key.
    void loadHelp(const std::shared_ptr<fnd::Object>& sender = nullptr);
    // Puts the help button for the key on the bar (the screen's navItem when it draws its own bar); a
    // missing key changes nothing.
    void initHelp(const std::optional<std::string>& key);
    const std::string& helpKey() const { return helpKey_; }
    void setHelpKey(std::string key) { helpKey_ = std::move(key); }

    // The key's value in the bundle list "DataList.plist", read anew at every call; nil when absent.
    static fnd::Value getDataList(std::string_view key);

    // Registers the current order and, once the server has taken it, pushes the order screen; a refusal is
    // shown in an alert "提示"; a switched-off business shows only the switch's reason. A selling screen
    // hands its order over with road::pay, which makes the order from its form and calls this.
    void goOrderView() override;

    // Date texts, always in the Gregorian calendar; nothing when the text does not match its pattern.
    // "yyyyMMdd" -> "yyyy-MM-dd".
    virtual std::optional<std::string> stringToDateToStringFormat1(std::string_view text);
    // date -> "yyyy-MM-dd".
    virtual std::string DateToString(fnd::Date date);
    // "HHmmss" -> "HH:mm:ss".
    virtual std::optional<std::string> stringToTimeToString(std::string_view text);
    // "yyyyMMdd" + "HHmmss" -> "yyyy-MM-dd HH:mm:ss".
    virtual std::optional<std::string> stringToDateToString(std::string_view date, std::string_view time);
    // "yyyy-MM-dd" -> "yyyyMMdd".
    virtual std::optional<std::string> stringToTimeToStringFormat2(std::string_view text);

    // A left padding of 10 points that is always shown and takes no touches.
    virtual void textFeildIndent(ui::TextField& field);
    // An amount in fen as yuan with the pattern "¥###,##0.00;": 123450 -> "¥1,234.50" (exactly, never by
    // way of a floating-point number).
    static std::string amountHandle(int64_t fen);

    // Gift-card name -> card type code, and gift-card name -> help key; built when the view loads.
    const fnd::Dictionary& shoppingCardType() const { return shoppingCardType_; }
    const fnd::Dictionary& shoppingCardHelpID() const { return shoppingCardHelpID_; }

    bool keyboardVisible = false;
    bool isLoad = false;
    bool needCustomNavBar = false;
    fnd::Dictionary responserData;

private:
    std::shared_ptr<ui::ProgressHUD> textOverlay(const std::string& label, const std::string& detail);

    std::shared_ptr<ui::ProgressHUD> loaddingView_;
    RequestGate requestGate_;
    std::string helpKey_;
    fnd::Dictionary shoppingCardType_;
    fnd::Dictionary shoppingCardHelpID_;
};
