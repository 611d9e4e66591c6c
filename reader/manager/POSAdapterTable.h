#pragma once
// Which adapter serves each reader type. Each adapter module enters its types (several types may share one
// adapter); a type without an entry has no adapter, so its detection fails. One table per world.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "reader/manager/AudioBaseManager.h"

class POSAdapterTable {
public:
    // Gives the adapter's one instance, created on first use.
    using Provider = std::function<std::shared_ptr<AudioBaseManager>()>;

    // Entering a type again replaces its adapter; an empty provider removes it.
    static void setAdapter(POSType type, Provider provider);
    // The adapter of the type, nothing when it has none.
    static std::shared_ptr<AudioBaseManager> adapterFor(POSType type);

private:
    std::mutex m_;
    std::map<POSType, Provider> providers_;
};
