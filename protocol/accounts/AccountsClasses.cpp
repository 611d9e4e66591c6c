#include "protocol/accounts/AccountsClasses.h"

#include "protocol/accounts/AboutViewController.h"
#include "protocol/accounts/UserinfoViewController.h"

void registerAccountsClasses() {
    AboutViewController::registerClass();
    UserinfoViewController::registerClass();
}
