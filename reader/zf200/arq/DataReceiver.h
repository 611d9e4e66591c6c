#pragma once
// The entry for bytes from the reader: each notification goes to the link service, and the end of the link
// wakes a waiting exchange.
#include <memory>

#include "platform/foundation/Bytes.h"

namespace zf200 {

class DataReceiver {
public:
    static std::shared_ptr<DataReceiver> sharedInstance();
    int onArqDataReceived(fnd::ByteView data);
    void onArqFinishService();
};

}  // namespace zf200
