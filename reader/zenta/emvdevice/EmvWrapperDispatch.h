#pragma once
// What the two public wrappers share: the callback name of a record ("PS_" removed, cut at the first ':'),
// the table-driven dispatch that queues one main-queue block per delegate call, and the input clamps.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"

namespace zenta {

// "PS_onBTv4Disconnected:isReset:callFrom:" -> "onBTv4Disconnected".
std::string wrapperCallbackName(const fnd::Dictionary& record);
// The callbacks that write a detailed debug message of their own instead of the generic one.
bool isOwnDebugCallbackName(std::string_view name);
// A copy of the dictionary whose integer under key, when present, stays when it is 0 to maxValue and
// becomes fallback otherwise (negative values are out of range).
fnd::Dictionary clampWrapperEnum(fnd::Dictionary dict, std::string_view key, int maxValue, int fallback);
// The input of an EMV start with five equal time-outs; "emvOption" is 1 only for option 1.
fnd::Dictionary wrapperStartEmvInput(int emvOption, int timeout);
// The generic "sendApdu" input; the length is left out for the PKCS#7 form (marker 6).
fnd::Dictionary wrapperSendApduInput(const std::string& apdu, int formatMarker, int apduLength);
// The amount dictionary with the transaction type clamped to 0 to 8.
fnd::Dictionary wrapperAmountInput(const std::string& amount, const std::string& cashbackAmount,
                                   const std::string& currencyCode, int transactionType);

// Whether a firmware-update controller's description names the one accepted controller.
bool isAcceptedOtaController(const fnd::Dictionary& dict);

// Short readers of a callback record's fields, for the wrappers' dispatch tables.
namespace wrapper_record {
template <class W>
int e1(const W& w, const fnd::Dictionary& r) { return w.getEnumByPsDataDict(r, kKey_Wrapper_EnumValue1); }
inline bool b1(const fnd::Dictionary& r) { return WrapperRecord::getDictData_BoolValue(r); }
inline int i1(const fnd::Dictionary& r) { return WrapperRecord::getDictData_IntValue(r, kKey_Wrapper_IntValue1); }
inline std::string s1(const fnd::Dictionary& r) {
    return WrapperRecord::getDictData_StringData(r, kKey_Wrapper_StringData1);
}
inline std::string s2(const fnd::Dictionary& r) {
    return WrapperRecord::getDictData_StringData(r, kKey_Wrapper_StringData2);
}
inline fnd::Dictionary dd(const fnd::Dictionary& r) { return WrapperRecord::getDictData_DictData(r); }
inline fnd::Array aa(const fnd::Dictionary& r) { return WrapperRecord::getDictData_ArrayData(r); }
}  // namespace wrapper_record

// One row of a wrapper's dispatch table: the callback name and the blocks it queues, in order.
template <class W, class D>
struct WrapperDispatchEntry {
    using Block = void (*)(W&, D&, const fnd::Dictionary&);
    const char* name;
    Block first;
    Block second = nullptr;
};

// Queues the generic debug message (when on and the name writes none of its own) and the blocks of the
// first row whose name equals the record's; a name in no row is dropped. Each block reads the wrapper's
// delegate when it runs and does nothing without one.
template <class W, class D, std::size_t N>
void dispatchWrapperRecord(W& wrapper, const fnd::Dictionary& record, const WrapperDispatchEntry<W, D> (&table)[N]) {
    const std::string name = wrapperCallbackName(record);
    std::shared_ptr<W> self = std::static_pointer_cast<W>(wrapper.shared_from_this());
    if (wrapper.isDebugLogEnabled() && !isOwnDebugCallbackName(name)) {
        fnd::DispatchQueue::main().async([self, name] { self->triggerOnReturnDebugModeMessage(name, true); });
    }
    for (const auto& entry : table) {
        if (name != entry.name) continue;
        for (auto block : {entry.first, entry.second}) {
            if (!block) continue;
            fnd::DispatchQueue::main().async([self, record, block] {
                if (auto d = self->delegate()) block(*self, *d, record);
            });
        }
        return;
    }
}

}  // namespace zenta
