#pragma once
// The Corva command set of one transport: every command is a 6-byte header and a payload, built as bytes
// and returned as lower-case hex text for the driver to send. The builders record in the transport's
// command context what the reply parser needs to know, and refuse (nothing) a length-prefixed field over
// 255 bytes or a command over the 500-byte work area instead of sending a wrong length. The print job and
// the CA public-key repair send their pages through the owner themselves.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaCommandContext.h"
#include "reader/corva/CorvaReplyOwner.h"
#include "reader/corva/Transactioninfo.h"

namespace corva {

// The header in front of every command: 0x00, class, code, the reader's time-out in seconds (also the
// host's reply timer) and the big-endian payload length.
struct CorvaCommandHeader {
    static constexpr size_t kSize = 6;
    uint8_t commandClass = 0;
    uint8_t code = 0;
    uint8_t timeout = 0;
    uint16_t length = 0;

    std::array<uint8_t, kSize> bytes() const {
        return {0x00, commandClass, code, timeout, uint8_t(length >> 8), uint8_t(length & 0xFF)};
    }
};

class CorvaCommandSet : public std::enable_shared_from_this<CorvaCommandSet> {
public:
    static constexpr size_t kWorkArea = 500;
    static constexpr size_t kMaxPrintLine = 200;
    static constexpr size_t kMaxPrintText = 1500;
    static constexpr size_t kMaxPrintPages = 15;

    CorvaCommandSet(CorvaTransport transport, CorvaReplyOwner& owner);

    CorvaTransport transport() const { return context_.transport(); }
    CorvaCommandContext& context() { return context_; }
    CorvaReplyOwner& owner() { return owner_; }

    // Fixed commands.
    std::string Request_GetKsn();
    std::optional<std::string> f2f_getksn();  // audio only
    std::string Request_GetExtKsn();
    std::string Request_GetRandom(int length);
    std::string Request_VT();
    std::string Request_Exit();
    std::string Request_BatLevel();
    std::string Request_ReTrans();
    std::string getTerminalType();
    std::string Request_PrtState();
    std::string Request_GetCardNo(int timeout);
    std::string Request_GetTrackPlaintext(int timeout);
    std::optional<std::string> cashboxControl(int value);  // audio only

    // Commands with a payload.
    std::optional<std::string> display(std::string_view text, int timer);
    std::optional<std::string> Request_GetDes(int mode, int keyIndex, fnd::ByteView random, int time);
    std::optional<std::string> Request_GetPin(int mode, int keyIndex, fnd::ByteView cash, fnd::ByteView random,
                                              fnd::ByteView panData, int time);
    std::optional<std::string> Request_GetMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data);
    // Data of 12 bytes or more ends with the reader's MAC: its first 4 bytes become the expected MAC.
    std::optional<std::string> Request_CheckMac(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data);
    // mac must hold at least 8 bytes when data is not empty; the first 8 are sent.
    std::optional<std::string> Request_CheckMac2(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data,
                                                 fnd::ByteView mac);
    std::optional<std::string> Request_CheckMacEx(int mode, int keyIndex, fnd::ByteView random, fnd::ByteView data,
                                                  fnd::ByteView mac);
    std::optional<std::string> Get_Userinput(int mode, int timeout, int min, int max, int keyindex,
                                             fnd::ByteView random, fnd::ByteView title);
    std::optional<std::string> Request_ConOper(int mode, fnd::ByteView random, fnd::ByteView cash,
                                               fnd::ByteView appendData, int time);
    std::optional<std::string> Request_ExtConOper(int mode, fnd::ByteView random, fnd::ByteView cash,
                                                  fnd::ByteView appendData, int time);
    std::optional<std::string> Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                                      int CtrlMode, fnd::ByteView random, fnd::ByteView cash,
                                                      fnd::ByteView appendData, int time);
    std::optional<std::string> startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data,
                                             int time);  // audio only
    std::optional<std::string> f2f_getMiWenCiKa(int ctrlMode, int tiemout, fnd::ByteView rand,
                                                fnd::ByteView fjData);  // audio only
    // The EMV transaction command; CtrlMode must hold 4 bytes.
    std::optional<std::string> stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex,
                                               fnd::ByteView CtrlMode, fnd::ByteView random, fnd::ByteView cash,
                                               fnd::ByteView appendData, int time, const Transactioninfo& info);
    std::optional<std::string> Request_DataEnc(int first, int TimeOut, int Mode, fnd::ByteView random,
                                               fnd::ByteView data);
    std::optional<std::string> Request_ReNewKey(int mode, fnd::ByteView PinKey, fnd::ByteView MacKey,
                                                fnd::ByteView DesKey);
    std::optional<std::string> Request_ReNewVT(fnd::ByteView vendor, fnd::ByteView terid);
    std::optional<std::string> Request_ThroughOrders(int first, int OrdersIndex, fnd::ByteView OrdersData,
                                                     int TimeOut);
    std::optional<std::string> UpdateTerminalParameters(int first, int pageNum, fnd::ByteView data, int time);
    // prefix must hold 2 bytes.
    std::optional<std::string> secondIssuance(fnd::ByteView prefix, fnd::ByteView data, int time);
    std::optional<std::string> Request_ReNewTMK(fnd::ByteView mainKey, int time);  // Bluetooth only
    // Key indexes 0-99 and keys as hex text of up to 99 characters, paired in order; Bluetooth only.
    std::optional<std::string> Request_ReNewTMK2(const std::vector<int>& indexes,
                                                 const std::vector<std::string>& mainKeys, int time);
    // One print page: page number and total pages 1-15.
    std::optional<std::string> Request_PrtData(int page, int totalPackage, int count, fnd::ByteView data);

    // Splits the text lines (each led by its two format characters) into print pages and sends the first;
    // the reader asks for the others. -1 when a line is not 2 to 200 bytes in GB 18030 or the job needs
    // more than 15 pages; -1 and dataArrive -4 when the text exceeds 1500 bytes. Nothing is sent then.
    int rmPrint2(const std::vector<std::string>& lines, int pCnt);
    int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen);
    // Sends the page the reader asked for; false when the job has no such page.
    bool sendPrintPage(int wanted, int total);

    // Sends the next page of the CA public-key repair while pages remain.
    void publickeyRepair();
    // The repair page of an index: 0 carries key index 03, 1 key index 02. Nothing when the page number is
    // out of range or the key's modulus setting is missing or of the wrong length.
    static std::optional<fnd::Bytes> repairPage(int pageNum);

private:
    std::string fixed(uint8_t commandClass, uint8_t code, int timeout, fnd::ByteView payload = {});

    CorvaReplyOwner& owner_;
    CorvaCommandContext context_;
};

// Padding the data with zeros to whole 8-byte blocks and XOR-ing the blocks; nothing for empty data.
std::optional<std::array<uint8_t, 8>> XOR8(fnd::ByteView data);

}  // namespace corva
