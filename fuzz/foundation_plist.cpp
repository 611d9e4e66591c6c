// Fuzz target: the property-list reader (XML and binary) on arbitrary bytes, and the XML writer and reader
// again on whatever it accepts.
#include <cstdint>

#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fnd::Value value = fnd::PropertyList::read(fnd::ByteView(data, size));
    if (!value) return 0;
    if (auto xml = fnd::PropertyList::writeXml(value)) (void)fnd::PropertyList::read(fnd::view(*xml));
    return 0;
}
