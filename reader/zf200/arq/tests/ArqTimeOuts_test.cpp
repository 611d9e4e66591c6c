// Every command against a reader that never answers: each waits exactly its own time-out (not the one the
// command before it set, except where it keeps it on purpose) and reports the failure under its own tag.
#include <gtest/gtest.h>

#include "reader/zf200/arq/ArqEmvFileCpp.h"
#include "reader/zf200/arq/ArqEmvLibCpp.h"
#include "reader/zf200/arq/ArqEncryptionCpp.h"
#include "reader/zf200/arq/ArqFileOpsCpp.h"
#include "reader/zf200/arq/ArqKeyCpp.h"
#include "reader/zf200/arq/ArqKeyRelCpp.h"
#include "reader/zf200/arq/ArqLcdCpp.h"
#include "reader/zf200/arq/ArqMagcCpp.h"
#include "reader/zf200/arq/ArqMiscCpp.h"
#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

// Drives the command classes through one table of calls, each made against a simulated reader told
// to stay silent. The rig runs a call on a worker thread and moves virtual time to the row's
// deadline, then just past it. The test adds two checks of its own: one request went out, and the
// failure was logged under the expected tag. Since the command objects share one pipe, the rows
// run as a sequence and their order is part of the test.
class ArqTimeOuts : public ArqRig {};

TEST_F(ArqTimeOuts, EachCommandWaitsItsOwnTimeOutAndLogsUnderItsTag) {
    // All command objects are built on the same pipe, so a time-out set through one object can
    // still be in force for a command of another. Separate pipes would hide a command that forgets
    // to set its own.
    ArqLcd lcd{pipe};
    ArqKey key{pipe};
    ArqMagc magc{pipe};
    ArqIcc icc{pipe};
    ArqEmvLib emv{pipe};
    ArqEmvCommon common{pipe};
    ArqEmvFile files{pipe};
    ArqEncryption enc{pipe};
    ArqInput input{pipe};
    ArqKeyRel keys{pipe};
    ArqSecurity security{pipe};
    ArqMisc misc{pipe};
    ArqFile file{pipe};

    // The lambdas below capture these locals by reference and run on the worker thread, so they
    // must outlive the table and the loop. Their contents are not checked, because no reply
    // arrives to fill them.
    fnd::Bytes out;
    uint8_t byte = 0;
    MagcCard card;
    EmvParam param;
    EmvReturn ret;
    PinInput_II pin;
    // This value sets the expected wait of both PIN rows, pinInput and commPinInput: 30 gives 30s,
    // with no extra second, whereas getKey turns 5000 ms into 6s.
    pin.setTimeOutS(30);
    // Filler for keys, data and file contents. The values do not matter without a reply, but the
    // lengths must let each command get as far as sending its request.
    const fnd::Bytes eight(8, 1), sixteen(16, 2);
    struct Case {
        const char* name;
        // Must return the command's int result, since the rig expects -1 on time-out. getDate
        // returns no int, so its row maps an empty result to -1.
        std::function<int()> call;
        // The exact virtual wait: a command that ends earlier or later fails. As no real time
        // passes, even the 24h of enterCmdMode costs nothing.
        fnd::Duration wait;
        // Compared as a whole string, so it has to match the logged tag letter for letter, even
        // where that differs from the method's name or several commands share one.
        const char* tag;
    };
    // Keep the order when adding rows. lcdBacklight sets no time-out, so it expects the 10s left
    // by getAsciiStr (9000 ms plus a second) just before it. Rows after a long wait show the
    // opposite: lcdReverse is back to 3s after getKey's 6s, and setDate after 24h.
    const Case kCases[] = {
        {"lcdClear", [&] { return lcd.lcdClear(); }, 3s, "ArqLcdCpp.lcdClear"},
        {"getKey", [&] { return key.getKey(byte, 5000); }, 6s, "ArqKey.getKey"},
        {"lcdReverse", [&] { return lcd.lcdReverse(1); }, 3s, "ArqLcdCpp.lcdReverse"},
        {"getAsciiStr", [&] { return key.getAsciiStrNWriteAtX(0, 0, 1, 6, 1, 0, 9000, out); }, 10s, "ArqKey.getAsciiStr"},
        {"lcdBacklight keeps it", [&] { return lcd.lcdBacklight(1); }, 10s, "ArqLcdCpp.lcdBacklight"},
        {"lcdGrayCtrl", [&] { return lcd.lcdGrayCtrl(1); }, 3s, "ArqLcdCpp.lcdGaryCtrl"},
        {"lcdVline", [&] { return lcd.lcdVline(1, 1, 1); }, 3s, "ArqLcdCpp.lcdVline"},
        {"lcdHline", [&] { return lcd.lcdHline(1, 1, 1); }, 3s, "ArqLcdCpp.lcdHline"},
        {"lcdString", [&] { return lcd.lcdString(1, 1, "x"); }, 3s, "ArqLcdCpp.lcdString"},
        {"lcdImg", [&] { return lcd.lcdImg(1, 1, 1, 1, eight); }, 3s, "ArqLcdCpp.lcdImg"},
        {"lcdShowDialog", [&] { return lcd.lcdShowDialog({}); }, 3s, "ArqLCD.lcdShowDialog"},
        {"getTransAmount", [&] { return key.getTransAmountAtX(0, 0, 30000, out); }, 31s, "ArqKey.getTransAmount"},
        {"lcdShowDesk", [&] { return lcd.lcdShowDesk(); }, 3s, "ArqLCD.lcdShowDesk"},
        {"magcRead", [&] { return magc.magcRead(card); }, 6s, "ArqMagc::magcRead"},
        {"iccPresent", [&] { return icc.iccPresent(out); }, 3s, "ArqIccCpp::iccPresent"},
        {"startEmv", [&] { return emv.startEmv(param, ret); }, 120s, "Arq.EmvStartWithEmvRet"},
        {"stopEmv", [&] { return emv.stopEmv(1, 1); }, 3s, "Arq.StopEmv"},
        {"getEmvData", [&] { return emv.getEmvData(1, {0x95}, out, 4000); }, 4s, "Arq.getEmvData"},
        {"emvInit", [&] { return common.emvInit(1); }, 3s, "Arq.EmvInit"},
        {"emvConfigSet", [&] { return files.emvConfigSet(EmvConfig()); }, 3s, "Arq.EmvConfigSet"},
        {"emvAidUpdate", [&] { return files.emvAidUpdate(eight); }, 3s, "Arq.EmvAidUpdate"},
        {"emvCapkUpdate", [&] { return files.emvCapkUpdate(eight); }, 3s, "Arq.EmvCapkUpdate"},
        {"sha1", [&] { return enc.sha1(eight, out); }, 3s, "ArqEncryption"},
        {"sha256", [&] { return enc.sha256(eight, out); }, 3s, "ArqEncryption"},
        {"desOperation", [&] { return enc.desOperationMode(1, eight, eight, out); }, 3s, "ArqEncryption"},
        {"des3Operation", [&] { return enc.des3OperationMode(1, sixteen, eight, out); }, 3s, "ArqEncryption"},
        {"macCalculate", [&] { return enc.macCalculateIndex(1, eight, std::nullopt, out); }, 3s, "ArqEncryption"},
        {"pinInput", [&] { return input.pinInput(pin, out); }, 30s, "ArqKeyRel"},
        {"pinCipherText", [&] { return enc.pinCipherTextIndex(1, "1234", std::nullopt, out); }, 3s, "ArqEncryption"},
        {"trackEncrypt", [&] { return enc.trackEncryptIndex(1, eight, std::nullopt, out); }, 3s, "ArqEncryption"},
        {"commPinInput", [&] { return input.commPinInput(1, pin, std::nullopt, out); }, 30s, "commPinInput"},
        {"commMac", [&] { return enc.commMac(1, eight, std::nullopt, out); }, 3s, "commMac"},
        {"commDataEncrypt", [&] { return enc.commDataEncrypt(1, eight, std::nullopt, out); }, 3s, "commDataEncrypt"},
        {"commTrackEncrypt", [&] { return enc.commTrackEncrypt(1, "1234", "", std::nullopt, out); }, 3s,
         "commTrackEncrypt"},
        {"clearAllKeyGroups", [&] { return keys.clearAllKeyGroups(); }, 3s, "ArqKeyRel"},
        {"keyInjection", [&] { return keys.keyInjection(); }, 90s, "ArqKeyRel"},
        {"clearSpeKeyGroup", [&] { return keys.clearSpeKeyGroupFid(1, 1); }, 3s, "ArqKeyRel"},
        {"importMainKeyGroup", [&] { return keys.importMainKeyGroupFid(1, 1, eight, std::nullopt, std::nullopt); }, 3s,
         "ArqKeyRel"},
        {"importWorkKeyGroup", [&] { return keys.importWorkKeyGroupFid(1, 1, 1, eight, std::nullopt, std::nullopt); },
         3s, "ArqKeyRel"},
        {"setCurKeyGroup", [&] { return keys.setCurKeyGroupFid(1, 1); }, 3s, "ArqKeyRel"},
        {"getCurKeyGroup", [&] { return keys.getCurKeyGroup(out); }, 3s, "ArqKeyRel"},
        {"getKeyGroupStatus", [&] { return keys.getKeyGroupStatusFid(1, 1, byte); }, 3s, "ArqKeyRel"},
        {"crlInjection", [&] { return keys.crlInjection(); }, 90s, "ArqKeyRel"},
        {"importDukptKeyGroup",
         [&] {
             // The four optional arguments are left empty; the command must still send its request
             // and wait.
             return keys.importDukptKeyGroup(1, sixteen, std::nullopt, std::nullopt, eight, std::nullopt, std::nullopt);
         },
         3s, "ArqKeyRel.importDukptKeyGroup"},
        {"getCurrKsn", [&] { return keys.getCurrKsn(out); }, 3s, "ArqKeyRel.getCurrKsn"},
        {"getStatus", [&] { return security.getStatus(out); }, 3s, "ArqSecurityCpp.getStatus"},
        {"echo", [&] { return misc.echoWithOutPermissionTimeout(2500); }, 2500ms, "ArqMisc"},
        {"buzzerCtl", [&] { return misc.buzzerCtlRepeat(2, 1000, 500); }, 3500ms, "ArqMisc"},
        {"led", [&] { return misc.ledId(1, 1); }, 3s, "ArqMisc"},
        {"enterCmdMode", [&] { return misc.enterCmdMode(); }, 24h, "ArqMisc"},
        {"setDate", [&] { return misc.setDate("20260101000000"); }, 3s, "ArqMisc"},
        {"setDateWithOutPermission", [&] { return misc.setDateWithOutPermission("20260101000000"); }, 3s, "ArqMisc"},
        {"getDate", [&] { return misc.getDate() ? 0 : -1; }, 3s, "ArqMisc"},
        {"getRnd", [&] { return misc.getRnd(out, 8); }, 3s, "ArqMisc"},
        {"readNvSram", [&] { return misc.readNvSramOffset(0, 8, out); }, 3s, "ArqMisc"},
        {"writeNvSram", [&] { return misc.writeNvSramOffset(0, 8, eight); }, 3s, "ArqMisc"},
        {"getSystemInfo", [&] { return misc.getSystemInfoIndex(1, out); }, 3s, "ArqMisc"},
        {"setSystemInfo", [&] { return misc.setSystemInfoKey(1, 1); }, 3s, "ArqMisc"},
        {"getRdpVer", [&] { return misc.getRdpVer(out); }, 3s, "ArqMisc"},
        {"FileOpen", [&] { return file.FileOpen("a", 0); }, 3s, "ArqFileCpp.FileOpen"},
        {"FileClose", [&] { return file.FileClose(1); }, 3s, "ArqFileCpp.FileClose"},
        {"FileRead", [&] { return file.FileRead(1, out, 8); }, 3s, "ArqFileCpp.FileRead"},
        {"FileWrite", [&] { return file.FileWrite(1, eight, 8); }, 3s, "ArqFileCpp.FileWrite"},
        {"FileLseek", [&] { return file.FileLseek(1, 0, 0); }, 3s, "ArqFileCpp.FileLseek"},
        {"FileUnlink", [&] { return file.FileUnlink("a"); }, 3s, "ArqFileCpp.FileUnlink"},
        {"FileGetFileSize", [&] { return file.FileGetFileSize("a"); }, 3s, "ArqFileCpp.FileGetFileSize"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Many rows share a tag such as ArqMisc, so without this an earlier row's failure line
        // would satisfy the check below.
        logs.clear();
        // The reader's request list grows over the whole test, so the row is judged by the
        // difference.
        const size_t before = sent();
        // Silence is injected anew for each row, because it covers one command and the next would
        // be answered.
        expectTimeOutAt(c.call, c.wait);
        // Exactly one more request shows that the command reached the reader and was not sent
        // again while waiting.
        EXPECT_EQ(sent(), before + 1);
        const auto lines = logs.lines();
        // Tag, level and prefix must all match on the same line. The text after "IO Error!" is
        // free, and other lines may be logged as well.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const fnd::LogLine& l) {
            return l.tag == c.tag && l.level == fnd::LogLevel::Error && l.message.rfind("IO Error!", 0) == 0;
        })) << "no failure line under " << c.tag;
    }
}

}  // namespace
}  // namespace zf200::testing
