/*
 * Two web screens opened by their registered names: one loads HTML built on the device from the
 * agent information, the other a page of the news service. They differ in when they hand over
 * their content relative to the base viewDidLoad.
 */
#include "features/personal/more/WebPages.h"

#include "features/personal/more/MoreRules.h"
#include "features/personal/points/PointsRules.h"
#include "platform/foundation/Registry.h"
#include "protocol/ModelAgent.h"

void ContactUsViewController::registerClass() {
    fnd::Registry::define<ContactUsViewController>("ContactUsViewController");
}

void ContactUsViewController::viewDidLoad() {
    ZkWebViewController::viewDidLoad();
    // The page's title ("联系我们") becomes the screen's once it has loaded.
    loadHtml(more::contactPage(ModelAgent::getAgentInfo()));
}

void FeedBackViewController::registerClass() {
    fnd::Registry::define<FeedBackViewController>("FeedBackViewController");
}

std::string FeedBackViewController::feedbackPage() {
    return points::newsServiceBase() + "/newsManagePlatform/addFeedbackInit";
}

void FeedBackViewController::viewDidLoad() {
    // The address and both switches are set before the base viewDidLoad, so they are already in
    // place when it runs.
    isToolBarShow = true;
    rootUrl = feedbackPage();
    hideOpenToSafri = true;
    ZkWebViewController::viewDidLoad();
    setTitle("用户反馈");
}
