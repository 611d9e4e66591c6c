// Arbitrary "GetTrainNumberInfo" replies (the JSON merged into the reply) through the readers the train
// screens apply to them: the insurance cost of both screens, the page fields, and every train into a train row
// and the row rules.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/road/ReplyCheck.h"
#include "features/travel/train/TrainNumberCell.h"
#include "features/travel/train/TrainRules.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/World.h"

namespace {

struct Harness {
    fnd::World world;
    std::shared_ptr<TrainNumberCell> cell;
    Harness() {
        fuzz_sandbox::useOwnSandbox("features_travel_trains_fuzz");
        cell = fnd::make<TrainNumberCell>("TrainNumberCell");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    const auto reply = fnd::Json::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    const fnd::Value& result = (*reply)["resultBean"];
    (void)train::insureCost(result["SERVICE"], 10);
    (void)train::insureCost(result["SERVICE"], 15);
    for (const char* key : {"PAGE", "TOTAL", "PAGESIZE"}) (void)fnd::Value(road::textAt(result, {key})).integerValue();
    if (const fnd::Array* trains = result["DATA"].array()) {
        for (const fnd::Value& train : *trains) {
            harness.cell->initCellData(train);
            (void)train::minPriceText(train["SEAT"]);
            (void)train::hasBookableSeat(train["SEAT"]);
            if (const fnd::Array* seats = train["SEAT"].array()) {
                for (const fnd::Value& seat : *seats) (void)train::markerOf(seat["NAME"].stringValue());
            }
        }
    }
    return 0;
}
