/*
 * Builds the byte frame for a command in the layout that the current client code selects.
 * getWholeCommandData switches on clientCode and hands over to a per-format builder; C07 chooses
 * again by command id, and C11 takes a whole GA_ApiCommand instead of an id and data. Builders
 * append in wire order, note where the checksummed part begins, and mostly end in finishFrame,
 * which records playing time and hex text. That record is shared state, overwritten by the next
 * frame. Set clientCode and the output frequency before building, since both the layout and the
 * playing time depend on them.
 */
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"

#include <algorithm>
#include <cstdio>

#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/engine/GA_ClientCodeDefaultSettings.h"
#include "reader/zenta/engine/GA_ValidateSignalResult.h"

namespace zenta {
namespace {

constexpr int kPreambleBytes = 16;
constexpr int kDummyBytes = 1;

void appendZeros(fnd::Bytes& out, int count) {
    // A negative count adds nothing; without the test its conversion to size_t would ask for an
    // enormous insert.
    if (count > 0) out.insert(out.end(), size_t(count), 0x00);
}

void append(fnd::Bytes& out, fnd::ByteView data) { out.insert(out.end(), data.begin(), data.end()); }

// Two-byte lengths are written high byte first; lengths beyond 16 bits keep their low 16 bits.
void appendLengthHighFirst(fnd::Bytes& out, size_t length) {
    // A length of 300 (0x012C) is written as 01 2C.
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
}

// CRC-8 over out[from..end).
uint8_t crcFrom(const fnd::Bytes& out, size_t from) {
    // The start index leaves the preamble and start bytes out of the checksum. Call this before
    // any trailing bytes are appended, because it runs to the current end of the frame.
    return GA_getCRC8_CCITT(fnd::ByteView(out).subspan(from));
}

std::string format(const char* fmt, int value) {
    char buffer[48];
    // snprintf cuts the text to the buffer and always terminates it, so a longer format would lose
    // its end, not overflow.
    std::snprintf(buffer, sizeof buffer, fmt, value);
    return buffer;
}

}  // namespace

// Assigning clientCode does not load its settings; this call does. It leaves subProtocolVersion,
// the last playing time and the debug text alone. For code 5, for example, the output frequency
// becomes 3150 Hz, which later playing times are computed from.
void GA_CommandFormatBuilder::setDefaultSettingByClientCode() {
    auto row = GA_ClientCodeDefaultSettings(clientCode);
    if (!row) return;
    audioCallbackCode = row->audioCallbackCode;
    outputFrequency = row->outputFrequency;
    inputFrequency = row->inputFrequency;
    audioVolume = row->audioVolume;
    isEnableCommandHistory = row->isEnableCommandHistory;
    isEnableAudio = row->isEnableAudio;
    isEnableBTv2 = row->isEnableBTv2;
    isEnableBTv4 = row->isEnableBTv4;
}

std::optional<fnd::Bytes> GA_CommandFormatBuilder::getWholeCommandData(uint8_t cmdID, bool isResend,
                                                                       fnd::ByteView data,
                                                                       bool isRequirePreamble,
                                                                       bool isRequireDummy, int commandFormat) {
    // The two flags matter only to client codes 7 and 13; the other codes use fixed preamble and
    // dummy counts or a layout that has its own. Likewise commandFormat is read only for codes 0,
    // 4 and 7.
    const int preamble = isRequirePreamble ? kPreambleBytes : 0;
    const int dummy = isRequireDummy ? kDummyBytes : 0;
    switch (clientCode) {
        case 0:
            // Formats 1 to 4 become the second set id byte, so format 3 sends set id 00 03. The
            // generic command does not write cmdID, so in these formats the id is lost unless the
            // data carries it.
            if (commandFormat >= 1 && commandFormat <= 4)
                return getWholeCommandData_PadSwiperGenericCommand(cmdID, {0x00, uint8_t(commandFormat)}, data);
            return getWholeCommandData_C04(cmdID, isResend, data);
        case 1:
        case 2:
            return getWholeCommandData_C03(cmdID, isResend, data);
        case 3:
            return getWholeCommandData_C01(isResend, data);
        case 4:
            if (commandFormat == 1) return getWholeCommandData_C04(cmdID, isResend, data);
            // This code gets 16 preamble bytes and one dummy byte even when the caller passes
            // false for both flags.
            return getWholeCommandData_C05(cmdID, isResend, data, kPreambleBytes, kDummyBytes, commandFormat);
        case 5:
            return getWholeCommandData_C06(cmdID, isResend, data);
        case 6:
        case 9:
            return getWholeCommandData_C07(cmdID, isResend, data);
        case 7:
            return getWholeCommandData_C05(cmdID, isResend, data, preamble, dummy, commandFormat);
        case 8:
            return getWholeCommandData_C08(cmdID, isResend, data, kPreambleBytes, kDummyBytes);
        case 10:
            return getWholeCommandData_C09(cmdID, isResend, data, 0, 0);
        case 11:
            return getWholeCommandData_C08(cmdID, isResend, data, 0, 0);
        case 12:
            return getWholeCommandData_C10(cmdID, isResend, data, 0, 0);
        case 13:
            // Everything but the start-up command goes as a channel frame (getWholeCommandData_C11).
            if (cmdID != 0x50) return std::nullopt;
            // Format 0x50 is fixed here whatever the caller passed, so the resend byte is 0x80, or
            // 0x81 for a resend.
            return getWholeCommandData_C05(cmdID, isResend, data, preamble, dummy, 0x50);
        default:
            return std::nullopt;
    }
}

std::optional<fnd::Bytes> GA_CommandFormatBuilder::getWholeCommandData(uint8_t cmdID, bool isResend,
                                                                       fnd::ByteView data,
                                                                       bool isRequirePreamble,
                                                                       bool isRequireDummy) {
    // Format 0 selects C04 for client code 0 and C05 for client code 4.
    return getWholeCommandData(cmdID, isResend, data, isRequirePreamble, isRequireDummy, 0);
}

std::optional<fnd::Bytes> GA_CommandFormatBuilder::getWholeCommandData(uint8_t cmdID, bool isResend,
                                                                       fnd::ByteView data) {
    return getWholeCommandData(cmdID, isResend, data, true, true, 0);
}

// 00×16, 01, 9B, escaped (00, data, CRC-8 of both), B9, 00×5. The command id is not part of the frame.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C01(bool /*isResend*/, fnd::ByteView data) {
    fnd::Bytes body;
    body.reserve(data.size() + 2);
    body.push_back(0x00);
    append(body, data);
    // The argument is evaluated before the byte is added, so the checksum covers the leading 00
    // and the data but not itself.
    body.push_back(GA_getCRC8_CCITT(body));

    fnd::Bytes frame;
    // The worst case escapes every body byte, which doubles the body; the 24 covers 16 preamble
    // bytes, 01, 9B, B9 and 5 trailing zeros.
    frame.reserve(body.size() * 2 + 24);
    appendZeros(frame, kPreambleBytes);
    frame.push_back(0x01);
    frame.push_back(0x9B);
    int escapes = 0;
    for (uint8_t b : body) {
        // Escaping comes after the CRC, so the checksum is over the unescaped bytes and may itself
        // need an escape. A body byte 0x9B goes out as D6 9B, while the real start and end marks
        // are written outside this loop and stay bare.
        if (isRequireAppendEscapeChar(b)) {
            frame.push_back(0xD6);
            ++escapes;
        }
        frame.push_back(b);
    }
    frame.push_back(0xB9);
    appendZeros(frame, 5);
    finishFrame(frame, format("[EscChar: %d]: ", escapes));
    return frame;
}

// 00×3, 01, id, length low, length high, data, CRC-8 (id, length, data), 00, 00.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C03(uint8_t cmdID, bool /*isResend*/,
                                                            fnd::ByteView data) {
    fnd::Bytes frame;
    frame.reserve(data.size() + 10);
    appendZeros(frame, 3);
    frame.push_back(0x01);
    const size_t body = frame.size();
    frame.push_back(cmdID);
    // The low byte goes first here, unlike in the formats that use appendLengthHighFirst: 300 is
    // written as 2C 01.
    frame.push_back(uint8_t(data.size()));
    frame.push_back(uint8_t(data.size() >> 8));
    append(frame, data);
    frame.push_back(crcFrom(frame, body));
    appendZeros(frame, 2);
    finishFrame(frame);
    return frame;
}

// 00×80, 01, id, length byte (0xFF for 0x1B and 0x21), data, CRC-8 (id, length byte, data), 00.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C04(uint8_t cmdID, bool /*isResend*/,
                                                            fnd::ByteView data) {
    fnd::Bytes frame;
    frame.reserve(data.size() + 85);
    appendZeros(frame, 80);
    frame.push_back(0x01);
    const size_t body = frame.size();
    frame.push_back(cmdID);
    // One byte holds only lengths up to 255. With 300 data bytes it would read 0x2C although all
    // 300 are appended, so callers must keep the data within that limit for the ids that do not
    // use 0xFF.
    frame.push_back((cmdID == 0x1B || cmdID == 0x21) ? uint8_t(0xFF) : uint8_t(data.size()));
    append(frame, data);
    frame.push_back(crcFrom(frame, body));
    frame.push_back(0x00);
    finishFrame(frame);
    return frame;
}

// [00×n, 01], id, [resend byte, length high, length low], data, CRC-8 (id .. data), 00×dummy.
// The acknowledgement 0xF1 carries neither resend byte nor length; command 0x55 goes out unframed.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C05(uint8_t cmdID, bool isResend, fnd::ByteView data,
                                                            int numOfPreamble, int numOfDummy,
                                                            int commandFormat) {
    // This path skips finishFrame, so signalPlayingTime still describes the frame before it.
    if (cmdID == 0x55) {
        fnd::Bytes frame(data.begin(), data.end());
        Debug_SendHexString = fnd::toHex(frame);
        return frame;
    }
    fnd::Bytes frame;
    frame.reserve(data.size() + size_t(std::max(numOfPreamble, 0)) + size_t(std::max(numOfDummy, 0)) + 8);
    // Without a preamble the start byte 01 is left out too, and the frame begins at the command
    // id; C08 differs, as it writes 01 in either case.
    if (numOfPreamble >= 1) {
        appendZeros(frame, numOfPreamble);
        frame.push_back(0x01);
    }
    const size_t body = frame.size();
    frame.push_back(cmdID);
    if (cmdID != 0xF1) {
        // Bit 7 marks format 0x50 and bit 0 a resend, so the two combine without clashing.
        uint8_t resendByte = commandFormat == 0x50 ? 0x80 : 0x00;
        if (isResend) resendByte |= 0x01;
        frame.push_back(resendByte);
        appendLengthHighFirst(frame, data.size());
    }
    append(frame, data);
    frame.push_back(crcFrom(frame, body));
    // The dummy bytes follow the CRC, so it does not cover them, but finishFrame counts them in
    // the playing time.
    appendZeros(frame, numOfDummy);
    finishFrame(frame, format("[len: %d] ", int(frame.size())));
    return frame;
}

// 00×8, 01, 02, (F1: data[0], data[1] | id, resend byte, length high, length low, data), CRC-8 of all bytes
// after the 02, 03, 00. An acknowledgement without its two data bytes cannot be built: empty frame.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C06(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    // This test must come before data[0] and data[1] are read. Returning here also leaves the
    // debug text and playing time of the previous frame in place.
    if (cmdID == 0xF1 && data.size() < 2) return {};
    fnd::Bytes frame;
    frame.reserve(data.size() + 16);
    appendZeros(frame, 8);
    frame.push_back(0x01);
    frame.push_back(0x02);
    const size_t body = frame.size();
    // An acknowledgement writes neither 0xF1 nor a length, and data beyond the first two bytes is
    // dropped.
    if (cmdID == 0xF1) {
        frame.push_back(data[0]);
        frame.push_back(data[1]);
    } else {
        frame.push_back(cmdID);
        frame.push_back(isResend ? 0x01 : 0x00);
        appendLengthHighFirst(frame, data.size());
        append(frame, data);
    }
    frame.push_back(crcFrom(frame, body));
    frame.push_back(0x03);
    frame.push_back(0x00);
    finishFrame(frame);
    return frame;
}

// Chooses C05, the generic command or C04 by command id.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C07(uint8_t cmdID, bool isResend, fnd::ByteView data) {
    // Only the C05 branch carries the resend flag onto the wire; the generic command and C04
    // ignore it, so a resend of those ids is byte for byte the same frame.
    switch (cmdID) {
        case 0x08:
        case 0x26:
        case 0x28:
        case 0x78:
        case 0x7A:
            return getWholeCommandData_C05(cmdID, isResend, data, kPreambleBytes, kDummyBytes, 0);
        case 0x22:
            // The id need not be passed on in the frame, since the generic body starts with 0x22
            // by itself.
            return getWholeCommandData_PadSwiperGenericCommand(cmdID, {0x00, 0x00}, data);
        default:
            return getWholeCommandData_C04(cmdID, isResend, data);
    }
}

// 00×n, 01, id, length (00, high, low for 0xD0/0xD1 under sub-protocol 1, else one byte), data,
// CRC-8 (id, length, data), 00×dummy.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C08(uint8_t cmdID, bool /*isResend*/,
                                                            fnd::ByteView data, int numOfPreamble,
                                                            int numOfDummy) {
    fnd::Bytes frame;
    frame.reserve(data.size() + size_t(std::max(numOfPreamble, 0)) + size_t(std::max(numOfDummy, 0)) + 8);
    // A preamble count of 0, as client code 11 uses, still leaves the start byte 01 in front of
    // the id.
    appendZeros(frame, numOfPreamble);
    frame.push_back(0x01);
    const size_t body = frame.size();
    frame.push_back(cmdID);
    // Both conditions must hold for the long form. Then 300 data bytes give 00 01 2C; otherwise
    // the single byte keeps only 2C.
    if (subProtocolVersion == 1 && (cmdID == 0xD0 || cmdID == 0xD1)) {
        frame.push_back(0x00);
        appendLengthHighFirst(frame, data.size());
    } else {
        frame.push_back(uint8_t(data.size()));
    }
    append(frame, data);
    frame.push_back(crcFrom(frame, body));
    appendZeros(frame, numOfDummy);
    finishFrame(frame);
    return frame;
}

// The data itself; the playing time is left as it was.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C09(uint8_t /*cmdID*/, bool /*isResend*/,
                                                            fnd::ByteView data, int /*numOfPreamble*/,
                                                            int /*numOfDummy*/) {
    // Nothing is added, so the caller must supply data that is already a complete frame.
    fnd::Bytes frame(data.begin(), data.end());
    Debug_SendHexString = fnd::toHex(frame);
    return frame;
}

// 00, id, length high, length low, data; no checksum.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C10(uint8_t cmdID, bool /*isResend*/,
                                                            fnd::ByteView data, int /*numOfPreamble*/,
                                                            int /*numOfDummy*/) {
    fnd::Bytes frame;
    frame.reserve(data.size() + 4);
    frame.push_back(0x00);
    frame.push_back(cmdID);
    appendLengthHighFirst(frame, data.size());
    append(frame, data);
    finishFrame(frame);
    return frame;
}

// 00×16, 01, body (22 FF 00 00, length of set id + data high first, set id, data), CRC-8 of the body, 00.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_PadSwiperGenericCommand(uint8_t /*cmdID*/,
                                                                                std::array<uint8_t, 2> cmdSetID,
                                                                                fnd::ByteView data) {
    fnd::Bytes frame;
    frame.reserve(data.size() + 27);
    appendZeros(frame, kPreambleBytes);
    frame.push_back(0x01);
    const size_t body = frame.size();
    frame.insert(frame.end(), {0x22, 0xFF, 0x00, 0x00});
    // The 2 counts the set id bytes, which belong to the measured part: 10 data bytes give 00 0C.
    appendLengthHighFirst(frame, data.size() + 2);
    frame.push_back(cmdSetID[0]);
    frame.push_back(cmdSetID[1]);
    append(frame, data);
    frame.push_back(crcFrom(frame, body));
    frame.push_back(0x00);
    finishFrame(frame);
    return frame;
}

// Command id bytes, status, data length (high first), data, CRC-8 of all of these.
fnd::Bytes GA_CommandFormatBuilder::getChannelData_C11(const GA_ApiCommand& command) const {
    if (command.apiCommandID.empty()) return {};
    // The id is kept as hex text and may be more than one byte long, so the position of the status
    // byte depends on it.
    fnd::Bytes channel = GA_ValidateSignalResult::hexStringToBytes(command.apiCommandID);
    channel.reserve(channel.size() + command.apiCommandData.size() + 4);
    channel.push_back(command.cCommandStatus);
    // The length counts the command data alone, without id, status or CRC.
    appendLengthHighFirst(channel, command.apiCommandData.size());
    append(channel, command.apiCommandData);
    channel.push_back(GA_getCRC8_CCITT(channel));
    return channel;
}

// [00×16, 01, 10 (volume)], header, block, payload length (high first), payload, CRC-8 from the volume or
// header byte through the payload, [00]. The bracketed parts are added only for audio.
fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C11(const GA_ApiCommand& command) {
    // The start-up command leaves the channel format altogether: channel status, block numbers,
    // encryption flag and the audio choice are not used, and preamble and dummy byte are always
    // present.
    if (command.apiCommandID == "50")
        return getWholeCommandData_C05(0x50, command.isResend, command.apiCommandData, kPreambleBytes,
                                       kDummyBytes, 0x50);

    fnd::Bytes payload;
    // In a multi-block command the data goes out as it is, with no id, status or inner CRC added,
    // so those must already be in the blocks. Otherwise the channel data is wrapped by
    // getChannelData_C11. If neither case applies, the payload stays empty and a frame with length
    // 00 00 is still built.
    if (command.maxBlockIndex > 0 && !command.apiCommandData.empty())
        payload = command.apiCommandData;
    else if (!command.apiCommandID.empty())
        payload = getChannelData_C11(command);

    fnd::Bytes frame;
    frame.reserve(payload.size() + 24);
    if (command.isAudioCommand) {
        appendZeros(frame, kPreambleBytes);
        frame.push_back(0x01);
    }
    // Taken after the start byte and before the volume byte, so that an audio frame's CRC includes
    // the 0x10.
    const size_t body = frame.size();
    if (command.isAudioCommand) frame.push_back(0x10);
    // Bit 7 stands for encryption and bit 6 for a resend; both with channel status 1 give 0xC1.
    // The status must stay below 0x40, or its bits merge with these flags.
    uint8_t header = (command.isRequireChannelEncryption ? 0x80 : 0x00) + (command.isResend ? 0x40 : 0x00);
    frame.push_back(uint8_t(header | command.intChannelStatus));
    // The highest index takes the upper four bits and the current one the lower four: 3 and 1 give
    // 0x31. Both must be 0 to 15, since a larger current index would spill into the upper half.
    frame.push_back(uint8_t((unsigned(command.maxBlockIndex) << 4) | unsigned(command.currentBlockIndex)));
    appendLengthHighFirst(frame, payload.size());
    append(frame, payload);
    frame.push_back(crcFrom(frame, body));
    if (command.isAudioCommand) frame.push_back(0x00);
    finishFrame(frame, command.isLogChannelCommand ? "[Channel] " : "");
    return frame;
}

fnd::Bytes GA_CommandFormatBuilder::getWholeCommandData_C11(const fnd::Dictionary& apiCommand) {
    return getWholeCommandData_C11(GA_ApiCommand::fromDictionary(apiCommand));
}

// Being const, this leaves the debug text and playing time as they were, unlike the whole-frame
// form.
fnd::Bytes GA_CommandFormatBuilder::getChannelData_C11(const fnd::Dictionary& apiCommand) const {
    return getChannelData_C11(GA_ApiCommand::fromDictionary(apiCommand));
}

void GA_CommandFormatBuilder::updataSignalPlayingTime(int length) {
    // Each byte counts as eight bits at one bit per cycle: 95 bytes at 4000 Hz last 0.19 seconds.
    // The test avoids a division by zero on a builder whose settings are not loaded.
    signalPlayingTime = outputFrequency > 0 ? double(length) * 8.0 / outputFrequency : 0.0;
}

bool GA_CommandFormatBuilder::isRequireAppendEscapeChar(uint8_t byte) {
    // These are the start mark, the end mark and the escape byte itself, which needs an escape so
    // that a D6 in the data is not taken for one.
    return byte == 0x9B || byte == 0xB9 || byte == 0xD6;
}

void GA_CommandFormatBuilder::finishFrame(const fnd::Bytes& frame, const std::string& debugPrefix) {
    // Call this once the frame is complete, trailing bytes included, as the time is taken from its
    // full size.
    updataSignalPlayingTime(int(frame.size()));
    Debug_SendHexString = debugPrefix + fnd::toHex(frame);
}

}  // namespace zenta
