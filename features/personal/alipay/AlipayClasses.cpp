/*
 * Registers the payment and order screens by running each class's registerClass, starting with
 * AplipayViewController, whose own registration first runs that of its base class
 * VarnelViewController.
 */
#include "features/personal/alipay/AlipayClasses.h"

#include "features/personal/alipay/AplipayViewController.h"
#include "features/personal/alipay/OrderDetailVC.h"
#include "features/personal/alipay/OrderListVC.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"

void registerAlipayClasses() {
    AplipayViewController::registerClass();
    QRViewController::registerClass();
    SonicWaveNFCVC::registerClass();
    OrderStatusVC::registerClass();
    OrderListVC::registerClass();
    OrderDetailVC::registerClass();
}
