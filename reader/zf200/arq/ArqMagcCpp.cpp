/*
 * Runs the magnetic card read and the chip slot query. For the read, the `MagcCard` object both
 * writes the request and parses the reply, while the code here sets the wait and maps each status
 * to a result. The slot query copies five status bytes to the caller.
 */
#include "reader/zf200/arq/ArqMagcCpp.h"

#include "reader/zf200/arq/Log.h"

namespace zf200 {

int ArqMagcCpp::magcRead(MagcCard* magc) {
    static constexpr const char* tag = "ArqMagc::magcRead";
    if (magc == nullptr) {
        Log::e(tag, "Bad args: magc can't be null.");
        return -2;
    }
    auto t = transceiver();
    magc->buildTransceiver(t.get());
    // The link waits a second longer than the card's own time-out, which leaves the reader time to
    // report 0x0302 itself.
    t->setArqTimeOut(magc->getTimeout() + 1000);
    if (exchange(tag, 0x03, 0x01, t) < 0) return -1;
    if (const int c83 = t->check83TypeRespond(); c83 != 0) return c83;
    const int respond = t->getFrameRespond();
    switch (respond) {
    case 0x0000: {
        // The parser's result is returned unchanged, so a read with status 0 can still fail.
        const int r = magc->analyseTransceiver(t.get());
        if (r != 0) Log::e(tag, "####### Fatal error!!! ######");
        return r;
    }
    case 0x0301:
        Log::e(tag, "Failed: Read magc failed.");
        return -3;
    case 0x0302:
        Log::e(tag, "TimeOut: Read magc timeout.");
        return -4;
    case 0x0303:
        Log::e(tag, "user press ESC to Quit.");
        return -5;
    case 0x0304:
        Log::e(tag, "Failed: Read magc track1 failed.");
        return -6;
    case 0x0305:
        Log::e(tag, "Failed: Read magc track2 failed.");
        return -7;
    case 0x0306:
        Log::e(tag, "Failed: Read magc track3 failed.");
        return -8;
    case 0x0307:
        // The reader's answer to a swipe wait while a chip card sits in its slot: the card flow goes on with
        // the chip read, so this is no error.
        Log::i(tag, fnd::format("IC card in the slot: respond =  %d", respond));
        return -9;
    // Unknown statuses share -9 with the chip card case above; the log alone tells them apart.
    default:
        Log::e(tag, "###### unknown error: respond =  %d", respond);
        return -9;
    }
}

int ArqIccCpp::iccPresent(uint8_t* status, int capacity) {
    static constexpr const char* tag = "ArqIccCpp::iccPresent";
    if (status == nullptr) {
        Log::e(tag, "Bad args: status == null");
        return -2;
    }
    // Checked before sending, since the reply is copied as five bytes.
    if (capacity < 5) {
        Log::e(tag, "Bad args: status.length = %d < 5", capacity);
        return -2;
    }
    auto t = transceiver();
    t->setArqTimeOut();
    if (exchange(tag, 0x04, 0x01, t) < 0) return -1;
    const int respond = t->getFrameRespond();
    // A short reply is treated like a bad status and gives -3.
    if (respond == 0 && t->getFrameData(status, capacity, 0, 5) == 5) return 0;
    Log::e(tag, "unknown error: respond = %d", respond);
    return -3;
}

int ArqIcc::iccPresent(fnd::Bytes& status) {
    uint8_t buf[5];
    const int r = pCppObj->iccPresent(buf, int(sizeof buf));
    if (r == 0) status.assign(buf, buf + 5);
    return r;
}

}  // namespace zf200
