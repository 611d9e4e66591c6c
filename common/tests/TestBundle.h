/*
 * Writes a set of one-colour PNG files into a folder below the test directory and then makes that
 * folder the root of the bundle, so that screens under test find their bar pictures by name.
 */
#pragma once
// A bundle of plain-colour bar pictures for the toolkit's tests (the bar buttons take their sizes from them).
#include <filesystem>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/media/ImageCodec.h"

inline void useToolkitTestBundle() {
    const std::string root = fnd::testing::testDirectory() + "/toolkit-bundle";
    struct Picture {
        const char* name;
        int width, height;
    };
    static const Picture kPictures[] = {
        {"back", 12, 21},         {"back5", 20, 17},          {"back5_a", 20, 17},
        {"v2_right_item", 50, 30}, {"v2_right_item_selected", 50, 30}, {"button_right", 48, 28},
        {"button_right_selected", 48, 28},
    };
    for (const Picture& p : kPictures) {
        media::Bitmap bitmap(p.width, p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) bitmap.setPixel(x, y, {230, 66, 57, 255});
        fnd::Sandbox::writeFile(root + "/" + p.name + ".png", media::encodePng(bitmap));
    }
    // Comes after the loop, so the bundle is not pointed at the folder until every picture has
    // been written. A test must call this function before it builds a screen that loads these
    // pictures.
    fnd::Bundle::setRoot(root);
}
