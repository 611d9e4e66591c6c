#include "features/life/LifeClasses.h"

#include "features/life/ShoppingCard/ShoppingCardMainViewController.h"
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordDetailViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordListViewController.h"
#include "features/life/ShoppingCard/ShoppingCardRecordViewController.h"
#include "features/life/ShoppingCard/ShoppingCardTypeViewController.h"
#include "features/life/ShoppingCard/ShoppingCardViewController.h"
#include "features/life/TicketBuyViewController/TicketBuyViewController.h"
#include "features/life/TicketBuyViewController/TicketOrderListViewController.h"

void registerLifeClasses() {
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
}
