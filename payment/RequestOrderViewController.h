#pragma once
// The order payment screen: every registered order is paid here. It shows the order, lets the user pick
// one of the offered pay ways and starts it: the card road (reader, PIN, signature, "UserSignatureUpload",
// "DravikCardPay", the outcome back to the reader, the receipt), the account balance ("DravikAcctPay"),
// Alipay, or one of the two card-not-present ways. Every outcome ends in paySucceed, and once the user has
// read the result the screen returns to the screen that created the order and clears the order; an approved
// card payment the cardholder signed for, with no such screen, ends on its sales receipt instead.
//
// The screen holds the order it was opened for while it is up (no other order replaces it then) and acts
// only for that order: a reply that comes once another order is current is logged and dropped. It knows no
// business: each order carries its business's own payment fields, what follows an approval and who hears
// the outcome. While a payment, a signature upload or an enquiry is out, "下一步", the pay-way picker and
// the back arrow do nothing, so one order is never sent twice; "下一步" does nothing either while a card read is
// being started or is out, so a double tap reads once. Each request's reply comes back to the code of
// the request it answers, whatever name it carries. A payment left without its verdict (no reply, an
// unreadable one, one under another name, one without a "respCode") has an unknown outcome: the screen asks
// the back end for the order's state ("EnquiryOrder") and lets the person pay again only once the order is
// known unpaid. Every way takes its charge from the order's one gate (road::OrderGate): none starts while
// another charge of the order is out (from this screen or one opened from it) or while a payment's outcome is
// unknown. The card read is one CardRead: a reader that has handed
// over card data hears the outcome exactly once, the back end's, or a failure when the road ends without one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/Request.h"
#include "common/CustomPickerView.h"
#include "common/PickerShadowView.h"
#include "payment/CardRead.h"
#include "payment/SignatureViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "reader/manager/POSTypes.h"

class ModelQmOrder;

class RequestOrderViewController : public VarnelViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public CustomPickerViewDelegate,
                                   public signatureViewDelegate {
public:
    // Pay-way codes.
    static constexpr const char* kPayByCard = "0000000";
    static constexpr const char* kPayByAccount = "0000001";
    static constexpr const char* kPayByAlipay = "0000003";
    static constexpr const char* kPayByNoCardPage = "0000005";
    static constexpr const char* kPayByNoCardForm = "0000006";
    // Row indexes of the balance and the chosen way.
    static constexpr size_t kBalanceRow = 2;
    static constexpr size_t kPayWayRow = 5;

    RequestOrderViewController() : VarnelViewController("RequestOrderViewController") {}
    const char* className() const override { return "RequestOrderViewController"; }

    // The class with its actions, and its layout.
    static void registerClass();

    // The fields of "DravikCardPay" for the order, before encryption: the card data and PIN as the reader
    // gave them, then the business's own fields that the order carries.
    static fnd::Dictionary dravikCardPayParams(const ModelQmOrder& order, const std::string& cardInfo,
                                               const std::string& cardPassword, const std::string& posType);
    // The fields of "DravikAcctPay" for the order, the password as typed and the code, then the business's
    // own fields that the order carries.
    static fnd::Dictionary dravikAcctPayParams(const ModelQmOrder& order, const std::string& password,
                                               const std::string& mobileMac);
    // "signPicAscii" and "picSign" of a PNG: its bytes and their MD5, both in upper-case hexadecimal.
    static std::pair<std::string, std::string> signatureFields(fnd::ByteView png);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // Leaving the screen cancels the card read it started; reports of that read are dropped from then on.
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;

    void leftAction();
    // The person drops the screen's open unpaid order for a new one (`really`; else only whether it may): whoever
    // waits for the order hears it unpaid and the screen closes, with what it pushed. False while a request of it
    // is out, its outcome is unknown or its end is being told.
    bool orderOpen();
    bool closeOrder();
    // The order's payment ended here (its verdict told) and nothing of it is going on: a new order may take its place.
    bool orderEnded();
    void rightAction();
    void nextStep() override;
    void showPickerView();
    // The request client refused to write a request of the screen: the person is told (as on every screen), and
    // the card road ends its read with the same word.
    void requestRefused(const std::string& message) override;

    // The hand-offs of the ways that run on other screens.
    void showAccountPayView();
    void showAlipayPayView();
    void showNoCardPayView();
    void showHXNoCardCode();

    // The card road.
    void showSwipeView();
    // The read has the card and PIN: on to the signature and the charge, unless the person is being asked whether
    // to drop the order (the read is then held until the question has gone).
    void cardReady();
    // The question has gone with the order kept: a read held for it goes on.
    void readKept();
    void showSignatureView();
    void signatureViewDidGetImage(const ui::ImagePtr& image) override;
    void signatureViewDidCancel() override;
    void uploadSignImage();
    void startPayAction();

    // The end of every way: the card reader that read the card hears the outcome, then the result alert,
    // the order's outcome callback, and on a successful card payment the receipt print.
    void paySucceed(bool success, const std::string& msg);
    // A payment of this screen's order (by whatever way) was left without an answer and the order's state is
    // not known yet.
    bool outcomeUnknown() const;
    const CardRead& cardRead() const { return cardRead_; }

    // --- table ---
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView&, int section) override;

    // --- pay-way picker ---
    fnd::Array customPickerSourceArray(CustomPickerView& picker) override;
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;
    std::string customPickerViewTitle(CustomPickerView&) override { return "支付方式"; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int) override { return payTypeCode; }

    // The six rows, each {"title", "content"}.
    fnd::Array listArray;
    std::shared_ptr<PickerShadowView> pickerShadowView;
    std::string payTypeCode;
    ui::ImagePtr sigImage;
    std::string printInfo;
    std::shared_ptr<ui::TableView> tableView_;

private:
    // A reply of the request, as its check read it.
    using OnVerdict = void (RequestOrderViewController::*)(const road::Reply& reply);

    // The replies, each reached only from the request it answers, readable and of that request.
    void handleDravikCardPay(const road::Reply& reply);
    void handleUserSignatureUpload(const road::Reply& reply);
    void handleDravikAcctPay(const road::Reply& reply);
    void handleNoCardPay(const road::Reply& reply);
    void handleNoCardNC0002(const road::Reply& reply);
    void handleHXNoCardNC0002(const road::Reply& reply);
    // What this screen adds to a charge's course (and to the question about its order).
    road::Charge::Ends ends(bool cardRoad);

    // Sends a request that charges the order; its verdict goes to `onVerdict`, anything else (no reply, an
    // unreadable one, one under another name or without a code) leaves the outcome unknown. False when
    // the request client refused it or one of its kind is out.
    bool sendCharge(const std::string& application, const std::string& answeredAs, fnd::Dictionary fields,
                    OnVerdict onVerdict);
    // Sends one of the card-not-present steps, its reply read by the check; an unreadable reply or one of
    // another request is shown.
    bool sendStep(const std::string& application, road::ReplyCheck check, fnd::Dictionary fields, OnVerdict onReply);
    // Every reply and failure of this screen's requests passes here first: true when it is for the order
    // the screen is paying. One for another order is dropped; where it belonged to the card road, the
    // reader, which may be reading for the current order by now, hears nothing of it.
    bool forOwnOrder(bool cardRoad);
    // The result alert was dismissed: back to the screen that made the order, and the order is cleared.
    void verdictRead(bool success);
    void setContent(size_t row, std::string content);
    // What follows every approval: the order's own step, which may take the end over (true then; a card
    // reader still hears the approval).
    bool afterApproval(const fnd::Dictionary& reply, bool cardRoad);
    // The end step; the reader hears the outcome unless it already heard one.
    // The outcome's alert; `read` runs once the person has read it.
    void endStep(bool success, const std::string& msg, bool tellReader, std::function<void()> read = {});
    // Opens the sales receipt after an approved, signed card payment; false when the payment has none.
    bool showReceipt();
    // A signature upload came to nothing (no reply, an unreadable one): the overlay goes, the reader hears
    // it, and the person is told and may ask again.
    void paymentCameToNothing(const std::string& msg);
    // A card road request went nowhere: a refusal the person has been told of ends the read with its word, else
    // it came to nothing.
    void cardRequestNotSent();
    // Asks the back end for the order's state.
    void enquireOrderState();
    void hidePayingOverlay();
    void push(const std::shared_ptr<ui::ViewController>& screen);
    // A payment, a signature upload, an enquiry or a card-not-present step is out: the screen's requests
    // go one of a kind at a time through its gate, and the screen is busy until they end.
    bool busy();
    // The order this screen was opened for is still the current one.
    bool ownsCurrentOrder() const;
    // Every way of paying passes the order's gate: no charge while another charge of it is out, nor while a
    // payment of the user has no known outcome (the back end is then asked first). False, the person told
    // (or to be told once the back end has answered), when none may go now.
    bool chargeMayGo();

    std::shared_ptr<ui::ProgressHUD> payingOverlay_;
    uint64_t serial_ = 0;          // the order the screen was opened for
    std::shared_ptr<void> hold_;   // holds that order while the screen is up
    bool ended_ = false;           // the order's end (paid, or refused) is told: it is no longer open
    CardRead cardRead_;            // the card road's read, its card data and the outcome its reader hears
    bool readHeld_ = false;        // its card data wait for the answer whether to drop the order
    bool readWentNowhere_ = false; // its start found no reader (the chooser came up in its place)
    std::optional<std::string> refused_;  // what the person was told of the last request the client refused
};
