/*
 * Runs the static registerClass() of each listed screen and view in one call, so that later
 * lookups by name can find them. The list is kept by hand: a new class that has to be opened by
 * name needs its include and its own line here.
 */
#include "app/AppClasses.h"

#include "app/GuideViewController.h"
#include "app/LoginPanelViewController.h"
#include "app/Model0ViewController.h"
#include "app/MoreCell.h"
#include "app/SegView.h"
#include "app/VarnelViewController.h"
#include "platform/foundation/Registry.h"
#include "common/ImageScrollCell.h"
#include "common/ImagesBackgroundView.h"
#include "common/JXSelectView.h"
#include "common/OstrelUIViewController.h"
#include "common/TextEditViewController.h"
#include "common/XYZPageControl.h"

void registerAppClasses() {
    VarnelViewController::registerClass();
    LoginPanelViewController::registerClass();
    GuideViewController::registerClass();
    SegView::registerClass();
    ImagesBackgroundView::registerClass();
    ImageScrollCell::registerClass();
    XYZPageControl::registerClass();
    JXSelectView::registerClass();
    OstrelUIViewController::registerClass();
    TextEditViewController::registerClass();
    Model0ViewController::registerClass();
    MoreCell::registerClass();
}
