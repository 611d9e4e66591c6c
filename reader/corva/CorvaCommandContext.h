#pragma once
// What the Corva command builders leave behind for the reply parser, per transport: how the last commands
// were issued, the prepared print pages and the CA public-key repair state. Builders run on the caller's
// thread and the parser on the reply thread, so every read and write goes through the context's lock.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Sync.h"

namespace corva {

enum class CorvaTransport { Audio, Bluetooth };

struct CorvaCommandValues {
    int ctrlmode = 0;   // bit 0x08: swipe reply carries its track lengths; bit 0x02: it ends with a MAC
    int ctrlmode2 = 0;  // kept for the audio EMV command, not read
    int mode0293 = 0;   // which fields the 02/93 reply holds
    int mode02A0 = 0;   // which fields the 02/A0 reply holds
    int randLen = 0;    // random length of the last EMV transaction command
    std::array<uint8_t, 8> ac_check_mac{};  // expected MAC of the 02/06 reply; all zero: no comparison
    bool corva_getksn = false;              // an audio KSN request is outstanding
    // Print job.
    std::vector<fnd::Bytes> prtList;
    int PCnt = 0;
    // CA public-key repair.
    bool icNewUpdate = false;
    int pggNum = 0;
};

class CorvaCommandContext {
public:
    explicit CorvaCommandContext(CorvaTransport transport) : transport_(transport) {}

    CorvaTransport transport() const { return transport_; }

    // A copy of the values as they stand.
    CorvaCommandValues snapshot() const;
    // Changes the values under the lock.
    void update(const std::function<void(CorvaCommandValues&)>& change);

private:
    const CorvaTransport transport_;
    mutable fnd::Mutex m_;
    CorvaCommandValues values_;
};

}  // namespace corva
