// The EMV, card, amount, key, CAPK, firmware-update and printing commands and the replies that answer
// them. Until they are built, a command here sends nothing and such a reply, once acknowledged and its
// wait ended, changes nothing more.
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {

void ZazuDad0Controller::checkCard(const fnd::Dictionary&) {}
void ZazuDad0Controller::cancelCheckCard() {}
void ZazuDad0Controller::startEmvWithData(const fnd::Dictionary&, const fnd::Dictionary&) {}
bool ZazuDad0Controller::setAmount(const std::string&, const std::string&, const std::string&, int,
                                   const fnd::Array&) {
    return false;
}
void ZazuDad0Controller::cancelSetAmount() {}
void ZazuDad0Controller::enableInputAmount(const fnd::Dictionary&) {}
void ZazuDad0Controller::enableInputAmount(const std::string&, const fnd::Array&) {}
void ZazuDad0Controller::disableInputAmount() {}
void ZazuDad0Controller::selectApplication(int) {}
void ZazuDad0Controller::cancelSelectApplication() {}
void ZazuDad0Controller::startPinEntry() {}
void ZazuDad0Controller::cancelPinEntry() {}
void ZazuDad0Controller::bypassPinEntry() {}
void ZazuDad0Controller::sendFinalConfirmResult(bool) {}
void ZazuDad0Controller::sendServerConnectivity(bool) {}
void ZazuDad0Controller::sendOnlineProcessResult(const std::string&) {}
void ZazuDad0Controller::sendVerifyIDResult(bool) {}
void ZazuDad0Controller::getEmvCardData() {}
void ZazuDad0Controller::injectSessionKey(const fnd::Dictionary&) {}
void ZazuDad0Controller::sendPrintData(const fnd::Bytes&) {}
void ZazuDad0Controller::getCAPKList() {}
void ZazuDad0Controller::getCAPKDetail(const fnd::Bytes&) {}
void ZazuDad0Controller::findCAPKLocation(const fnd::Bytes&) {}
void ZazuDad0Controller::updateCAPK(const fnd::Bytes&) {}
void ZazuDad0Controller::getEmvReportList() {}
void ZazuDad0Controller::getEmvReport(const fnd::Bytes&) {}
void ZazuDad0Controller::zazuDad0Ota(const fnd::Value&) {}

void ZazuDad0Controller::handleCheckCardResult(const std::string&) {}
void ZazuDad0Controller::handleEncryptDataReply(const Reply&) {}
void ZazuDad0Controller::handleIccReply(const Reply&) {}
void ZazuDad0Controller::handleKeyExchangeReply(const Reply&) {}
void ZazuDad0Controller::handlePhoneNumberReply(const Reply&) {}
void ZazuDad0Controller::handleReferralReply(const Reply&) {}
void ZazuDad0Controller::handleKeyInjectionReply(const Reply&) {}
void ZazuDad0Controller::handleVerifyIDReply(const Reply&) {}
void ZazuDad0Controller::handlePinRequestReply(const Reply&) {}
void ZazuDad0Controller::handleEmvNoticeReply(const Reply&) {}
void ZazuDad0Controller::handleTransactionResultReply(const Reply&) {}
void ZazuDad0Controller::handleDeviceInfoReply(const Reply&) {}
void ZazuDad0Controller::handleSetAmountRequestReply(const Reply&) {}
void ZazuDad0Controller::handlePowerDownReply(const Reply&) {}
void ZazuDad0Controller::handleAmountConfirmReply(const Reply&) {}
void ZazuDad0Controller::handleCardWaitReply(const Reply&) {}
void ZazuDad0Controller::handleFinalConfirmReply(const Reply&) {}
void ZazuDad0Controller::handleDeviceReturnAmountReply(const Reply&) {}
void ZazuDad0Controller::handlePrinterReply(const Reply&) {}
void ZazuDad0Controller::handleTerminalSettingReply(const Reply&) {}
void ZazuDad0Controller::handleCAPKReply(const Reply&) {}

}  // namespace zenta
