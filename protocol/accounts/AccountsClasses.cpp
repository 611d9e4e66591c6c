#include "protocol/accounts/AccountsClasses.h"

#include "app/Model0ViewController.h"
#include "protocol/ModelMessage.h"
#include "protocol/accounts/AboutViewController.h"
#include "protocol/accounts/FindPasswordViewController.h"
#include "protocol/accounts/LoginViewController.h"
#include "protocol/accounts/MessageViewController.h"
#include "protocol/accounts/NewMessageViewController.h"
#include "protocol/accounts/NoticeCell.h"
#include "protocol/accounts/PublicNoticeViewController.h"
#include "protocol/accounts/ReadProtocolViewController.h"
#include "protocol/accounts/RegisterViewController.h"
#include "protocol/accounts/ResetPasswordViewController.h"
#include "protocol/accounts/ShuffleKeyboardViewController.h"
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
    MessageViewController::registerClass();
    PublicNoticeViewController::registerClass();
    ReadProtocolViewController::registerClass();
    ShuffleKeyboardViewController::registerClass();
    Model0ViewController::messageCountSource() = [] { return int64_t(ModelMessage::newMessageCount()); };
}
