#pragma once
// Display commands (type 0x01) and their facade.
#include <cstdint>
#include <optional>
#include <string>

#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/MposDialogContent.h"

namespace zf200 {

class ArqLcdCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // A dialog line: its column and its encoded text (null for a missing one).
    struct DialogLine {
        int x = 0;
        const uint8_t* text = nullptr;
        int len = 0;
    };

    int lcdClear();
    int lcdReverse(int mode);
    int lcdBacklight(int mode);
    int lcdGrayCtrl(int level);
    int lcdVline(int x, int y, int height);
    int lcdHline(int x, int y, int width);
    int lcdString(int x, int y, const uint8_t* text, int len);
    int lcdImg(int x, int y, int width, int height, const uint8_t* image, int len);
    // Each text is sent with a one-byte length, so at most its first 255 bytes go out.
    int lcdShowDialog(const DialogLine& title, const DialogLine& line1, const DialogLine& line2,
                      const DialogLine& line3);
    int lcdShowDesk();

private:
    int draw(const char* tag, uint8_t id, const std::shared_ptr<ArqTransceiver>& t, bool defaultTimeOut = true);
};

class ArqLcd : public ArqFacade<ArqLcdCpp> {
public:
    using ArqFacade::ArqFacade;
    int lcdClear() { return pCppObj->lcdClear(); }
    int lcdReverse(int mode) { return pCppObj->lcdReverse(mode); }
    int lcdBacklight(int mode) { return pCppObj->lcdBacklight(mode); }
    int lcdGrayCtrl(int level) { return pCppObj->lcdGrayCtrl(level); }
    int lcdVline(int x, int y, int h) { return pCppObj->lcdVline(x, y, h); }
    int lcdHline(int x, int y, int w) { return pCppObj->lcdHline(x, y, w); }
    int lcdString(int x, int y, const std::optional<std::string>& text);
    int lcdImg(int x, int y, int w, int h, const std::optional<fnd::Bytes>& imageData) {
        return pCppObj->lcdImg(x, y, w, h, dataOf(imageData), sizeOf(imageData));
    }
    int lcdShowDialog(const MposDialogContent& content);
    int lcdShowDesk() { return pCppObj->lcdShowDesk(); }
};

// The GB 18030 bytes of a text cut to at most `limit` bytes without splitting a character.
std::optional<fnd::Bytes> arqTextCut(const std::optional<std::string>& utf8, size_t limit);

}  // namespace zf200
