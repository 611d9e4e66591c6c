// JSON of any shape, as a reply dictionary, through the paged list screen's reader of each paging style with
// the checks the lists read their pages by (on a first and a further page, as the reply of the list's request
// and of another), and through the help-text merge and the switch store.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

using Reader = BaseListViewController::PageReader;
using Paging = Reader::Paging;

struct List {
    Reader reader;
    road::ReplyCheck check;
};

// The lists' readers and checks, one of each paging style and reply family.
const std::vector<List>& lists() {
    static const std::vector<List> kLists{
        {{.paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "DATA"}, .keepRest = true},
         road::ReplyCheck("L").status({"resultBean", "RESULT"}, "0", {"resultBean", "MSG"})},
        {{.paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "DATA", "HotelList"}},
         road::ReplyCheck("L").respCode({})},
        {{.paging = Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}}, road::ReplyCheck::mall("L")},
        {{.paging = Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}},
         road::ReplyCheck("L").respCode({}).status({"result", "resultCode"}, "0000", {"result", "message"})},
        {{.paging = Paging::TotalPage,
          .record = {"resultBean"},
          .rows = {"resultBean", "list"},
          .keepRest = true,
          .reloadOnRefusal = false},
         road::ReplyCheck::resultBean("L")},
    };
    return kLists;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    auto json = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!json || !json->isDictionary()) return 0;
    fnd::Dictionary reply = *json->dictionary();
    FuzzList& screen = *harness.list;

    for (const List& each : lists()) {
        for (const char* name : {"L", "Other"}) {
            reply.set("application", name);
            for (int page : {0, 1}) {
                screen.isRefresh = page == 0;
                screen.currentPage = page;
                screen.pageCount = 1;
                const std::optional<fnd::Dictionary> parsed = reply;
                screen.readPage(each.reader, road::Reply{each.check.evaluate(parsed), parsed, each.check});
                (void)screen.tableViewNumberOfRowsInSection(*screen.tableView_(), 0);
            }
        }
    }
    TradeControlAndHelp::handleGetUserInstruction(*json->dictionary());
    TradeControlAndHelp::handleGetDealControlInfo(*json->dictionary());
    harness.world.advance(fnd::fromSeconds(1));
    screen.listArray.clear();
    screen.otherInfoDic.clear();
    return 0;
}
