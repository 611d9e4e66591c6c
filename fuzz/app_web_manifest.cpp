// Arbitrary bytes as a packaged web application's manifest.
#include <cstddef>
#include <cstdint>

#include "app/web/ModelManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto manifest = ModelManifest::manifestWithXmlData(fnd::ByteView(data, size), "apps/x")) {
        (void)manifest->fullEntryPath();
    }
    return 0;
}
