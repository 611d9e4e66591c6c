/*
 * Keeps one address text for request building, shared between threads behind a mutex. A reader
 * gets the held text without waiting for the network, while a detached thread fetches the echo
 * page, takes an address out of it and hands it to the main thread for storing. Once an address is
 * learned, ipWWWAdress starts no more lookups and later results are dropped.
 */
#include "protocol/DeviceAdditions.h"

#include <mutex>
#include <optional>

#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "platform/net/HttpClient.h"

namespace {

// The public-address state shared by every thread that builds requests.
struct AddressState {
    std::mutex m;
    std::optional<std::string> held;
    // Set together with held, under m. It stays false while held is only the local fallback, so
    // the fallback does not stop further lookups.
    bool learned = false;
};

std::shared_ptr<AddressState> addressState() { return fnd::Shared<AddressState>::instance(); }

constexpr const char* kEchoUrlKey = "protocol.ipEchoUrl";

}  // namespace

std::string DeviceAdditions::ipWWWAdress() {
    auto state = addressState();
    bool learned;
    {
        // The lock covers only this read, so settings access and thread start happen without it.
        std::lock_guard lock(state->m);
        learned = state->learned;
    }
    if (!learned && !fnd::Settings::current().text(kEchoUrlKey).value_or(std::string()).empty()) {
        fnd::Thread::detach("ipWWWAdress", [] { setIPWWWAdress(); });
    }
    std::lock_guard lock(state->m);
    if (!state->held) state->held = getIPAddress();
    return *state->held;
}

void DeviceAdditions::setIPWWWAdress() {
    const auto url = fnd::Settings::current().text(kEchoUrlKey);
    if (!url || url->empty()) return;
    const net::FetchResult page = net::HttpClient::shared()->fetch(*url);
    if (!page.ok() || page.body.empty()) return;
    for (uint8_t b : page.body) {
        if (b >= 0x80) return;  // read as ASCII only
    }
    // "." matches any character here, as the address pattern has always been written.
    static const fnd::Regex kAddress(R"(\d{1,3}(.\d{1,3}){3})");
    const auto match = kAddress.firstMatch(page.text());
    if (!match) return;
    const std::string address = match->text();
    fnd::performOnMainThread([address] { setIPValue(address); }, true);
}

void DeviceAdditions::setIPValue(const std::string& address) {
    auto state = addressState();
    std::lock_guard lock(state->m);
    if (state->learned) return;
    state->held = address;
    state->learned = true;
}

std::string DeviceAdditions::getIPAddress() {
    const auto list = dev::NetworkInterfaces::ipv4Addresses();
    if (!list) return "error";
    std::string address = "error";
    for (const auto& entry : *list) {
        if (entry.name == "en0" || entry.name == "en1") address = entry.address;
    }
    return address;
}
