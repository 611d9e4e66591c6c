#include "common/PlistReader.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"

fnd::Value PlistReader::getDictionary(std::string_view name) {
    auto bytes = fnd::Bundle::dataForResource(name, "plist");
    if (!bytes) return {};
    fnd::Value v = fnd::PropertyList::read(*bytes);
    return v.isDictionary() ? v : fnd::Value();
}

fnd::Value PlistReader::getDictionary(std::string_view name, std::string_view key) {
    return getDictionary(name)[key];
}
