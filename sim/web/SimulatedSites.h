#pragma once
// The partner sites behind the kit's web view: each site answers every path of its host with its page,
// unless a page was set for that exact address (with or without its query). The demo sites are the hosts
// the web settings name: the wealth site and its logout host, the fund page, the hybrid start page, the
// feedback page, the movie, e-shop and lottery partners, the news service's lecture page and the card-not-present
// partner, whose page answers "getPayResult()". Every load is recorded with the user agent it sent, and
// told to the visit handler when one is set (a partner that acts on a page being shown).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Sync.h"
#include "platform/ui/WebView.h"

namespace sim {

// A page that loads at once with the title.
ui::WebPage titledPage(std::string title);

class SimulatedSites : public ui::WebPageSource {
public:
    struct Visit {
        std::string url;
        std::string userAgent;
    };

    // Sites with the demo hosts, installed as the world's page source.
    static std::shared_ptr<SimulatedSites> install();

    // Every path of the host answers with the page.
    void addSite(const std::string& host, ui::WebPage page);
    // The exact address (compared without its query when no page has the query) answers with the page.
    void setPage(const std::string& url, ui::WebPage page);

    std::optional<ui::WebPage> page(const std::string& url, const std::string& userAgent) override;
    std::vector<Visit> visits() const;
    // Called with the URL of every page load, after it is recorded; nothing to stop.
    void setVisitHandler(std::function<void(const std::string& url)> handler);

private:
    mutable fnd::Mutex lock_;
    std::map<std::string, ui::WebPage> sites_;
    std::map<std::string, ui::WebPage> pages_;
    std::vector<Visit> visits_;
    std::function<void(const std::string&)> visitHandler_;
};

}  // namespace sim
