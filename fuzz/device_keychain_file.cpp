// Arbitrary bytes as the keychain file through what the application asks of it: the device serial's
// password, the server key's item (deleted, added, read back). A file that reads gives back what was just
// stored; a file that does not read is refused for every change and stays as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/device/Keychain.h"

namespace {

using fuzz_sandbox::fileContent;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz_sandbox::useOwnSandbox("device_keychain_file_fuzz", true);
        return true;
    }();
    (void)ready;
    dev::Keychain keychain;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::filesystem::create_directories(std::filesystem::path(keychain.path()).parent_path());
    {
        std::ofstream out(keychain.path(), std::ios::binary | std::ios::trunc);
        out << input;
    }

    const std::string service = "example.varnel.pos";
    std::string serial;
    const dev::KeychainStatus read = keychain.copyPassword(service, "_uuid", serial);
    const dev::KeyQuery serverKey{fnd::bytesOf("protocol.rsaenc.publickey"), std::string("RSA"), std::string("public")};
    dev::KeyItem found;
    const dev::KeychainStatus keyRead = keychain.copyMatchingKey(serverKey, found);
    // A file refused for the key is refused for the password too (which alone may also find its item damaged).
    if (keyRead == dev::KeychainStatus::IO && read != dev::KeychainStatus::IO) std::abort();

    if (keyRead == dev::KeychainStatus::IO) {
        // Nothing is written over items that could not be read.
        if (keychain.setPassword(service, "_uuid", "serial") != dev::KeychainStatus::IO) std::abort();
        if (keychain.addKey(dev::KeyItem{serverKey.applicationTag, "RSA", "public", fnd::bytesOf("k")}) !=
            dev::KeychainStatus::IO) {
            std::abort();
        }
        if (fileContent(keychain.path()) != input) std::abort();
        return 0;
    }

    if (keychain.setPassword(service, "_uuid", "0123-serial") != dev::KeychainStatus::Success) std::abort();
    std::string again;
    if (keychain.copyPassword(service, "_uuid", again) != dev::KeychainStatus::Success || again != "0123-serial")
        std::abort();
    (void)keychain.deleteKeys(dev::KeyQuery{serverKey.applicationTag, std::string("RSA"), std::nullopt});
    const fnd::Bytes key = fnd::bytesOf(std::string("\x30\x0d\x02\x01", 4));
    if (keychain.addKey(dev::KeyItem{serverKey.applicationTag, "RSA", "public", key}) != dev::KeychainStatus::Success)
        std::abort();
    if (keychain.copyMatchingKey(serverKey, found) != dev::KeychainStatus::Success || found.value != key) std::abort();
    return 0;
}
