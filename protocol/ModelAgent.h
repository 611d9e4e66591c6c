#pragma once
// The agent information of the edition (company names, download and web addresses, hotline, QR address)
// from the agent service, cached in the user defaults ("AgentInfo") and read by the About, agreement and
// More screens. The service's base address is the setting "protocol.agentServiceUrl".
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class ModelAgent {
public:
    static constexpr const char* kServiceUrlSetting = "protocol.agentServiceUrl";

    // Fetches the information with the stored version and stores a successful reply's; failures show
    // nothing and keep the cache.
    static void newAgentInfo();
    // Stores the dictionary and writes the user defaults at once; anything but a dictionary changes nothing.
    static void setAgentInfo(const fnd::Value& info);
    // The stored dictionary, or an empty one.
    static fnd::Dictionary getAgentInfo();
    // The stored "verState", or "0.0.0".
    static std::string getAgentInfoVersion();

    // What a reply asks to store: nothing when it is not a success (no "message" object, another
    // "resultCode"), nil when it carries no agent dictionary, else that dictionary.
    static std::optional<fnd::Value> agentInfoOfReply(const fnd::Value& reply);
};
