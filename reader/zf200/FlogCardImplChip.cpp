// The chip side of the card-read flow: the slot check, the reader's EMV kernel run, its outcome, the tag
// reads, the chip and card-number encryption and the chip record.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/Format.h"
#include "reader/zf200/ErrorCode.h"
#include "reader/zf200/FlogCardImpl.h"
#include "reader/zf200/Tool.h"
#include "reader/zf200/arq/EmvParam.h"

namespace zf200 {

namespace {

// Asked for in a single request at the end of readIccCardData; the reply goes whole, tags and
// lengths included, into the plaintext built by chipPlainText.
const std::vector<int> kField55Tags = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95,   0x9A,
                                       0x9C,   0x9F02, 0x5F2A, 0x82,   0x9F1A, 0x9F03, 0x9F33,
                                       0x9F34, 0x9F35, 0x9F1E, 0x84,   0x9F09, 0x9F41};
constexpr int kTagTimeOutMs = 1000;

// A failed exchange (-1: no reply passing the link's checks) is the link's error, whatever the step asked.
std::string linkOr(int r, std::string stepError) { return r == -1 ? ErrorCode::showErrorMsg(r) : stepError; }

// Drops each capital F wherever it stands, not just at the end. That suits card numbers and track
// 2 text, where F is only the filler of an odd digit count.
std::string withoutF(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), 'F'), text.end());
    return text;
}

}  // namespace

// Tag texts.

std::string FlogCardImpl::valueAfter(fnd::ByteView tlv, size_t header) {
    // The header is counted in hexadecimal characters, not bytes: 4 for a one-byte tag with a
    // one-byte length, 6 for a two-byte tag. So 5F340101 with a header of 6 gives "01". A reply
    // with nothing after its header gives an empty text.
    const std::string hex = dataToHexString(tlv);
    return hex.size() > header ? hex.substr(header) : std::string();
}

std::string FlogCardImpl::panOfTlv(fnd::ByteView tlv) { return withoutF(valueAfter(tlv, 4)); }

std::string FlogCardImpl::chipPlainText(const std::string& track2Value, fnd::ByteView field55) {
    // The filler goes before the length is taken, so the length counts only real characters.
    // Swapping '=' for 'D' afterwards keeps that length true.
    const std::string t2 = withoutF(track2Value);
    std::string text = Tool::formatLenth(int(t2.size()), 2) + t2;
    std::replace(text.begin(), text.end(), '=', 'D');
    // The second length also counts hexadecimal characters: 100 bytes of tag data are announced as
    // 200.
    const std::string icc = dataToHexString(field55);
    return text + Tool::formatLenth(int(icc.size()), 4) + icc;
}

// The text "01" becomes the characters 001 and "1" becomes 001 as well; an empty text or one
// longer than two characters becomes 000, so the field is three bytes wide in every case.
fnd::Bytes FlogCardImpl::createPanSer(const std::string& value) {
    if (value.size() == 2) return fnd::bytesOf("0" + value);
    if (value.size() == 1) return fnd::bytesOf("00" + value);
    return fnd::bytesOf("000");
}

fnd::Bytes FlogCardImpl::processExpDate(const std::string& value) { return fnd::bytesOf(value.substr(0, 4)); }

// One chip attempt: -1 when no card is in the slot (or a contactless outcome was handled).
int FlogCardImpl::processIccFlot(int type, const std::string& cash) {
    std::shared_ptr<ArqIcc> icc;
    {
        std::lock_guard lock(m_);
        icc = mArqIcc_;
    }
    if (!icc) return -1;
    fnd::Bytes status;
    if (const int r = icc->iccPresent(status); r < 0) return r;
    // A status reply shorter than five bytes counts as an empty slot, because the contactless flag
    // sits in its fifth byte.
    const bool present = status.size() >= 5 && (status[0] & 0x01);
    const bool contactless = status.size() >= 5 && (status[4] & 0x01);
    if (!present) return -1;
    isCanStop_ = false;
    const int r = startEmv(contactless ? 1 : 0, type, cash);
    // Checked before the kernel's result, so a read that was stopped meanwhile ends with 3 and
    // reports no error for the run that the stop cut short.
    if (stopped()) return 3;
    if (r == ArqEmvLibCpp::kCardOut) {
        // The card was taken out while the kernel ran (re-seated, or pulled): its transaction is over at the
        // reader, and the read asks for the card again, as the reader does.
        show("请刷磁条卡或者插IC卡", cashValue());
        // The same answer as an empty slot, and no error goes to the listener.
        return -1;
    }
    if (r == kPinTimedOut) {
        backOnErr(r, kPinTimedOutText);
        return r;
    }
    if (r != 0) {
        backOnErr(r, ErrorCode::showErrorMsg(r));
        return r;
    }
    retEmvDeal();
    return contactless ? -1 : 0;
}

std::string FlogCardImpl::createIccPinKey() {
    const std::string random = Tool::createRandStr(8);
    std::lock_guard lock(m_);
    // Kept because desIccData later puts this random into the record next to the PIN block; it has
    // to be the one the kernel was given for this run.
    iccDesPinRandom_ = random;
    return random + "FF" + myTransNo_;
}

int FlogCardImpl::startEmv(int contactless, int type, const std::string& cash) {
    EmvParam param;
    if (contactless != 0) {
        param.setTransMode(1);
        param.setRfTransId(1);
    }
    // An amount text that does not start with a number gives 0 here rather than an error.
    param.setCash(std::strtod(cash.c_str(), nullptr));
    param.setTransReqAmt(4);
    if (type != 0) param.setTransType(type);
    param.setForceOnline(true);
    param.setAccounSel(false);
    // Only a full transaction hands over PIN parameters. A read for the card number alone runs
    // with the other sequence value and creates no PIN random.
    if (!myReadCardNo_) {
        param.setTransEmvSeq(8);
        const fnd::Bytes pinParam = stringToHexData(createIccPinKey());
        param.setPinAlgorithm(1);
        param.setPinParam(pinParam.data(), int(pinParam.size()));
    } else {
        param.setTransEmvSeq(1);
    }
    std::shared_ptr<ArqEmvLib> lib;
    {
        std::lock_guard lock(m_);
        // The pointer is copied so that m_ is free during the kernel run; stopEmv and others need
        // the same lock. It is null once a stripe read has released the library, and then the chip
        // attempt gives -1.
        lib = mEmvLib_;
    }
    // A read stopped meanwhile starts no kernel run: the stop has gone to the reader already.
    if (!lib || stopped()) return -1;
    EmvReturn outcome;
    const int r = lib->startEmv(param, outcome);
    std::lock_guard lock(m_);
    mEmvReturn_ = outcome;
    return r;
}

// Acts on the outcome that startEmv stored. Only 0 and 3 lead on to the tag reads and the chip
// record; 1 and 2 need nothing more here, and the rest show a result, end the kernel run, or both.
void FlogCardImpl::retEmvDeal() {
    EmvReturn outcome;
    {
        std::lock_guard lock(m_);
        outcome = mEmvReturn_;
        if (outcome.isPinExist()) {
            pin_ = outcome.getPin();
        } else {
            // Without this, a PIN from an earlier run could end up in the record of a card for
            // which none was entered.
            pin_.reset();
        }
    }
    switch (outcome.getTransRet()) {
    case 0:
    case 3:
        readIccCardData();
        break;
    case 1:
    case 2:
        break;
    case 13:
        showTransResult(1, outcome.getResult());
        break;
    case 14:
        showTransResult(2, outcome.getResult());
        stopEmv(14);
        break;
    case -14:
        stopEmv(-14);
        // Set so that the flow knows only a chip read may finish from here on, as after the
        // fallback question on the stripe side.
        onlyIccTrans_ = true;
        break;
    default:
        showTransResult(outcome.getTransRet(), outcome.getResult());
        break;
    }
}

int FlogCardImpl::getEmvData(const std::vector<int>& tags, fnd::Bytes& tlv) {
    std::shared_ptr<ArqEmvLib> lib;
    {
        std::lock_guard lock(m_);
        lib = mEmvLib_;
    }
    if (!lib) return -1;
    return lib->getEmvData(int(tags.size()), tags, tlv, kTagTimeOutMs);
}

// Fetches the tags one request at a time into the same buffer, so each value is taken out before
// the next request. The first failed request reports its error and ends the sequence, and no
// record is built from partial data.
void FlogCardImpl::readIccCardData() {
    fnd::Bytes tlv;
    auto failed = [&](int r) {
        if (r >= 0) return false;
        // The outcome -1 passes by the accepted and declined texts, so the error code alone
        // decides what is reported.
        showTransResult(-1, r);
        return true;
    };
    if (failed(getEmvData({0x5A}, tlv)) || stopped()) return;
    const std::string pan = panOfTlv(tlv);
    auto listener = flotListener();
    if (myReadCardNo_) {
        show("主账号：\n" + pan, 0);
        if (listener) listener->onBankCardNo(pan, true);
        stopFlotCard(false);
        stopEmv(1);
        return;
    }
    if (listener) listener->onBankCardNo(pan, false);
    if (failed(getEmvData({0x5F34}, tlv))) return;
    const std::string panSer = valueAfter(tlv, 6);
    if (failed(getEmvData({0x5F24}, tlv))) return;
    const std::string expiry = valueAfter(tlv, 6);
    if (failed(getEmvData({0x57}, tlv))) return;
    const std::string track2 = valueAfter(tlv, 4);
    if (failed(getEmvData(kField55Tags, tlv)) || stopped()) return;
    desIccData(chipPlainText(track2, tlv), pan, panSer, expiry);
}

void FlogCardImpl::showTransResult(int outcome, int result) {
    if (outcome == 1 || outcome == 13) {
        show("交易接受\n", 0);
        return;
    }
    if (outcome == 2 || outcome == 14) {
        show("交易拒绝\n", 0);
        return;
    }
    // A result of 0 or above carries no error, so an outcome without a text of its own ends
    // silently here.
    if (result >= 0) return;
    std::string text;
    if (result == -2115) {
        text = fnd::format("交易中止\n(卡片未生效) ret=%d", result);
    } else if (result == -2116) {
        text = fnd::format("交易中止\n(卡片已过期) ret=%d", result);
    } else if (result >= -2005 && result <= -2002) {
        text = fnd::format("交易中止\n(预处理失败) ret=%d", result);
    } else {
        text = ErrorCode::showErrorMsg(result);
    }
    backOnErr(result, text);
}

void FlogCardImpl::stopEmv(int x) {
    std::shared_ptr<ArqEmvLib> lib;
    {
        std::lock_guard lock(m_);
        lib = mEmvLib_;
    }
    // Only the card number read, which passes 1, sets the second argument; 14 and -14 both pass 0.
    if (lib) lib->stopEmv(0, x == 1 ? 1 : 0);
}

// Builds the record as a run of lengths followed by the bodies they describe. The length of the
// encrypted card number stands before the first body, so both encryptions must be finished before
// any body is appended. Gives 3 when stopped, a negative code on failure, otherwise the result of
// desMacData.
int FlogCardImpl::desIccData(const std::string& plainText, const std::string& pan, const std::string& panSer,
                             const std::string& expdate) {
    std::string chip = plainText;
    // An odd text is closed with F before the zero fill up to 16 characters, so its end stays
    // distinct from the fill.
    if (chip.size() % 2 != 0) chip += 'F';
    const Param first = makeParam();
    std::shared_ptr<ArqEncryption> enc;
    {
        std::lock_guard lock(m_);
        enc = marqEncryTion_;
    }
    fnd::Bytes chipCipher;
    // A missing encryption object takes the same path as a failed exchange, so enc is known to be
    // set when it is used again below.
    int r = enc ? enc->commDataEncrypt(1, padded(chip, '0', 16), first.bytes, chipCipher) : -1;
    if (r < 0) {
        backOnErr(r, linkOr(r, fnd::format("加密ICC错误%d", r)));
        return r;
    }
    if (stopped()) return 3;
    // The cipher comes back as hexadecimal text, so half its size is the byte count.
    append(stringToHexData(Tool::formatLenth(int(chipCipher.size() / 2), 4)), false);
    appendByte(0x04);
    // A 19-digit number behind its two length characters makes 21; one F brings it to 22 and ten
    // zeros to 32, which is 16 bytes to encrypt.
    std::string block = Tool::formatLenth(int(pan.size()), 2) + pan;
    if (block.size() % 2 != 0) block += 'F';
    const Param second = makeParam();
    appendByte(0x04);
    const auto info = deviceInfo();
    // deviceInfo has already ended the read with its own error, so nothing is reported a second
    // time.
    if (!info) return -1;
    const fnd::Bytes& device = *info;
    appendByte(int(device.size()));
    fnd::Bytes panCipher;
    r = enc->commDataEncrypt(1, padded(block, '0', 16), second.bytes, panCipher);
    if (r < 0) {
        backOnErr(r, linkOr(r, fnd::format("卡号加密错误%d", r)));
        return r;
    }
    if (stopped()) return 3;
    const fnd::Bytes panBlock = stringToHexData(fnd::textOf(panCipher));
    appendByte(int(panBlock.size()));
    // The bodies follow in the order of their lengths above, each cipher directly before the
    // random used for it. The order must match on both sides of this function: moving a body means
    // moving its length.
    append(stringToHexData(fnd::textOf(chipCipher)), true);
    append(first.random, true);
    append(device, false);
    append(panBlock, false);
    append(second.random, false);
    append(createPanSer(panSer), false);
    appendByte(0x0C);
    fnd::Bytes pinBlock(8, 0);  // no PIN was entered: eight zero bytes
    std::string pinRandom;
    {
        std::lock_guard lock(m_);
        if (pin_) pinBlock.assign(pin_->begin(), pin_->end());
        pinRandom = iccDesPinRandom_;
    }
    append(pinBlock, true);
    append(stringToHexData(pinRandom), true);
    // Only the first four characters of the expiry are sent: 251231 goes out as 2512.
    append(processExpDate(expdate), false);
    return desMacData(kChipRecord, pan);
}

}  // namespace zf200
