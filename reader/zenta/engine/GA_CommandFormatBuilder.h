#pragma once
// Turns a command into the exact byte frame a reader of the current client code expects, and holds that
// client code's link settings. Frames C01 to C11 and the PadSwiper generic command; see the .cpp for the
// layouts. The builder keeps the playing time and a debug hex text of the last frame.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "reader/zenta/engine/GA_ApiCommand.h"

namespace zenta {

class GA_CommandFormatBuilder : public fnd::Object {
public:
    // Settings; the values are those of a new builder.
    int clientCode = 0;
    int audioCallbackCode = 0;
    double outputFrequency = 0;    // Hz
    double inputFrequency = 0;     // Hz
    double audioVolume = 1.0;      // 0.0 to 1.0
    double signalPlayingTime = 0;  // seconds, of the last frame built
    std::string Debug_SendHexString;
    bool isEnableCommandHistory = false;
    bool isEnableAudio = false;
    bool isEnableBTv2 = false;
    bool isEnableBTv4 = false;
    int subProtocolVersion = 0;  // 1 gives commands 0xD0/0xD1 of format C08 a three-byte length

    // Writes the default settings row of clientCode; codes without a row leave the settings as they are.
    void setDefaultSettingByClientCode();

    // The frame of the current client code; nothing when the code has no byte frame for this command.
    std::optional<fnd::Bytes> getWholeCommandData(uint8_t cmdID, bool isResend, fnd::ByteView data,
                                                  bool isRequirePreamble, bool isRequireDummy,
                                                  int commandFormat);
    std::optional<fnd::Bytes> getWholeCommandData(uint8_t cmdID, bool isResend, fnd::ByteView data,
                                                  bool isRequirePreamble, bool isRequireDummy);
    std::optional<fnd::Bytes> getWholeCommandData(uint8_t cmdID, bool isResend, fnd::ByteView data);

    // Channel frame of the newest readers (client code 13), and its channel data alone.
    fnd::Bytes getWholeCommandData_C11(const GA_ApiCommand& command);
    fnd::Bytes getChannelData_C11(const GA_ApiCommand& command) const;
    // The same from the dictionary form of the command (GA_ApiCommand::fromDictionary).
    fnd::Bytes getWholeCommandData_C11(const fnd::Dictionary& apiCommand);
    fnd::Bytes getChannelData_C11(const fnd::Dictionary& apiCommand) const;

    // Per-format builders, normally reached through getWholeCommandData.
    fnd::Bytes getWholeCommandData_C01(bool isResend, fnd::ByteView data);
    fnd::Bytes getWholeCommandData_C03(uint8_t cmdID, bool isResend, fnd::ByteView data);
    fnd::Bytes getWholeCommandData_C04(uint8_t cmdID, bool isResend, fnd::ByteView data);
    fnd::Bytes getWholeCommandData_C05(uint8_t cmdID, bool isResend, fnd::ByteView data, int numOfPreamble,
                                       int numOfDummy, int commandFormat);
    fnd::Bytes getWholeCommandData_C06(uint8_t cmdID, bool isResend, fnd::ByteView data);
    fnd::Bytes getWholeCommandData_C07(uint8_t cmdID, bool isResend, fnd::ByteView data);
    fnd::Bytes getWholeCommandData_C08(uint8_t cmdID, bool isResend, fnd::ByteView data, int numOfPreamble,
                                       int numOfDummy);
    fnd::Bytes getWholeCommandData_C09(uint8_t cmdID, bool isResend, fnd::ByteView data, int numOfPreamble,
                                       int numOfDummy);
    fnd::Bytes getWholeCommandData_C10(uint8_t cmdID, bool isResend, fnd::ByteView data, int numOfPreamble,
                                       int numOfDummy);
    // The body always begins with 0x22; cmdID is not written.
    fnd::Bytes getWholeCommandData_PadSwiperGenericCommand(uint8_t cmdID, std::array<uint8_t, 2> cmdSetID,
                                                           fnd::ByteView data);

    // signalPlayingTime = length × 8 / outputFrequency seconds (0 while no output frequency is set).
    void updataSignalPlayingTime(int length);

    // Bytes of a C01 body that are preceded by the escape byte 0xD6.
    static bool isRequireAppendEscapeChar(uint8_t byte);

private:
    void finishFrame(const fnd::Bytes& frame, const std::string& debugPrefix = {});
};

}  // namespace zenta
