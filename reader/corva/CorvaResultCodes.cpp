/*
 * Turns a parser result into the next step for one link: at most one callback, and whether the
 * reply timer is stopped first. A constant table has a row per result and a column per link; the
 * lookup returns the matching cell, except for one case that also reads the reply. It only
 * describes the reaction, and carrying it out is left to the caller.
 */
#include "reader/corva/CorvaResultCodes.h"

namespace corva {

namespace {

using C = CorvaReaction::Callback;

constexpr CorvaReaction kNone{};
constexpr CorvaReaction kData{C::DataArrive};
// Stops the timer and logs that, with no callback to the listener.
constexpr CorvaReaction kCancelTimer{C::None, true, true};
constexpr CorvaReaction only(C callback) { return {callback}; }
constexpr CorvaReaction error(int code, const char* message) { return {C::OnError, false, false, code, message}; }

struct Row {
    int result;
    CorvaReaction audio4k, audioF2F, audioFsk, bluetooth;
};

// The decimal codes equal the parser's reply statuses: 134 is 0x86, 129 is 0x81, 242 is 0xF2 and
// 252 is 0xFC.
constexpr CorvaReaction kIcError = error(134, "ic卡操作失败，请重新插卡");
constexpr CorvaReaction kTrackError = error(129, "磁道数据解析失败，请重新刷卡");
constexpr CorvaReaction kSubcommandError = error(242, "不识别的子命令");
constexpr CorvaReaction kCommandError = error(252, "命令失败");

// The F2F waiting row is resolved by the reply (WaitingForCardSwipe stands for both there).
constexpr Row kRows[] = {
    {0, {C::DataArrive, true}, kData, kData, kData},
    {1, kNone, kCancelTimer, kNone, kNone},
    {-1, kNone, kCancelTimer, kNone, kNone},
    {-3, only(C::OnTimeout), only(C::OnTimeout), kNone, only(C::OnTimeout)},
    {-4, only(C::WaitingForCardSwipe), only(C::WaitingForCardSwipe), kNone, only(C::WaitingForCardSwipe)},
    {-5, kNone, only(C::SecondReturnDataFromDeZero), kNone, kNone},
    {-8, kNone, kCancelTimer, kNone, only(C::EmvOperationWaitiing)},
    {-9, kIcError, kIcError, kNone, kNone},
    {-10, kTrackError, kTrackError, kNone, kNone},
    {-11, kSubcommandError, kSubcommandError, kNone, kNone},
    {-12, kCommandError, kCancelTimer, kNone, kNone},
    {-18, only(C::EmvOperationWaitiing), kCancelTimer, kNone, kNone},
    {-100, kNone, kCancelTimer, kNone, kNone},
    {-200, kNone, kCancelTimer, kNone, kNone},
};

}  // namespace

// The reply matters only for -4 on F2F. Byte 5 is the code, after three header bytes, 0x00 and the
// class: 0x91 >> 4 is 9 and keeps the row's callback, while 0x81 or a reply of five bytes or fewer
// gives the DeZero one. The size is tested first so that a short reply is not read past its end.
CorvaReaction corvaReaction(CorvaLink link, int result, fnd::ByteView reply) {
    for (const auto& row : kRows) {
        if (row.result != result) continue;
        switch (link) {
        case CorvaLink::Audio4k:
            return row.audio4k;
        case CorvaLink::AudioF2F:
            // The hex text's 11th character is the high digit of the code: 9 for the card read.
            if (result == -4 && !(reply.size() > 5 && (reply[5] >> 4) == 0x9))
                return only(C::WaitingForCardSwipeForDeZero);
            return row.audioF2F;
        case CorvaLink::AudioFsk:
            return row.audioFsk;
        case CorvaLink::Bluetooth:
            return row.bluetooth;
        }
    }
    // A result without a row, such as -2, ends here.
    return kNone;
}

}  // namespace corva
