#include "payment/PaymentClasses.h"

#include "payment/InstructionViewController.h"
#include "payment/PasswordInputViewController.h"
#include "payment/RequestOrderViewController.h"
#include "payment/SwipeViewController.h"

void registerPaymentClasses() {
    InstructionViewController::registerClass();
    RequestOrderViewController::registerClass();
    PasswordInputViewController::registerClass();
    SwipeViewController::registerClass();
}
