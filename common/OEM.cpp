/*
 * Reads the bundled settings into the shared instance when it is initialised; the static readers
 * all go through that instance.
 */
#include "common/OEM.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Shared.h"

std::shared_ptr<OEM> OEM::shareInstance() { return fnd::Shared<OEM>::instance(); }

void OEM::init() {
    if (auto bytes = fnd::Bundle::dataForResource("OEM", "plist")) {
        fnd::Value v = fnd::PropertyList::read(*bytes);
        // A plist whose root is not a dictionary is ignored, leaving data_ as it was.
        if (v.isDictionary()) data_ = std::move(v);
    }
}

fnd::Value OEM::valueFor(std::string_view key) { return shareInstance()->data()[key]; }

fnd::Value OEM::alldata() { return shareInstance()->data(); }
