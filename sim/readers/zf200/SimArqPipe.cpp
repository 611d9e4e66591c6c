/*
 * Host frames enter the reader synchronously, inside the send call, while its output is handed to
 * whatever DataReceiver::sharedInstance() returns for each chunk.
 */
#include "sim/readers/zf200/SimArqPipe.h"

#include "reader/zf200/arq/DataReceiver.h"

namespace sim {

SimArqPipe::SimArqPipe(SimArqReader& reader) : reader_(reader) {
    reader_.setOutput([](const fnd::Bytes& chunk) { zf200::DataReceiver::sharedInstance()->onArqDataReceived(chunk); });
}

int32_t SimArqPipe::_arq_send_frame(const uint8_t* bytes, int32_t len) {
    if (override_) {
        // Used once; that frame never reaches the reader.
        const int32_t accepted = *override_;
        override_.reset();
        return accepted;
    }
    return reader_.receive(fnd::ByteView(bytes, size_t(len)));
}

}  // namespace sim
