/*
 * Makes the payment screens available by name by running each class's own registerClass in turn.
 * It keeps no state and returns nothing; what gets registered is decided inside each class, as
 * with the selectors and layout builders of PayDeviceViewController and PaymentViewController.
 */
#include "payment/PaymentClasses.h"

#include "payment/AccountPayViewController.h"
#include "payment/AccountPaymentViewController.h"
#include "payment/AddCardAndSetViewController.h"
#include "payment/CreditCardAuthViewController.h"
#include "payment/CreditCardAuthedListViewController.h"
#include "payment/HXNoCardViewController.h"
#include "payment/InstructionViewController.h"
#include "payment/JiSuShouKuanMainViewController.h"
#include "payment/LargeGatherViewController.h"
#include "payment/NoCardPayVC.h"
#include "payment/NotReadyViewController.h"
#include "payment/NumberPayViewController.h"
#include "payment/OrderReceiptViewController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/PayDeviceViewController.h"
#include "payment/PaymentViewController.h"
#include "payment/ReceiptViewController.h"
#include "payment/RequestOrderViewController.h"
#include "payment/SignatureViewController.h"
#include "payment/SuperTransViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/TradeRecordDetailViewController.h"
#include "payment/TradeRecordViewController.h"
#include "payment/TransViewController.h"
#include "payment/YiJianQiDongViewController.h"
#include "payment/UserSwipeCardController.h"

// A new screen needs both its include above and a call here, or its name is not defined by this
// pass. PhonePayeeViewController is not in the list: its fillOrder is pure virtual, so only
// subclasses can be created.
void registerPaymentClasses() {
    AccountPayViewController::registerClass();
    InstructionViewController::registerClass();
    NotReadyViewController::registerClass();
    RequestOrderViewController::registerClass();
    SignatureViewController::registerClass();
    PasswordInputViewController::registerClass();
    SwipeViewController::registerClass();
    TransViewController::registerClass();
    // This call and the one for PayDeviceViewController each run
    // VarnelViewController::registerClass first, so the base registration is repeated within one
    // pass and has to tolerate that.
    PaymentViewController::registerClass();
    AccountPaymentViewController::registerClass();
    ReceiptViewController::registerClass();
    NumberPayViewController::registerClass();
    SuperTransViewController::registerClass();
    LargeGatherViewController::registerClass();
    JiSuShouKuanMainViewController::registerClass();
    CreditCardAuthedListViewController::registerClass();
    CreditCardAuthViewController::registerClass();
    YiJianQiDongViewController::registerClass();
    AddCardAndSetViewController::registerClass();
    HXNoCardViewController::registerClass();
    NoCardPayVC::registerClass();
    // Must have run before the screen's layout is looked up, since its table outlet is filled by
    // the builder registered here.
    PayDeviceViewController::registerClass();
    OrderReceiptViewController::registerClass();
    TradeRecordViewController::registerClass();
    TradeRecordDetailViewController::registerClass();
    UserSwipeCardController::registerClass();
}
