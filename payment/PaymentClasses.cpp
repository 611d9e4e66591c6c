#include "payment/PaymentClasses.h"

#include "payment/InstructionViewController.h"
#include "payment/NotReadyViewController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/RequestOrderViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/TransViewController.h"

void registerPaymentClasses() {
    InstructionViewController::registerClass();
    NotReadyViewController::registerClass();
    RequestOrderViewController::registerClass();
    PasswordInputViewController::registerClass();
    SwipeViewController::registerClass();
    TransViewController::registerClass();
}
