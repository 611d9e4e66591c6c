/*
 * Registers the account screens and the notice row, then supplies the source of the new-message
 * count. It has to run before one of these screens is opened by name: FindPasswordViewController,
 * for one, looks up ResetPasswordViewController in the layout registry and stays where it is when
 * nothing comes back.
 */
#include "accounts/AccountsClasses.h"

#include "app/Model0ViewController.h"
#include "protocol/ModelMessage.h"
#include "accounts/AboutViewController.h"
#include "accounts/CheckRealNameController.h"
#include "accounts/FindPasswordViewController.h"
#include "accounts/LoginViewController.h"
#include "accounts/MessageViewController.h"
#include "accounts/NewMessageViewController.h"
#include "accounts/NoticeCell.h"
#include "accounts/PublicNoticeViewController.h"
#include "accounts/ReadProtocolViewController.h"
#include "accounts/RegisterViewController.h"
#include "accounts/ResetPasswordViewController.h"
#include "accounts/ShuffleKeyboardViewController.h"
#include "accounts/UploadPhotoViewController.h"
#include "accounts/UserinfoViewController.h"
#include "accounts/WithProtocolViewController.h"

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
    CheckRealNameController::registerClass();
    UploadPhotoViewController::registerClass();
    // A function is stored, not a number, so the count is read afresh at each call. The conversion
    // fixes the return type whatever integer the model uses.
    Model0ViewController::messageCountSource() = [] { return int64_t(ModelMessage::newMessageCount()); };
}
