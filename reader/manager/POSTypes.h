#pragma once
// The vocabulary of the reader subsystem: reader types and their names, the command, progress and
// Bluetooth-state codes, and the order number in the form the ZENTA and Corva readers take.
#include <cstdint>
#include <string>
#include <string_view>

// A reader model. 0: no reader detected; above 20: a Bluetooth reader; anything else: the audio jack.
using POSType = int32_t;

inline constexpr POSType kPOSTypeNone = 0;
inline constexpr POSType kPOSTypeCorvaPrint = 3;
// The audio-jack reader assumed whenever no audio-jack type is known.
inline constexpr POSType kPOSTypeDefault = 6;
inline constexpr POSType kPOSTypeLastAudio = 20;

inline constexpr bool isBluetoothPOSType(POSType type) { return type > kPOSTypeLastAudio; }

// The number a manager gives each card read it starts; every card, PIN and state an adapter reports names the
// read it belongs to, and a manager takes only its current read's. 0 names no read.
using ReadNumber = uint64_t;
inline constexpr ReadNumber kNoRead = 0;

// The command a manager is serving.
enum POSCOMMType : int32_t {
    POSCOMMNone = 0,
    POSCOMMDetect = 10,
    POSCOMMGetPsam = 11,
    POSCOMMGetCardNo = 12,
    POSCOMMGetCardData = 13,
};

// Progress of a card read, reported to the screen's state block with a message.
enum POSStateType : int32_t {
    POSStateWaitingForCard = 1,  // the screen shows the swipe prompt
    POSStateEnded = 2,           // the read ended without a result (time-out, cancel, error)
    POSStateBusy = 3,            // a busy notice that screens ignore
    // The reader shows the amount and waits for the cardholder to confirm it there: the screen shows the prompt
    // with the message as its title, and its Cancel ends the read at the reader too.
    POSStateWaitingForConfirm = 4,
};

// Bluetooth link states reported with a message.
enum POSBTStateType : int32_t {
    POSBTStatePoweredOff = 1,    // "请开启蓝牙开关"
    POSBTStateNotConnected = 2,  // "设备未连接"
    POSBTStateConnected = 3,     // "连接成功"
    POSBTStateScanTimeout = 5,   // "搜索超时"
};

// The name of a reader type ("ZENTA_EMV"), "UNKNOWN" for codes without a reader.
std::string posTypeString(POSType type);

// Each UTF-16 code unit of the order id as the decimal text of its code minus 18: "12" -> "3132".
std::string ReaderOrderID(std::string_view orderId);
