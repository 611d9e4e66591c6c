#include "app/AppClasses.h"

#include "app/GuideViewController.h"
#include "app/LoginPanelViewController.h"
#include "app/Model0ViewController.h"
#include "app/MoreCell.h"
#include "app/SegView.h"
#include "app/VarnelViewController.h"
#include "app/tools/ImagesBackgroundView.h"
#include "app/tools/JXSelectView.h"
#include "app/tools/OstrelUIViewController.h"

void registerAppClasses() {
    VarnelViewController::registerClass();
    LoginPanelViewController::registerClass();
    GuideViewController::registerClass();
    SegView::registerClass();
    ImagesBackgroundView::registerClass();
    JXSelectView::registerClass();
    OstrelUIViewController::registerClass();
    Model0ViewController::registerClass();
    MoreCell::registerClass();
}
