/*
 * Builds the terminal configuration from fixed values plus three caller strings, and converts text
 * parameter entries to bytes for the EMV file object's update calls. The AID and CAPK loads share
 * one loop, differing only in their list and update call. No state is kept here between calls.
 */
#include "reader/zf200/DeviceAbout.h"

#include <vector>

#include "reader/zf200/Tool.h"
#include "reader/zf200/ZF200EmvParameters.h"

namespace zf200 {

namespace {

// Goes in list order and returns the first nonzero result: if the third of five entries returns 7,
// the result is 7, two are already sent and the last two are not tried. An empty list gives 0.
template <class Update>
int sendAll(const std::vector<std::string>& entries, Update update) {
    for (const std::string& entry : entries)
        if (const int r = update(stringToHexData(entry)); r != 0) return r;
    return 0;
}

}  // namespace

EmvConfig DeviceAbout::emvConfig(const std::string& terminaName, const std::string& merchId,
                                 const std::string& merchName) {
    EmvConfig config;
    config.setStatus(52);
    config.setEcIndicator(true);
    config.setSmIndicator(false);
    config.setTransRefConv(1234567);
    config.setType(34);
    config.setTransCurrCode(231);
    config.setTransCurrExp(2);
    config.setTransRefCurrCode(321);
    config.setTransRefCurrExp(6);
    config.setTermCountryCode(326);
    config.setStatusCheck(false);
    config.setDefaultDdol("9f94952abcde");
    config.setDefaultTdol("11223344556677889912");
    config.setAcqId(1232321);
    config.setTerminalId(terminaName);
    config.setMerCategoryCode(123);
    config.setMerchantId(merchId);
    config.setMerchantName(merchName);
    config.setIfdSerialNum("aaffbbcc");
    config.setPosEntry(5);
    config.setFallbackPosentry(128);
    return config;
}

int DeviceAbout::initEmvConfigSet(ArqEmvFile& file, const std::string& terminaName, const std::string& merchId,
                                  const std::string& merchName) {
    return file.emvConfigSet(emvConfig(terminaName, merchId, merchName));
}

int DeviceAbout::setEmvAid(ArqEmvFile& file) {
    return sendAll(ZF200EmvParameters::aidEntries(), [&](const fnd::Bytes& b) { return file.emvAidUpdate(b); });
}

// No position is remembered, so calling again after a refusal starts from the first entry.
int DeviceAbout::setEmvCapk(ArqEmvFile& file) {
    return sendAll(ZF200EmvParameters::capkEntries(), [&](const fnd::Bytes& b) { return file.emvCapkUpdate(b); });
}

}  // namespace zf200
