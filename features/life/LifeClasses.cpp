#include "features/life/LifeClasses.h"

#include "features/life/Netflow/NetflowMainViewController.h"
#include "features/life/Netflow/NetflowOrderViewController.h"
#include "features/life/Netflow/NetflowRecordViewController.h"
#include "features/life/Netflow/NetflowViewController.h"
#include "features/life/QCoin/QQCoinViewController.h"
#include "features/life/VuxJifen/JiFenChargeViewController.h"
#include "features/life/game/GameChargeViewController.h"
#include "features/life/game/GameDetailViewController.h"

void registerLifeClasses() {
    GameChargeViewController::registerClass();
    GameDetailViewController::registerClass();
    QQCoinViewController::registerClass();
    JiFenChargeViewController::registerClass();
    NetflowMainViewController::registerClass();
    NetflowViewController::registerClass();
    NetflowOrderViewController::registerClass();
    NetflowRecordViewController::registerClass();
}
