#include "payment/PaymentClasses.h"

#include "payment/InstructionViewController.h"
#include "payment/NotReadyViewController.h"
#include "payment/RequestOrderViewController.h"
#include "payment/TransViewController.h"

void registerPaymentClasses() {
    InstructionViewController::registerClass();
    NotReadyViewController::registerClass();
    RequestOrderViewController::registerClass();
    TransViewController::registerClass();
}
