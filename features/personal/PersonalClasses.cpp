/*
 * Makes the screens and cells of the personal area available by running the static registerClass
 * of one class after another. The payment screens come first, through registerAlipayClasses, and
 * the rest follow in groups. Nothing is returned or kept here, so the effect lies wholly in what
 * each registerClass defines. The call has to come before a screen is opened by its name.
 */
#include "features/personal/PersonalClasses.h"

#include "features/personal/alipay/AlipayClasses.h"
#include "features/personal/centre/LogOffViewController.h"
#include "features/personal/centre/PassportViewController.h"
#include "features/personal/centre/PersonalSecViewController.h"
#include "features/personal/centre/PersonalViewController.h"
#include "features/personal/centre/PhotoExampleViewController.h"
#include "features/personal/centre/SeniorCertificationViewController.h"
#include "features/personal/more/MoreViewController.h"
#include "features/personal/more/WeChatViewController.h"
#include "features/personal/more/WebPages.h"
#include "features/personal/more/WxQrViewController.h"
#include "features/personal/points/LectureListViewController.h"
#include "features/personal/points/MyLectureCell.h"
#include "features/personal/points/MyLectureDetailViewController.h"
#include "features/personal/points/MyLectureViewController.h"
#include "features/personal/points/MyPointDetailViewController.h"
#include "features/personal/points/MyPointsCell.h"
#include "features/personal/points/MyPointsListViewController.h"
#include "features/personal/points/MyPointsViewController.h"

// The list is kept by hand: a new class needs its include above and its own call here, because
// nothing in this function discovers classes.
void registerPersonalClasses() {
    // Besides the payment screens this registers the base class VarnelViewController, which
    // AplipayViewController::registerClass does as its first step.
    registerAlipayClasses();
    // The personal centre, points and lectures.
    PersonalViewController::registerClass();
    // The security centre, the password change and the account cancellation.
    PersonalSecViewController::registerClass();
    PassportViewController::registerClass();
    LogOffViewController::registerClass();
    SeniorCertificationViewController::registerClass();
    // The identity photo examples, opened from the photo upload.
    PhotoExampleViewController::registerClass();
    MyPointsViewController::registerClass();
    MyPointsListViewController::registerClass();
    MyPointsCell::registerClass();
    MyPointDetailViewController::registerClass();
    LectureListViewController::registerClass();
    MyLectureViewController::registerClass();
    MyLectureCell::registerClass();
    MyLectureDetailViewController::registerClass();
    // The More tab and its pages.
    MoreViewController::registerClass();
    ContactUsViewController::registerClass();
    FeedBackViewController::registerClass();
    WeChatViewController::registerClass();
    WxQrViewController::registerClass();
}
