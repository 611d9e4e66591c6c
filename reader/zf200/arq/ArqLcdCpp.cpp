/*
 * Sends the display commands and converts the texts they carry. Most methods write their
 * parameters into a transceiver and hand it to `draw`, which sends it and maps the outcome to 0,
 * -1 for a link failure or -2 for a status from the reader. `lcdShowDesk` does its own exchange.
 * The facade encodes UTF-8 text as GB 18030 first: a plain string that is too long is refused,
 * whereas dialog lines are cut at a character boundary.
 */
#include "reader/zf200/arq/ArqLcdCpp.h"

#include <algorithm>

#include "platform/foundation/Text.h"
#include "reader/zf200/arq/ArqTransceiver.h"
#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr uint8_t kType = 0x01;

// Takes the sequence length from the first byte's high bits: 0xE4 matches the 0xE0 pattern and
// gives 3. Bytes matching no earlier pattern, stray continuation bytes included, give 4, so the
// result is never 0 and the caller's loop always advances.
int utf8Length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// A text or image whose length does not fit the command's parameters (its BCD length field and the
// link's parameter limit, beside `fixed` bytes of position and length) is refused unsent.
bool fitsParameters(const char* tag, int len, int fixed) {
    if (len >= 0 && len <= ArqTransceiver::kMaxParameters - fixed) return true;
    Log::e(tag, "Bad args: data length = %d", len);
    return false;
}
}  // namespace

int ArqLcdCpp::draw(const char* tag, uint8_t id, const std::shared_ptr<ArqTransceiver>& t, bool defaultTimeOut) {
    if (!mArqService) {
        // The request will not go out, so the parameters already written are dropped.
        t->clearParameters();
        Log::e(tag, "ArqService NULL Error!");
        return -1;
    }
    if (defaultTimeOut) t->setArqTimeOut();
    const int ret = sendRecvMessage(kType, id, t);
    if (ret < 0) {
        Log::e(tag, "IO Error!");
        return -1;
    }
    const int respond = t->getFrameRespond();
    // The status is judged by its low 16 bits alone.
    if ((respond & 0xFFFF) != 0) {
        Log::e(tag, "unknown error: respond = %d  ret =  %d", respond, ret);
        return -2;
    }
    return 0;
}

int ArqLcdCpp::lcdClear() { return draw("ArqLcdCpp.lcdClear", 0x01, transceiver()); }

int ArqLcdCpp::lcdReverse(int mode) {
    auto t = transceiver();
    t->write(mode);
    return draw("ArqLcdCpp.lcdReverse", 0x02, t);
}

int ArqLcdCpp::lcdBacklight(int mode) {
    auto t = transceiver();
    t->write(mode);
    // Passes false so that `draw` leaves the transceiver's time-out as it is.
    return draw("ArqLcdCpp.lcdBacklight", 0x03, t, false);
}

int ArqLcdCpp::lcdGrayCtrl(int level) {
    auto t = transceiver();
    t->write(level);
    return draw("ArqLcdCpp.lcdGaryCtrl", 0x04, t);
}

int ArqLcdCpp::lcdVline(int x, int y, int height) {
    auto t = transceiver();
    t->write(x), t->write(y), t->write(height);
    return draw("ArqLcdCpp.lcdVline", 0x05, t);
}

int ArqLcdCpp::lcdHline(int x, int y, int width) {
    auto t = transceiver();
    t->write(x), t->write(y), t->write(width);
    return draw("ArqLcdCpp.lcdHline", 0x06, t);
}

int ArqLcdCpp::lcdString(int x, int y, const uint8_t* text, int len) {
    // A null text becomes an empty one and is still sent, with length 0.
    if (text == nullptr) len = 0;
    // The 4 stands for x, y and the two length bytes; an image adds width and height, which makes
    // 6.
    if (!fitsParameters("ArqLcdCpp.lcdString", len, 4)) return -2;
    auto t = transceiver();
    t->write(x), t->write(y);
    t->appendParameterDec2Bcd(len, 2);
    t->appendParameter(text, len);
    return draw("ArqLcdCpp.lcdString", 0x07, t);
}

int ArqLcdCpp::lcdImg(int x, int y, int width, int height, const uint8_t* image, int len) {
    if (image == nullptr) len = 0;
    if (!fitsParameters("ArqLcdCpp.lcdImg", len, 6)) return -2;
    auto t = transceiver();
    t->write(x), t->write(y), t->write(width), t->write(height);
    t->appendParameterDec2Bcd(len, 2);
    t->appendParameter(image, len);
    return draw("ArqLcdCpp.lcdImg", 0x08, t);
}

int ArqLcdCpp::lcdShowDialog(const DialogLine& title, const DialogLine& line1, const DialogLine& line2,
                             const DialogLine& line3) {
    auto t = transceiver();
    for (const DialogLine* line : {&title, &line1, &line2, &line3}) {
        // The length must fit one byte and match the bytes appended below: 300 becomes 255, and a
        // negative length or a null text becomes 0.
        const int len = line->text == nullptr ? 0 : std::clamp(line->len, 0, 255);
        t->write(line->x);
        t->write(len);
        t->appendParameter(line->text, len);
    }
    return draw("ArqLCD.lcdShowDialog", 0x09, t);
}

int ArqLcdCpp::lcdShowDesk() {
    static constexpr const char* tag = "ArqLCD.lcdShowDesk";
    auto t = transceiver();
    if (!mArqService) {
        Log::e(tag, "ArqService NULL Error!");
        return -1;
    }
    t->setArqTimeOut();
    const int ret = sendRecvMessage(kType, 0x0A, t);
    if (ret < 0) {
        Log::e(tag, "IO Error! ret %d", ret);
        return -1;
    }
    // The reply's status is not read; any exchange that does not fail counts as success.
    return 0;
}

std::optional<fnd::Bytes> arqTextCut(const std::optional<std::string>& utf8, size_t limit) {
    std::optional<fnd::Bytes> whole = arqText(utf8);
    if (!whole || whole->size() <= limit) return whole;
    // The encoding has no shift state: the bytes of a prefix of the text are a prefix of the bytes.
    size_t kept = 0;
    // Adds up the encoded size one character at a time and stops before the limit is passed. With
    // a limit of 255 and two-byte characters, 127 of them make 254; the next would make 256, so
    // 254 bytes are kept.
    for (size_t at = 0; at < utf8->size();) {
        // The minimum keeps a sequence broken off at the end of the text from reaching past it.
        const size_t n = std::min<size_t>(size_t(utf8Length(uint8_t((*utf8)[at]))), utf8->size() - at);
        const std::optional<fnd::Bytes> one = fnd::text::toGB18030(std::string_view(*utf8).substr(at, n));
        if (!one || kept + one->size() > limit) break;
        kept += one->size();
        at += n;
    }
    whole->resize(kept);
    return whole;
}

int ArqLcd::lcdString(int x, int y, const std::optional<std::string>& text) {
    const std::optional<fnd::Bytes> bytes = arqText(text);
    return pCppObj->lcdString(x, y, dataOf(bytes), sizeOf(bytes));
}

int ArqLcd::lcdShowDialog(const MposDialogContent& c) {
    // The array owns the encoded bytes while the dialog lines just point into them, so it must
    // live until the call returns. Cutting at 255 here means the clamp in the lower method never
    // has to split a character.
    const std::optional<fnd::Bytes> texts[] = {arqTextCut(c.title, 255), arqTextCut(c.line1, 255),
                                               arqTextCut(c.line2, 255), arqTextCut(c.line3, 255)};
    auto line = [](int x, const std::optional<fnd::Bytes>& text) {
        return ArqLcdCpp::DialogLine{x, dataOf(text), sizeOf(text)};
    };
    return pCppObj->lcdShowDialog(line(c.titleX, texts[0]), line(c.line1X, texts[1]), line(c.line2X, texts[2]),
                                  line(c.line3X, texts[3]));
}

}  // namespace zf200
