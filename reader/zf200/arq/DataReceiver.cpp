/*
 * Forwards received bytes and the end-of-link signal to the shared ArqService, keeping no state of
 * its own; the service's result goes back to the caller unchanged.
 */
#include "reader/zf200/arq/DataReceiver.h"

#include "platform/foundation/Shared.h"
#include "reader/zf200/arq/ArqService.h"

namespace zf200 {

std::shared_ptr<DataReceiver> DataReceiver::sharedInstance() { return fnd::Shared<DataReceiver>::instance(); }

int DataReceiver::onArqDataReceived(fnd::ByteView data) {
    return ArqService::sharedInstance()->arqOnFrameReceived(data.data(), int(data.size()));
}

void DataReceiver::onArqFinishService() { ArqService::sharedInstance()->OnFinishService(); }

}  // namespace zf200
