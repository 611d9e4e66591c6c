/*
 * Turns reader operations into the hex text of a command: a header with class, code, time-out and
 * length, then the payload. The Command builder collects the payload and yields no text once a
 * field could not be written. Values needed to read the reply go into the context, and a refused
 * command leaves them untouched. Builders return their text for the caller to send, whereas the
 * print job and the public-key repair send pages through the owner, one page per call of
 * sendPrintPage or publickeyRepair.
 */
#include "reader/corva/CorvaCommandSet.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "reader/corva/CorvaAudioFrame.h"

namespace corva {

namespace {

constexpr const char* kTag = "corva";

// One command in the work area. A field that cannot be written marks the command refused.
class Command {
public:
    Command(uint8_t commandClass, uint8_t code, int timeout) {
        header_.commandClass = commandClass;
        header_.code = code;
        // The header has one byte for the time-out, so only the low eight bits survive: 300 would
        // be sent as 44.
        header_.timeout = uint8_t(timeout);
    }

    Command& byte(int value) {
        payload_.push_back(uint8_t(value));
        return *this;
    }
    Command& bytes(fnd::ByteView data) {
        payload_.insert(payload_.end(), data.begin(), data.end());
        return *this;
    }
    // LV: one length byte, then the bytes.
    Command& lv(fnd::ByteView data) {
        // The length has to fit one byte: 256 bytes would be announced as 0. Empty data is valid
        // and leaves a lone zero byte.
        if (data.size() > 0xFF) refused_ = true;
        return byte(int(data.size())).bytes(data);
    }
    Command& xor8(fnd::ByteView data) {
        // Empty data has no block, so nothing is appended and the command is eight bytes shorter,
        // without being refused.
        if (auto block = XOR8(data)) bytes(*block);
        return *this;
    }
    Command& refuse() {
        refused_ = true;
        return *this;
    }

    std::optional<std::string> text() {
        // A refusal only shows here, which lets a builder go on chaining fields after one has
        // failed. The size is checked before it is narrowed to the 16-bit length, which counts the
        // payload without the header.
        if (refused_ || CorvaCommandHeader::kSize + payload_.size() > CorvaCommandSet::kWorkArea) return std::nullopt;
        header_.length = uint16_t(payload_.size());
        fnd::Bytes command;
        command.reserve(CorvaCommandHeader::kSize + payload_.size());
        const auto header = header_.bytes();
        command.insert(command.end(), header.begin(), header.end());
        command.insert(command.end(), payload_.begin(), payload_.end());
        return BinToHex(command);
    }

private:
    CorvaCommandHeader header_;
    fnd::Bytes payload_;
    bool refused_ = false;
};

// The current local date and time, "yyyyMMddHHmmss" read as hex digits: 7 BCD bytes.
fnd::Bytes bcdNow() {
    const auto text = fnd::DateFormatter::posix("yyyyMMddHHmmss").format(fnd::Clock::date());
    // Each pair of digits becomes one byte, so 14:05:07 ends the field with 0x14 0x05 0x07. Seven
    // zero bytes stand in if the text is not hex, which keeps the field at its fixed width.
    return HexToBin(text).value_or(fnd::Bytes(7, 0));
}

struct RepairKey {
    uint8_t index;
    const char* expiry;   // yyyyMMdd
    const char* setting;  // the modulus as hex text
    size_t modulusLength;
};

constexpr uint8_t kRepairRid[] = {0xA0, 0x00, 0x00, 0x03, 0x33};
constexpr uint8_t kRepairExponent = 0x03;
// The position in this table is the page number: page 0 carries key index 0x03 and page 1 key
// index 0x02. publickeyRepair stops at two pages, so its limit must change together with the
// number of entries.
constexpr RepairKey kRepairKeys[] = {
    {0x03, "20241231", "corva.caPublicKey03Modulus", 176},
    {0x02, "20211231", "corva.caPublicKey02Modulus", 144},
};

}  // namespace

std::optional<std::array<uint8_t, 8>> XOR8(fnd::ByteView data) {
    if (data.empty()) return std::nullopt;
    std::array<uint8_t, 8> block{};
    // Folds the data into eight bytes. With ten bytes, the last two land on positions 0 and 1, as
    // if the final block were filled up with zeros.
    for (size_t i = 0; i < data.size(); ++i) block[i % 8] ^= data[i];
    return block;
}

CorvaCommandSet::CorvaCommandSet(CorvaTransport transport, CorvaReplyOwner& owner)
    : owner_(owner), context_(transport) {}

std::string CorvaCommandSet::fixed(uint8_t commandClass, uint8_t code, int timeout, fnd::ByteView payload) {
    // The text is taken without a check, so a payload must fit the work area. The callers here
    // pass one byte at most.
    return *Command(commandClass, code, timeout).bytes(payload).text();
}

// --- Fixed commands ---

std::string CorvaCommandSet::Request_GetKsn() {
    // Only the audio link marks the request as outstanding, so the Bluetooth path returns before
    // the context is touched.
    if (transport() == CorvaTransport::Bluetooth) return fixed(0x02, 0x00, 4);
    context_.update([](CorvaCommandValues& v) { v.corva_getksn = true; });
    return fixed(0x02, 0x00, 3);
}

std::optional<std::string> CorvaCommandSet::f2f_getksn() {
    if (transport() != CorvaTransport::Audio) return std::nullopt;
    // The same command as Request_GetKsn, but with time-out 0 and without marking a KSN request as
    // outstanding.
    return fixed(0x02, 0x00, 0);
}

std::string CorvaCommandSet::Request_GetExtKsn() { return fixed(0x02, 0x80, 4); }

std::string CorvaCommandSet::Request_GetRandom(int length) {
    const uint8_t payload[] = {uint8_t(length)};
    return fixed(0x02, 0x02, 4, payload);
}

std::string CorvaCommandSet::Request_VT() { return fixed(0x02, 0x12, 4); }
std::string CorvaCommandSet::Request_Exit() { return fixed(0x09, 0x07, 4); }
std::string CorvaCommandSet::Request_BatLevel() { return fixed(0x09, 0x08, 4); }
std::string CorvaCommandSet::Request_ReTrans() { return fixed(0x09, 0x09, 4); }
std::string CorvaCommandSet::getTerminalType() { return fixed(0x09, 0x1B, 3); }
std::string CorvaCommandSet::Request_PrtState() { return fixed(0x0B, 0x00, 4); }
std::string CorvaCommandSet::Request_GetCardNo(int timeout) { return fixed(0x03, 0x00, timeout); }
std::string CorvaCommandSet::Request_GetTrackPlaintext(int timeout) { return fixed(0x03, 0x01, timeout); }

std::optional<std::string> CorvaCommandSet::cashboxControl(int value) {
    if (transport() != CorvaTransport::Audio) return std::nullopt;
    // The value travels in the header's time-out byte; the payload is empty.
    return fixed(0x0B, 0x02, value);
}

// --- Commands with a payload ---

std::optional<std::string> CorvaCommandSet::display(std::string_view text, int timer) {
    const auto encoded = fnd::text::toGB18030(text);
    if (!encoded) return std::nullopt;
    // The text has no length byte of its own, because it runs to the end of the payload.
    return Command(0x0D, 0x00, timer).bytes(*encoded).text();
}

std::optional<std::string> CorvaCommandSet::Request_GetDes(int mode, int keyIndex, fnd::ByteView random, int time) {
    return Command(0x02, 0x07, time).byte(mode).byte(keyIndex).lv(random).text();
}

std::optional<std::string> CorvaCommandSet::Request_GetPin(int mode, int keyIndex, fnd::ByteView cash,
                                                           fnd::ByteView random, fnd::ByteView panData, int time) {
    // Stands in for a PAN block that is not exactly eight bytes long. This field has no length
    // byte, so it must keep its width.
    static constexpr uint8_t kNoPan[8] = {};
    return Command(0x02, 0x05, time)
        .byte(mode)
        .byte(keyIndex)
        .lv(cash)
        .lv(random)
        .bytes(panData.size() == 8 ? panData : fnd::ByteView(kNoPan))
        .text();
}

std::optional<std::string> CorvaCommandSet::Request_GetMac(int mode, int keyIndex, fnd::ByteView random,
                                                           fnd::ByteView data) {
    auto text = Command(0x02, 0x06, 4).byte(mode).byte(0x00).byte(keyIndex).lv(random).xor8(data).text();
    // Clears the MAC left by an earlier Request_CheckMac; otherwise the reply to this command
    // would be compared with it.
    if (text) context_.update([](CorvaCommandValues& v) { v.ac_check_mac = {}; });
    return text;
}

std::optional<std::string> CorvaCommandSet::Request_CheckMac(int mode, int keyIndex, fnd::ByteView random,
                                                             fnd::ByteView data) {
    // From 12 bytes on, the last eight are the MAC to expect and the rest is the data. With 20
    // bytes, the first 12 are folded and sent, and the final eight stay out of the command.
    const bool carriesMac = data.size() >= 12;
    const auto macData = carriesMac ? data.first(data.size() - 8) : data;
    auto text = Command(0x02, 0x06, 4).byte(mode).byte(0x00).byte(keyIndex).lv(random).xor8(macData).text();
    if (text && carriesMac) {
        const auto expected = data.last(8);
        // Four of the eight MAC bytes are kept for the comparison.
        context_.update([&](CorvaCommandValues& v) { std::copy_n(expected.begin(), 4, v.ac_check_mac.begin()); });
    }
    return text;
}

std::optional<std::string> CorvaCommandSet::Request_CheckMac2(int mode, int keyIndex, fnd::ByteView random,
                                                              fnd::ByteView data, fnd::ByteView mac) {
    Command command(0x02, 0x06, 4);
    command.byte(mode).byte(0x01).byte(keyIndex).lv(random).xor8(data);
    // Here the MAC travels inside the command, right after the folded data, so no expected value
    // is kept for the reply. Without data both blocks are left out, and the length of mac does not
    // matter.
    if (!data.empty()) {
        if (mac.size() < 8) command.refuse();
        else command.bytes(mac.first(8));
    }
    auto text = command.text();
    if (text) context_.update([](CorvaCommandValues& v) { v.ac_check_mac = {}; });
    return text;
}

std::optional<std::string> CorvaCommandSet::Request_CheckMacEx(int mode, int keyIndex, fnd::ByteView random,
                                                               fnd::ByteView data, fnd::ByteView mac) {
    // Appends the MAC at whatever length it has, where Request_CheckMac2 sends exactly eight
    // bytes.
    return Command(0x02, 0x06, 4).byte(mode).byte(0x01).byte(keyIndex).lv(random).xor8(data).bytes(mac).text();
}

std::optional<std::string> CorvaCommandSet::Get_Userinput(int mode, int timeout, int min, int max, int keyindex,
                                                          fnd::ByteView random, fnd::ByteView title) {
    return Command(0x02, 0x87, timeout).byte(mode).byte(min).byte(max).byte(keyindex).lv(random).lv(title).text();
}

std::optional<std::string> CorvaCommandSet::Request_ConOper(int mode, fnd::ByteView random, fnd::ByteView cash,
                                                            fnd::ByteView appendData, int time) {
    return Command(0x02, 0x08, time).byte(mode).lv(random).lv(cash).lv(appendData).text();
}

std::optional<std::string> CorvaCommandSet::Request_ExtConOper(int mode, fnd::ByteView random, fnd::ByteView cash,
                                                               fnd::ByteView appendData, int time) {
    return Command(0x02, 0x88, time).byte(mode).lv(random).lv(cash).lv(appendData).text();
}

std::optional<std::string> CorvaCommandSet::Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex,
                                                                   int MACKeyIndex, int CtrlMode, fnd::ByteView random,
                                                                   fnd::ByteView cash, fnd::ByteView appendData,
                                                                   int time) {
    auto text = Command(0x02, 0x93, time)
                    .byte(mode)
                    .byte(CtrlMode)
                    .byte(PINKeyIndex)
                    .byte(DESKeyInex)
                    .byte(MACKeyIndex)
                    .lv(random)
                    .lv(cash)
                    .lv(appendData)
                    .text();
    // Narrowed like the byte that was sent, so the parser works with the mode the reader received.
    if (text) context_.update([&](CorvaCommandValues& v) { v.mode0293 = uint8_t(mode); });
    return text;
}

std::optional<std::string> CorvaCommandSet::startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data,
                                                          int time) {
    // The time-out moves from last place to second. The transport check is left to the called
    // method, so this too gives nothing over Bluetooth.
    return f2f_getMiWenCiKa(ctrlMode, time, random, data);
}

std::optional<std::string> CorvaCommandSet::f2f_getMiWenCiKa(int ctrlMode, int tiemout, fnd::ByteView rand,
                                                             fnd::ByteView fjData) {
    if (transport() != CorvaTransport::Audio) return std::nullopt;
    auto text = Command(0x02, 0x03, tiemout).byte(ctrlMode).lv(rand).lv(fjData).text();
    if (text) context_.update([&](CorvaCommandValues& v) { v.ctrlmode = uint8_t(ctrlMode); });
    return text;
}

std::optional<std::string> CorvaCommandSet::stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex,
                                                            int MACKeyIndex, fnd::ByteView CtrlMode,
                                                            fnd::ByteView random, fnd::ByteView cash,
                                                            fnd::ByteView appendData, int time,
                                                            const Transactioninfo& info) {
    Command command(0x02, 0xA0, time);
    command.byte(mode);
    // The control field has no length byte and must be exactly four bytes; further ones are
    // ignored.
    if (CtrlMode.size() < 4) command.refuse();
    else command.bytes(CtrlMode.first(4));
    command.bytes(bcdNow()).byte(PINKeyIndex).byte(DESKeyInex).byte(MACKeyIndex).lv(random).lv(cash);
    // The tags' own text leads with their byte count, so it reads as one more LV field.
    const auto tags = HexToBin(info.getString());
    // The first byte must count precisely the bytes behind it: a leading 0x08 needs nine bytes in
    // total. Any other count would shift the appended data that follows, so the command is
    // refused.
    if (!tags || tags->empty() || size_t((*tags)[0]) + 1 != tags->size()) command.refuse();
    else command.bytes(*tags);
    auto text = command.lv(appendData).text();
    if (text) {
        context_.update([&](CorvaCommandValues& v) {
            v.mode02A0 = uint8_t(mode);
            v.randLen = int(random.size());
            if (transport() == CorvaTransport::Audio) {
                // Reading the fourth byte is valid only because text exists: a shorter CtrlMode
                // has refused the command above.
                v.ctrlmode = CtrlMode[3];
                v.ctrlmode2 = 0;
            }
        });
    }
    return text;
}

std::optional<std::string> CorvaCommandSet::Request_DataEnc(int first, int TimeOut, int Mode, fnd::ByteView random,
                                                            fnd::ByteView data) {
    return Command(0x02, 0x04, TimeOut).byte(Mode).byte(first).lv(random).bytes(data).text();
}

std::optional<std::string> CorvaCommandSet::Request_ReNewKey(int mode, fnd::ByteView PinKey, fnd::ByteView MacKey,
                                                             fnd::ByteView DesKey) {
    // The order fixes the ids: 1 for the PIN key, 2 for the MAC key, 3 for the DES key. Empty keys
    // are left out but keep their id, so a PIN and a DES key give a count of 2 and entries 1 and
    // 3.
    const fnd::ByteView keys[] = {PinKey, MacKey, DesKey};
    int present = 0;
    for (const auto& key : keys) present += key.empty() ? 0 : 1;
    Command command(0x02, 0x10, 4);
    command.byte(mode).byte(present);
    for (int id = 1; id <= 3; ++id) {
        const auto& key = keys[id - 1];
        if (!key.empty()) command.byte(id).lv(key);
    }
    return command.text();
}

std::optional<std::string> CorvaCommandSet::Request_ReNewVT(fnd::ByteView vendor, fnd::ByteView terid) {
    return Command(0x02, 0x11, 4).lv(vendor).lv(terid).text();
}

std::optional<std::string> CorvaCommandSet::Request_ThroughOrders(int first, int OrdersIndex,
                                                                  fnd::ByteView OrdersData, int TimeOut) {
    return Command(0x02, 0xFF, TimeOut).byte(first).byte(OrdersIndex).bytes(OrdersData).text();
}

std::optional<std::string> CorvaCommandSet::UpdateTerminalParameters(int first, int pageNum, fnd::ByteView data,
                                                                     int time) {
    return Command(0x09, 0x22, time).byte(first).byte(pageNum).bytes(data).text();
}

std::optional<std::string> CorvaCommandSet::secondIssuance(fnd::ByteView prefix, fnd::ByteView data, int time) {
    Command command(0x09, 0x23, time);
    // Exactly two prefix bytes are sent without a length byte; a longer prefix is cut and a
    // shorter one refuses the command.
    if (prefix.size() < 2) command.refuse();
    else command.bytes(prefix.first(2));
    return command.bytes(data).text();
}

std::optional<std::string> CorvaCommandSet::Request_ReNewTMK(fnd::ByteView mainKey, int time) {
    if (transport() != CorvaTransport::Bluetooth) return std::nullopt;
    // The key length is a binary byte count here, so a 16-byte key is announced as 0x10.
    // Request_ReNewTMK2 writes the character count in decimal digits instead, giving 0x32 for the
    // same key.
    return Command(0x09, 0x26, time).byte(0x01).byte(0x00).lv(mainKey).text();
}

std::optional<std::string> CorvaCommandSet::Request_ReNewTMK2(const std::vector<int>& indexes,
                                                              const std::vector<std::string>& mainKeys, int time) {
    if (transport() != CorvaTransport::Bluetooth) return std::nullopt;
    if (indexes.size() != mainKeys.size()) fnd::Log::warning(kTag, "索引和数据个数不对应！");
    // Each entry is "%02d%02d%@" of index, key character count and key, read as hex; an index without a key
    // is left out.
    const size_t pairs = std::min(indexes.size(), mainKeys.size());
    Command command(0x09, 0x26, time);
    command.byte(int(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        const auto& key = mainKeys[i];
        const auto keyBytes = HexToBin(key);
        // Index and character count each have two decimal digits, hence the limit of 99. An odd
        // count is refused because HexToBin would silently drop the last character. One bad entry
        // refuses the whole command.
        if (indexes[i] < 0 || indexes[i] > 99 || key.size() > 99 || key.size() % 2 != 0 || !keyBytes) {
            command.refuse();
            break;
        }
        // Packs two decimal digits into one byte: index 12 becomes 0x12, not 0x0C.
        command.byte(((indexes[i] / 10) << 4) | (indexes[i] % 10));
        command.byte(int(((key.size() / 10) << 4) | (key.size() % 10)));
        command.bytes(*keyBytes);
    }
    return command.text();
}

std::optional<std::string> CorvaCommandSet::Request_PrtData(int page, int totalPackage, int count,
                                                            fnd::ByteView data) {
    Command command(0x0B, 0x01, 25);
    // Page and total share one byte, a nibble each, and pages count from 1. Page 2 of 3 is sent as
    // 0x23.
    if (page < 1 || page > int(kMaxPrintPages) || totalPackage < 1 || totalPackage > int(kMaxPrintPages))
        command.refuse();
    return command.byte(page << 4 | (totalPackage & 0x0F)).byte(count).bytes(data).text();
}

// --- Print job ---

int CorvaCommandSet::rmPrint3(const std::vector<std::string>& lines, int pCnt, int /*pakLen*/) {
    return rmPrint2(lines, pCnt);
}

int CorvaCommandSet::rmPrint2(const std::vector<std::string>& lines, int pCnt) {
    // Drops the previous job first, so if this one fails sendPrintPage finds no old pages to send.
    context_.update([&](CorvaCommandValues& v) {
        v.PCnt = pCnt;
        v.prtList.clear();
    });
    std::vector<fnd::Bytes> pages;
    // The first byte of a page counts its lines and is raised as each line is added.
    fnd::Bytes page{0};
    size_t characters = 0;
    for (const auto& line : lines) {
        const auto encoded = fnd::text::toGB18030(line);
        if (!encoded || encoded->size() > kMaxPrintLine || encoded->size() < 2) return -1;
        // The first two characters of a line are control digits, packed into one byte by their low
        // nibbles: "12" gives 0x12. The next byte counts the remaining text, so a line needs at
        // least two bytes.
        page.push_back(uint8_t(((*encoded)[0] << 4) | ((*encoded)[1] & 0x0F)));
        page.push_back(uint8_t(encoded->size() - 2));
        page.insert(page.end(), encoded->begin() + 2, encoded->end());
        ++page[0];
        characters += encoded->size() - 2;
        // Tested after the line has been added, so a line is never split and a page may pass the
        // limit by up to one line.
        if (page.size() > kMaxPrintLine) {
            pages.push_back(std::move(page));
            page = fnd::Bytes{0};
        }
    }
    // The sum counts encoded bytes without the two control digits, so a two-byte character counts
    // twice. This is the one failure here that is also reported to the owner.
    if (characters > kMaxPrintText) {
        owner_.dataArrive(nullptr, -4);
        return -1;
    }
    // The last page is added even when it holds no lines, so there is always a page 1 to send.
    pages.push_back(std::move(page));
    if (pages.size() > kMaxPrintPages) return -1;
    // Must come before sending, because sendPrintPage reads its page back from the context.
    context_.update([&](CorvaCommandValues& v) { v.prtList = pages; });
    sendPrintPage(1, int(pages.size()));
    return 0;
}

bool CorvaCommandSet::sendPrintPage(int wanted, int total) {
    // Working on a copy means the context's lock is not held while the owner sends.
    const auto values = context_.snapshot();
    if (wanted < 1 || size_t(wanted) > values.prtList.size()) return false;
    const auto text = Request_PrtData(wanted, total, values.PCnt, values.prtList[size_t(wanted) - 1]);
    if (!text) return false;
    owner_.sendCommand(*text);
    return true;
}

// --- CA public-key repair ---

std::optional<fnd::Bytes> CorvaCommandSet::repairPage(int pageNum) {
    if (pageNum < 0 || pageNum >= int(std::size(kRepairKeys))) return std::nullopt;
    const auto& key = kRepairKeys[pageNum];
    const auto modulus = fnd::Settings::current().hexBytes(key.setting);
    // A modulus of the wrong length is treated like a missing one, so no page is built from it.
    if (!modulus || modulus->size() != key.modulusLength) return std::nullopt;

    // The EMV checksum is a SHA-1 over RID, key index, modulus and exponent, joined in this order.
    // A changed order would give a checksum that does not match the key.
    fnd::Bytes checked(std::begin(kRepairRid), std::end(kRepairRid));
    checked.push_back(key.index);
    checked.insert(checked.end(), modulus->begin(), modulus->end());
    checked.push_back(kRepairExponent);
    const auto checksum = fnd::crypto::sha1(checked);

    fnd::Bytes page{0x31};
    auto tag = [&](std::initializer_list<uint8_t> t, fnd::ByteView value) {
        page.insert(page.end(), t);
        // Lengths above 127 need the BER long form: a modulus of 176 bytes is announced as 0x81
        // 0xB0, while the RID just takes 0x05. One length byte is enough up to 255.
        if (value.size() > 0x7F) page.push_back(0x81);
        page.push_back(uint8_t(value.size()));
        page.insert(page.end(), value.begin(), value.end());
    };
    const uint8_t index[] = {key.index};
    const uint8_t one[] = {0x01};
    const uint8_t exponent[] = {kRepairExponent};
    tag({0x9F, 0x06}, kRepairRid);
    tag({0x9F, 0x22}, index);
    // Eight digits become four BCD bytes. The result is used unchecked because the expiry texts in
    // the table are plain digits.
    tag({0xDF, 0x05}, *HexToBin(key.expiry));
    tag({0xDF, 0x06}, one);
    tag({0xDF, 0x07}, one);
    tag({0xDF, 0x02}, *modulus);
    tag({0xDF, 0x04}, exponent);
    tag({0xDF, 0x03}, checksum);
    return page;
}

void CorvaCommandSet::publickeyRepair() {
    int pageNum = -1;
    context_.update([&](CorvaCommandValues& v) {
        v.icNewUpdate = true;
        // The page number is taken and advanced under one lock, so two callers cannot get the same
        // page. The first call gets 0, the second 1, and later ones send nothing until pggNum is
        // set back elsewhere.
        if (v.pggNum < 2) pageNum = v.pggNum++;
    });
    if (pageNum < 0) return;
    const auto page = repairPage(pageNum);
    const auto text = page ? UpdateTerminalParameters(0, pageNum, *page, 10) : std::nullopt;
    if (!text) {
        fnd::Log::warning(kTag, "CA public key for the repair page is not configured");
        return;
    }
    owner_.sendCommand(*text);
}

}  // namespace corva
