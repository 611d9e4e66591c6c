#include "payment/PaymentClasses.h"

#include "payment/InstructionViewController.h"
#include "payment/RequestOrderViewController.h"

void registerPaymentClasses() {
    InstructionViewController::registerClass();
    RequestOrderViewController::registerClass();
}
