#include "payment/PaymentClasses.h"

#include "payment/AccountPayViewController.h"
#include "payment/InstructionViewController.h"
#include "payment/NotReadyViewController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/RequestOrderViewController.h"
#include "payment/SignatureViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/TransViewController.h"

void registerPaymentClasses() {
    AccountPayViewController::registerClass();
    InstructionViewController::registerClass();
    NotReadyViewController::registerClass();
    RequestOrderViewController::registerClass();
    SignatureViewController::registerClass();
    PasswordInputViewController::registerClass();
    SwipeViewController::registerClass();
    TransViewController::registerClass();
}
