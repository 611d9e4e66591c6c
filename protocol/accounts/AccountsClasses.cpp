/*
 * Calls registerClass on the module's screens and on its notice cell, so one call makes them
 * available by name. A new class that has to be found by name needs its own line here.
 */
#include "protocol/accounts/AccountsClasses.h"

#include "protocol/accounts/AboutViewController.h"
#include "protocol/accounts/AccountPlaceholders.h"
#include "protocol/accounts/FindPasswordViewController.h"
#include "protocol/accounts/LoginViewController.h"
#include "protocol/accounts/NoticeCell.h"
#include "protocol/accounts/UserinfoViewController.h"
#include "protocol/accounts/WithProtocolViewController.h"

void registerAccountsClasses() {
    AboutViewController::registerClass();
    UserinfoViewController::registerClass();
    LoginViewController::registerClass();
    FindPasswordViewController::registerClass();
    RegisterViewController::registerClass();
    ResetPasswordViewController::registerClass();
    NewMessageViewController::registerClass();
    WithProtocolViewController::registerClass();
    NoticeCell::registerClass();
}
