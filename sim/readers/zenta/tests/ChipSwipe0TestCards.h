#pragma once
// The simulated ChipSwipe reader's cards, read from the console's test-card file by the console's loader.
#include <gtest/gtest.h>

#include <string>

#include "sim/console/Console.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"

namespace sim::zenta::testing {

inline TestCard testCard(const std::string& name) {
    for (auto& card : Console::readCards(Console::defaultCardsFile()))
        if (card.name == name) return card;
    ADD_FAILURE() << "no test card " << name;
    return {};
}

inline ChipSwipe0Card chipSwipe0Card(const TestCard& card) {
    return {.pan = card.pan, .expiry = card.expiry, .serviceCode = card.serviceCode, .track2 = card.track2,
            .pin = card.pin, .chip = card.chip, .chipRecords = {}, .trackPacket = {}};
}

}  // namespace sim::zenta::testing
