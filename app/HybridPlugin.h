#pragma once
// A plug-in of the hybrid web container that started a payment and waits for its end: it runs a script in
// its page. The application delegate holds it weakly; the plug-in outlives the payment.
#include <string>

class HybridPlugin {
public:
    virtual ~HybridPlugin() = default;
    virtual void runScript(const std::string& script) = 0;
};
