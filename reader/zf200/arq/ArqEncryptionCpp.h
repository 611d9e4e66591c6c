#pragma once
// Cryptographic services of the reader's secure module (type 0x06), PIN entry (0xE3/0x03 and 0x06/0x08),
// and their facades. Keys live in the reader; the phone sends data and receives results.
#include <cstdint>
#include <optional>
#include <string>

#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/PinInput_II.h"

namespace zf200 {

class ArqEncryptionCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;

    // Digests of a message of any length, sent in chunks of at most 1023 bytes.
    int sha1(const uint8_t* msg, int len, uint8_t* digest, int capacity);
    int sha256(const uint8_t* msg, int len, uint8_t* digest, int capacity);
    // The result length.
    int desOperation(int mode, const uint8_t* key, int keyLen, const uint8_t* data, int dataLen, uint8_t* out,
                     int capacity);
    int des3Operation(int mode, const uint8_t* key, int keyLen, const uint8_t* data, int dataLen, uint8_t* out,
                      int capacity);
    int macCalculate(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen, uint8_t* out,
                     int capacity);
    int pinCipherText(int index, const char* password, const char* pan, uint8_t* out, int capacity);
    int trackEncrypt(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen, uint8_t* out,
                     int capacity);
    int commMac(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen, uint8_t* out, int capacity);
    int commDataEncrypt(int index, const uint8_t* data, int len, const uint8_t* para, int paraLen, uint8_t* out,
                        int capacity);
    int commTrackEncrypt(int index, const uint8_t* tk2, int tk2Len, const uint8_t* tk3, int tk3Len, const uint8_t* para,
                         int paraLen, uint8_t* out, int capacity);

private:
    struct Digest {
        const char* tag;
        uint8_t id;
        int size;
        const char* noBufferText;
        const char* capacityText;
        const char* respondText;
        const char* countText;
        const char* lengthText;
    };
    // The checks of the commands that send an index, data and a parameter: 0, or -2 after the log line (a null
    // capacity text skips the capacity check).
    static int checkIndexed(const char* tag, const uint8_t* data, const uint8_t* out, int capacity,
                            const char* capacityText);
    // Index, data with its BCD(2) length, parameter with its BCD(2) length (00 00 when there is none); the
    // transceiver holding the reply, or null after a failed exchange.
    std::shared_ptr<ArqTransceiver> indexedExchange(const char* tag, uint8_t id, int index, const uint8_t* data,
                                                    int len, const uint8_t* para, int paraLen);
    int digest(const Digest& d, const uint8_t* msg, int len, uint8_t* out, int capacity);
    int des(const char* tag, uint8_t id, int mode, const uint8_t* key, int keyLen, bool sendKeyLen,
            const uint8_t* data, int dataLen, uint8_t* out, int capacity);
};

class ArqInputCpp : public ArqServerFunction {
public:
    using ArqServerFunction::ArqServerFunction;
    // The 8-byte PIN block of a PIN entered on the reader's keypad.
    int pinInput(const PinInput_II* pin, uint8_t* out, int capacity);
    int commPinInput(int index, const PinInput_II* pin, int paraLen, const uint8_t* para, uint8_t* out, int capacity);
};

class ArqEncryption : public ArqFacade<ArqEncryptionCpp> {
public:
    using ArqFacade::ArqFacade;
    int sha1(const std::optional<fnd::Bytes>& msg, fnd::Bytes& returnData);
    int sha256(const std::optional<fnd::Bytes>& msg, fnd::Bytes& returnData);
    int desOperationMode(int mode, const std::optional<fnd::Bytes>& key, const std::optional<fnd::Bytes>& data,
                         fnd::Bytes& returnData);
    int des3OperationMode(int mode, const std::optional<fnd::Bytes>& key, const std::optional<fnd::Bytes>& data,
                          fnd::Bytes& returnData);
    int macCalculateIndex(int index, const std::optional<fnd::Bytes>& mac, const std::optional<fnd::Bytes>& para,
                          fnd::Bytes& returnData);
    int pinCipherTextIndex(int index, const std::optional<std::string>& password, const std::optional<std::string>& pan,
                           fnd::Bytes& returnData);
    int trackEncryptIndex(int index, const std::optional<fnd::Bytes>& input, const std::optional<fnd::Bytes>& para,
                          fnd::Bytes& retrun);
    int commMac(int index, const std::optional<fnd::Bytes>& mac, const std::optional<fnd::Bytes>& para,
                fnd::Bytes& returnData);
    int commDataEncrypt(int index, const std::optional<fnd::Bytes>& iData, const std::optional<fnd::Bytes>& para,
                        fnd::Bytes& returnData);
    int commTrackEncrypt(int index, const std::optional<std::string>& tk2, const std::optional<std::string>& tk3,
                         const std::optional<fnd::Bytes>& para, fnd::Bytes& retrun);
};

class ArqInput : public ArqFacade<ArqInputCpp> {
public:
    using ArqFacade::ArqFacade;
    int pinInput(const PinInput_II& pin, fnd::Bytes& returnPin);
    int commPinInput(int index, const PinInput_II& pin, const std::optional<fnd::Bytes>& iPara, fnd::Bytes& returnPin);
};

}  // namespace zf200
