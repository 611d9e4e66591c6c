// JSON of any shape, as a reply dictionary, through the nine list handlers of the paged list screen (on a
// first and a further page) and through the help-text merge and the switch store.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/BaseListViewController.h"
#include "app/TradeControlAndHelp.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/World.h"

namespace {

struct FuzzList : BaseListViewController {
    void requestData(const fnd::Dictionary&) override {}
};

struct Harness {
    // Virtual time, so that the handlers' delayed pull endings run at once and nothing piles up.
    fnd::World world;
    std::shared_ptr<FuzzList> list;
    Harness() {
        fuzz_sandbox::useOwnSandbox("app_list_replies_fuzz");
        list = fnd::make<FuzzList>();
        list->view();
    }
};

constexpr const char* kLists[] = {"QmAriFlightQuery", "QmAriOrderQuery",       "QmHotelSearchPub",
                                  "QmHotelOrderList", "getDravikDetailNew",     "FPDetail",
                                  "GetDravikDetailPoints", "QmMposTransJnlsQuery", "GetMposTransJnls"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    auto json = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json || !json->isDictionary()) return 0;
    fnd::Dictionary reply = *json->dictionary();
    FuzzList& list = *harness.list;

    list.dispatchListReply(reply);
    for (const char* name : kLists) {
        reply.set("application", name);
        for (int page : {0, 1}) {
            list.isRefresh = page == 0;
            list.currentPage = page;
            list.pageCount = 1;
            list.dispatchListReply(reply);
            (void)list.tableViewNumberOfRowsInSection(*list.tableView_(), 0);
        }
    }
    TradeControlAndHelp::handleGetUserInstruction(*json->dictionary());
    TradeControlAndHelp::handleGetDealControlInfo(*json->dictionary());
    harness.world.advance(fnd::fromSeconds(1));
    list.listArray.clear();
    list.otherInfoDic.clear();
    return 0;
}
