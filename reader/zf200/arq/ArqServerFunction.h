#pragma once
// The base of every command class: one exchange of a command over the link service, and the facade
// construction that installs the application's sender and a fresh transceiver on the service.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

#include "reader/zf200/arq/ArqService.h"

namespace zf200 {

class ArqServerFunction {
public:
    explicit ArqServerFunction(std::shared_ptr<ArqService> service);
    virtual ~ArqServerFunction() = default;

    // Sends the transceiver's parameters as (type, id) and waits for the reply: 0 or a negative code.
    int sendRecvMessage(uint8_t type, uint8_t id, const std::shared_ptr<ArqTransceiver>& transceiver);

protected:
    // The service's current transceiver, held by the caller to the end of its exchange; a fresh one when the
    // service has none (the exchange then fails on the missing service or sender).
    std::shared_ptr<ArqTransceiver> transceiver() const;
    // sendRecvMessage with the command convention for a failed exchange: logs "IO Error!" and gives -1.
    int exchange(std::string_view tag, uint8_t type, uint8_t id, const std::shared_ptr<ArqTransceiver>& t);

    std::shared_ptr<ArqService> mArqService;
};

// A text for the reader's display or file names as GB 18030 bytes; a missing text, or one that cannot be
// converted, is nothing.
std::optional<fnd::Bytes> arqText(const std::optional<std::string>& utf8);

// The data pointer of an optional byte buffer: null when it is missing, never null when it is present.
inline const uint8_t* dataOf(const std::optional<fnd::Bytes>& bytes) {
    static const uint8_t kEmpty = 0;
    if (!bytes) return nullptr;
    return bytes->empty() ? &kEmpty : bytes->data();
}
inline int sizeOf(const std::optional<fnd::Bytes>& bytes) { return bytes ? int(bytes->size()) : 0; }

// What every facade does on construction: the sender goes into a new wrapper on the service, a new
// transceiver replaces the service's, and the command object is built on the service.
template <class Command>
class ArqFacade {
public:
    explicit ArqFacade(std::shared_ptr<DataTransmit> sender) {
        auto service = ArqService::sharedInstance();
        service->setDataTransmit(std::make_shared<DataTransmitWrapper>(std::move(sender)));
        service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
        pCppObj = std::make_unique<Command>(service);
    }
    Command& command() { return *pCppObj; }

protected:
    std::unique_ptr<Command> pCppObj;
};

}  // namespace zf200
