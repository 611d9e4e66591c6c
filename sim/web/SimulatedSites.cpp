/*
 * Answers web page loads from two tables, one keyed by whole address and one by host, so that no
 * partner site is contacted. install() fills both from the settings and a few fixed hosts, then
 * makes the object the web view's page source. After that each load goes through page(), which
 * records the visit, picks the most specific match and tells the visit handler. One lock guards
 * the tables, the visits and the handler.
 */
#include "sim/web/SimulatedSites.h"

#include <mutex>

#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"

namespace sim {

ui::WebPage titledPage(std::string title) {
    ui::WebPage page;
    page.title = std::move(title);
    return page;
}

std::shared_ptr<SimulatedSites> SimulatedSites::install() {
    auto sites = std::make_shared<SimulatedSites>();
    const auto& settings = fnd::Settings::current();
    // A setting that is absent becomes an empty address, and addSite() ignores an empty host, so a
    // partner without a setting gets no site.
    auto host = [&](const char* key) { return ui::WebView::hostOf(settings.text(key).value_or("")); };
    sites->addSite(host("web.fundelo.accountUrl"), titledPage("财富中心"));
    sites->addSite(host("web.fundelo.logoutUrl"), titledPage("会员中心"));
    sites->addSite(host("web.hybrid.startPage"), titledPage("应用中心"));
    sites->addSite("fund.varnel.example", titledPage("共管资产"));
    sites->addSite("feedback.varnel.example", titledPage("意见反馈"));
    sites->addSite("www.varnel.example", titledPage("理财产品"));
    // The exact address wins over the site just added for the same host, which still answers the
    // other paths.
    sites->setPage("https://www.varnel.example/collect", titledPage("收款"));
    sites->addSite(host("web.movie.startUrl"), titledPage("电影票"));
    sites->addSite(host("web.eshop.startUrl"), titledPage("商城"));
    sites->addSite(host("web.lottery.startUrl"), titledPage("彩票"));
    // The news service's lecture page, on the service's own host (loopback in the demo).
    sites->addSite(host("protocol.newsServiceUrl"), titledPage("积分兑换课程"));
    // The news service's suggestion and feedback pages (the More tab).
    const std::string news = settings.text("protocol.newsServiceUrl").value_or("");
    // Cuts the address down to scheme, host and port. With the scheme http, "://" is found at 4
    // and the search for the path starts at 7, past both slashes; when there is no path, the whole
    // text is kept.
    if (const size_t scheme = news.find("://"); scheme != std::string::npos) {
        const std::string base = news.substr(0, news.find('/', scheme + 3));
        sites->setPage(base + "/newsManagePlatform/userAdvise", titledPage("投诉建议"));
        sites->setPage(base + "/newsManagePlatform/addFeedbackInit", titledPage("用户反馈"));
    }
    // The card-not-present partner: its page answers the result a payment made on it.
    ui::WebPage noCardPay = titledPage("无卡支付");
    // The key is the script's exact text, and the answer is JSON text.
    noCardPay.scriptAnswers["getPayResult()"] = R"({"RESULT":"0000","MSG":"支付成功"})";
    sites->addSite(host("backend.sim.noCardPayUrl"), std::move(noCardPay));
    // Comes last, so that no load meets a half-filled table.
    ui::WebView::setPageSource(sites);
    return sites;
}

void SimulatedSites::addSite(const std::string& host, ui::WebPage page) {
    if (host.empty()) return;
    std::lock_guard guard(lock_);
    // A second page for the same host replaces the first.
    sites_[fnd::text::lowercase(host)] = std::move(page);
}

void SimulatedSites::setPage(const std::string& url, ui::WebPage page) {
    std::lock_guard guard(lock_);
    pages_[url] = std::move(page);
}

std::optional<ui::WebPage> SimulatedSites::page(const std::string& url, const std::string& userAgent) {
    std::optional<ui::WebPage> found;
    std::function<void(const std::string&)> handler;
    {
        // The visit is recorded before the lookup, so an address without a page is listed too. A
        // page set with its query matches only that query; one set without it also answers
        // addresses that add a query or fragment.
        std::lock_guard guard(lock_);
        visits_.push_back(Visit{url, userAgent});
        handler = visitHandler_;
        if (auto it = pages_.find(url); it != pages_.end()) {
            found = it->second;
        } else if (auto query = pages_.find(url.substr(0, url.find_first_of("?#"))); query != pages_.end()) {
            found = query->second;
        } else if (auto site = sites_.find(ui::WebView::hostOf(url)); site != sites_.end()) {
            found = site->second;
        }
    }
    // Runs on a copy, after the lock is released, so the handler can call setPage() or visits() on
    // this object. It is not told of an address that has no page.
    if (found && handler) handler(url);
    return found;
}

void SimulatedSites::setVisitHandler(std::function<void(const std::string& url)> handler) {
    std::lock_guard guard(lock_);
    visitHandler_ = std::move(handler);
}

std::vector<SimulatedSites::Visit> SimulatedSites::visits() const {
    std::lock_guard guard(lock_);
    return visits_;
}

}  // namespace sim
