/*
 * Fills the class registry for the web module, the screens first and the hybrid plug-ins last.
 */
#include "app/web/WebClasses.h"

#include "app/web/DvHybridViewController.h"
#include "app/web/ExampleViewController.h"
#include "app/web/FundManager.h"
#include "app/web/Fundelo.h"
#include "app/web/HybridPlugins.h"
#include "app/web/NewPageViewController.h"
#include "app/web/VavoDo.h"

void registerWebClasses() {
    // Registers its base VarnelViewController itself, so that class needs no line here.
    ZkWebViewController::registerClass();
    QmBaseWebViewController::registerClass();
    VavoDo::registerClass();
    Fundelo::registerClass();
    FundManager::registerClass();
    DvHybridViewController::registerClass();
    NewPageViewController::registerClass();
    ExampleViewController::registerClass();
    registerHybridPlugins();
}
