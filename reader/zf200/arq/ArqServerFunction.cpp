/*
 * Carries out one command exchange for the command classes. sendRecvMessage turns the
 * transceiver's accumulated parameters into a package, has the link service send it and block for
 * the reply, and leaves that reply in the same transceiver for the caller to read. A command must
 * therefore keep one transceiver from its first parameter to its last read. exchange wraps this
 * for callers that need only success or failure.
 */
#include "reader/zf200/arq/ArqServerFunction.h"

#include <string>

#include "platform/foundation/Text.h"
#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr const char* kTag = "ArpServerFunction";
}

ArqServerFunction::ArqServerFunction(std::shared_ptr<ArqService> service) : mArqService(std::move(service)) {
    if (!mArqService) Log::e(kTag, "mArqService == null");
}

std::shared_ptr<ArqTransceiver> ArqServerFunction::transceiver() const {
    std::shared_ptr<ArqTransceiver> t = mArqService ? mArqService->getTransceiver() : nullptr;
    if (!t) t = std::make_shared<ArqSimpleTransceiver>();
    return t;
}

int ArqServerFunction::sendRecvMessage(uint8_t type, uint8_t id, const std::shared_ptr<ArqTransceiver>& t) {
    if (!mArqService || !t) {
        Log::e(kTag, "mArqService == null");
        if (t) t->clearParameters();
        return -1000;
    }
    int len = 0;
    const uint8_t* package = t->buildSendPackage(type, id, len);
    // The parameters are in the package now (or refused): the next command starts with none.
    t->clearParameters();
    if (package == nullptr) {
        Log::e(kTag, "sendRecvMessage arqbuf == null.");
        return -2;
    }
    const int timeOut = t->getArqTimeOut();
    // arqSendReceive waits only while this flag is down; left up from an earlier reply, it would
    // report success without waiting.
    t->setReceiveFlag(false);
    const int r = mArqService->arqSendReceive(package, len, timeOut, t);
    if (r != 0) {
        Log::e(kTag, "Send or receive frame error, Code: %d", r);
        return r;
    }
    Log::i(kTag, "send and receive a frame success.");
    t->setReceiveFlag(true);
    return 0;
}

int ArqServerFunction::exchange(std::string_view tag, uint8_t type, uint8_t id,
                                const std::shared_ptr<ArqTransceiver>& t) {
    // Folds -1000, -2 and the link's own failure codes into -1.
    if (sendRecvMessage(type, id, t) < 0) {
        Log::e(tag, "IO Error!");
        return -1;
    }
    return 0;
}

std::optional<fnd::Bytes> arqText(const std::optional<std::string>& utf8) {
    if (!utf8) return std::nullopt;
    return fnd::text::toGB18030(*utf8);
}

}  // namespace zf200
