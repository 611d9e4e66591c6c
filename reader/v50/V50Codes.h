#pragma once
// The two code tables of an exchange with the reader: what the link did (V50LinkStatus) and how the
// exchange ended (V50ResultCode).
namespace v50 {

enum V50LinkStatus : int {
    kLinkNotConnected = 0,
    kLinkPacketRead = 1,
    kLinkTimedOut = 2,
    kLinkReadBusy = 3,
    kLinkWritten = 4,
    kLinkNothingToWrite = 5,
    kLinkWriteBusy = 6,
};

enum V50ResultCode : int {
    kResultOk = 0,
    kResultSendFailed = 1,
    kResultNotReady = 2,
    kResultTimedOut = 3,
    kResultReadBusy = 4,
    kResultCheckFailed = 5,
    kResultRefused = 6,
    kResultCancelled = 7,
    kResultNotConnected = 8,
};

// The reader's result byte.
inline constexpr unsigned char kReplyOk = 0x00;
inline constexpr unsigned char kReplyCancelled = 0xFE;

}  // namespace v50
