#pragma once
// The real transport: libcurl's multi interface on one platform worker thread ("net.curl"), which keeps
// connections per host for reuse. Certificates and host names are always verified. While a transfer is in
// flight it is an outside operation of the test world, so virtual time-outs wait for a loopback reply.
#include <memory>
#include <string>

#include "platform/net/Transport.h"

namespace net {

class CurlTransport : public Transport {
public:
    // Replies above this size end the transfer as a connection failure.
    static constexpr size_t kMaxResponseBytes = 8 * 1024 * 1024;

    CurlTransport();
    ~CurlTransport() override;

    void start(Transfer transfer, std::function<void(TransferResult)> done) override;
    void cancel(uint64_t id) override;

    // A URL's host as this transport reads it (an IPv6 address in its brackets): the address a fixed server's
    // host name is told for (TlsSettings::hostNames). Empty when the URL does not read.
    static std::string hostOf(const std::string& url);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
