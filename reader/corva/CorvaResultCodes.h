#pragma once
// What each transport of the Corva reader does with a result code of the reply parser: the one listener
// callback that follows, and whether the reply timer is stopped. Data for the audio capture handler (per
// modem) and the Bluetooth link.
#include <cstdint>

#include "platform/foundation/Bytes.h"

namespace corva {

enum class CorvaLink { Audio4k, AudioF2F, AudioFsk, Bluetooth };

struct CorvaReaction {
    enum class Callback {
        None,
        DataArrive,  // dataArrive with the record and status 0
        OnTimeout,
        WaitingForCardSwipe,
        WaitingForCardSwipeForDeZero,
        SecondReturnDataFromDeZero,
        EmvOperationWaitiing,
        OnError,  // onError with errorCode and errorMessage
    };
    Callback callback = Callback::None;
    bool stopTimer = false;       // stop the reply timer first
    bool logTimerCancel = false;  // log "SDK Timer Cancelded"
    int errorCode = 0;
    const char* errorMessage = "";

    friend bool operator==(const CorvaReaction&, const CorvaReaction&) = default;
};

// The reaction to a parser result on a link. The F2F modem tells the card read (code 0x9n) from the other
// commands by the reply when it waits for a card; a result outside the table gets no reaction.
CorvaReaction corvaReaction(CorvaLink link, int result, fnd::ByteView reply);

}  // namespace corva
