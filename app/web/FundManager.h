#pragma once
// The jointly managed assets page: the page sends the application form ("subFqgg"), native code sends
// "CondominiumAssetsApply" and, once the server has assigned the assets batch and the person has confirmed
// its amount, "CondominiumAssets" for that batch at the amount it was applied for. One of the two requests
// is out at a time. The page may also pick a phone number from the contacts. Pages name the handlers
// without their ":".
//
// The batch's payment is the shared order's: nothing is applied for or paid while the order's gate refuses,
// and the paid batch is the order (its number the order's id) and the gate's charge while its payment is out,
// so that nothing else is paid meanwhile. A payment answered with nothing leaves the batch's outcome unknown: the person is told,
// the order keeps the batch and holds every new order, and the back end is asked for its state
// ("EnquiryOrder") before anything else is paid, until it says paid or unpaid.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/ZkPickContactsInfo.h"
#include "app/road/Charge.h"
#include "app/web/QmBaseWebViewController.h"

namespace road {
enum class OrderState;
}

class FundManager : public QmBaseWebViewController {
public:
    static const ScriptFunction kScriptFunctions[4];

    const char* className() const override { return "FundManager"; }
    static void registerClass();

    // The form's "amount" (yuan) in fen, exactly, as decimal text; nothing for an amount that cannot be
    // charged as it stands (no amount, a fraction of a fen, nothing, or beyond an order's amount).
    static std::optional<std::string> amountInFen(const fnd::Value& amount);
    // The number of parts of the auditors text split at ",".
    static std::string weight(const std::string& auditors);

    void viewDidLoad() override;
    void addMyselfJS() override;
    void goHome() override;
    void getMobileNoPRO() { pickAbClick(); }
    void getUserInfo() override;
    void subFqgg(const fnd::Value& form);
    // Asks the person to confirm the amount the batch was applied for, then pays it.
    void confirmPayment(const std::string& batch);
    // Pays the batch at the amount it was applied for, once, when the order's gate lets it; a batch this
    // screen did not apply for sends nothing.
    void pay(const std::string& batch);
    // Asks the back end for the state of the batch whose payment has no known outcome.
    void enquireBatchState();
    void pickAbClick();

    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    // The last form an application was sent for.
    const fnd::Dictionary& arguments() const { return arguments_; }

protected:
    void installHandlers(WebBridge& bridge) override;
    bool pageOmitsColons() const override { return true; }
    std::span<const ScriptFunction> scriptFunctions() const override { return kScriptFunctions; }

private:
    // The batch whose payment went out, as the shared order holds it.
    struct Charge {
        std::string batch;
        uint64_t serial = 0;  // the shared order's serial when the batch became the order
    };

    // Whether the order's gate lets fund work go now: nothing is said while this screen's own work is out;
    // a batch of this screen with no known outcome is asked about; any other refusal is shown.
    bool gateAllows();
    // What this page adds to the charge's course.
    road::Charge::Ends ends();
    // The batch's payment has ended one way or the other: the order lets go of it.
    void chargeEnded();
    // The shared order is this screen's batch and its outcome is unknown.
    bool ownsUnknownOutcome() const;

    fnd::Dictionary arguments_;
    std::map<std::string, int64_t> batches_;  // assets batch number -> the fen it was applied for, until paid
    std::optional<Charge> charge_;            // the batch paid last, until its outcome is known
    std::shared_ptr<void> hold_;              // the order's hold while the payment is out
    std::shared_ptr<ZkPickContactsInfo> picker_;
};
