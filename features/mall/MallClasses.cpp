/*
 * Gathers in one function the registration of the mall's gift, golden points and shop classes,
 * screens and row cells alike. It calls each class's own static registerClass() in turn, keeps no
 * state and gets no result back.
 */
#include "features/mall/MallClasses.h"

#include "features/mall/gifts/GiftListVC.h"
#include "features/mall/gifts/GiftMainVC.h"
#include "features/mall/gifts/GiftSearchVC.h"
#include "features/mall/gifts/GiftSendingVC.h"
#include "features/mall/gifts/ReceiveDetailGiftVC.h"
#include "features/mall/gifts/ReceivedGiftCell.h"
#include "features/mall/gifts/SentGiftCell.h"
#include "features/mall/gifts/SentGiftDetailVC.h"
#include "features/mall/goldpoints/GoldenPointsNextVC.h"
#include "features/mall/goldpoints/GoldenPointsVC.h"
#include "features/mall/shop/GoodAddViewController.h"
#include "features/mall/shop/GoodsCarListViewController.h"
#include "features/mall/shop/GoodsCell.h"
#include "features/mall/shop/GoodsEditCell.h"
#include "features/mall/shop/GoodsListViewController.h"
#include "features/mall/shop/GoodsOrderCell.h"
#include "features/mall/shop/GoodsOrderDetailViewController.h"
#include "features/mall/shop/GoodsOrderListViewController.h"
#include "features/mall/shop/GoodsOrderViewController.h"
#include "features/mall/shop/QmEMBViewController.h"

// A new mall screen or cell needs its header above and a line here; without the line this function
// does not register it, and nothing in this function reports the gap.
void registerMallClasses() {
    // None of the headers included above bears this class's name, so its declaration arrives
    // through one of them. Dropping a header that looks unneeded can break this line.
    VarnelViewController::registerClass();
    GiftMainVC::registerClass();
    GiftSendingVC::registerClass();
    GiftSearchVC::registerClass();
    GiftListVC::registerClass();
    SentGiftCell::registerClass();
    ReceivedGiftCell::registerClass();
    ReceiveDetailGiftVC::registerClass();
    SentGiftDetailVC::registerClass();
    GoldenPointsVC::registerClass();
    GoldenPointsNextVC::registerClass();
    GoodsCell::registerClass();
    GoodsEditCell::registerClass();
    GoodsListViewController::registerClass();
    GoodsCarListViewController::registerClass();
    GoodsOrderViewController::registerClass();
    GoodsOrderCell::registerClass();
    GoodsOrderListViewController::registerClass();
    GoodsOrderDetailViewController::registerClass();
    QmEMBViewController::registerClass();
    GoodAddViewController::registerClass();
}
