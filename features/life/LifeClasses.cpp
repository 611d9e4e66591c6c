/*
 * Enters the screens of this feature area in the class registry through one static registerClass
 * call per screen. What is stored is decided by each screen: the movie shop gives just its class
 * name, while the mobile-data entry and order screens also bind the methods their buttons and
 * gestures call by name. Nothing is created or shown here and no state is kept, so the function
 * has to run before a screen's name or action is looked up in the registry.
 */
#include "features/life/LifeClasses.h"

#include "features/life/GongJiao/GongJiaoViewController.h"
#include "features/life/Netflow/NetflowMainViewController.h"
#include "features/life/Netflow/NetflowOrderViewController.h"
#include "features/life/Netflow/NetflowRecordViewController.h"
#include "features/life/Netflow/NetflowViewController.h"
#include "features/life/PubicPay/PublicPayMainViewController.h"
#include "features/life/PubicPay/PublicPayRecordViewController.h"
#include "features/life/PubicPay/PublicPayViewController.h"
#include "features/life/QCoin/QQCoinViewController.h"
#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordListViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordViewController.h"
#include "features/life/ShoppingCard/ShoppingCardTypeViewController.h"
#include "features/life/ShoppingCard/ShoppingCardViewController.h"
#include "features/life/TicketBuyViewController/TicketBuyViewController.h"
#include "features/life/TicketBuyViewController/TicketOrderListViewController.h"
#include "features/life/TrafficFinesViewController/TrafficCityListViewController.h"
#include "features/life/TrafficFinesViewController/TrafficFinesViewController.h"
#include "features/life/TrafficFinesViewController/TrafficListViewController/TrafficListViewController.h"
#include "features/life/VuxJifen/JiFenChargeViewController.h"
#include "features/life/game/GameChargeViewController.h"
#include "features/life/game/GameDetailViewController.h"
#include "features/life/MovieViewController/MovieViewController.h"
#include "features/life/EShopViewController/EShopViewController.h"
#include "features/life/WebViewController/CaiPiaoWebViewController.h"

// A new screen needs both its include above and a call here. Leaving the call out still compiles,
// because the calls don't depend on one another, but the class name and its named actions then
// stay unknown to the registry.
void registerLifeClasses() {
    // Recharges.
    GameChargeViewController::registerClass();
    GameDetailViewController::registerClass();
    QQCoinViewController::registerClass();
    JiFenChargeViewController::registerClass();
    // Besides the class name this binds gotoNetflowProduct and gotoNetflowRecord, the strings that
    // the entry screen's two buttons carry as their actions.
    NetflowMainViewController::registerClass();
    NetflowViewController::registerClass();
    // Binds nextAction and resignKeyboard as well; the order button and the tap on the scroll view
    // refer to them by string, so the compiler can't notice a missing binding.
    NetflowOrderViewController::registerClass();
    NetflowRecordViewController::registerClass();
    // E-vouchers and shopping cards.
    TicketBuyViewController::registerClass();
    TicketOrderListViewController::registerClass();
    ShoppingCardMainViewController::registerClass();
    ShoppingCardTypeViewController::registerClass();
    ShoppingCardViewController::registerClass();
    ShoppingCardPayViewController::registerClass();
    ShoppingCardRecordViewController::registerClass();
    ShoppingCardRecordListViewController::registerClass();
    ShoppingCardRecordDetailViewController::registerClass();
    // Bills and fines.
    PublicPayMainViewController::registerClass();
    PublicPayViewController::registerClass();
    PublicPayRecordViewController::registerClass();
    GongJiaoViewController::registerClass();
    TrafficFinesViewController::registerClass();
    TrafficCityListViewController::registerClass();
    TrafficListViewController::registerClass();
    // The partner web shops.
    MovieViewController::registerClass();
    EShopViewController::registerClass();
    CaiPiaoWebViewController::registerClass();
}
