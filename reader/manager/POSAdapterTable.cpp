/*
 * Keeps a mutex-guarded map from reader type to provider, shared by registration and lookup.
 */
#include "reader/manager/POSAdapterTable.h"

#include "platform/foundation/Shared.h"

void POSAdapterTable::setAdapter(POSType type, Provider provider) {
    auto table = fnd::Shared<POSAdapterTable>::instance();
    std::lock_guard lock(table->m_);
    if (provider) {
        table->providers_[type] = std::move(provider);
    } else {
        table->providers_.erase(type);
    }
}

std::shared_ptr<AudioBaseManager> POSAdapterTable::adapterFor(POSType type) {
    auto table = fnd::Shared<POSAdapterTable>::instance();
    Provider provider;
    {
        std::lock_guard lock(table->m_);
        auto it = table->providers_.find(type);
        if (it == table->providers_.end()) return nullptr;
        // Copied so that the provider runs after the lock is released; one that calls back into
        // this table would otherwise lock the non-recursive mutex twice.
        provider = it->second;
    }
    return provider();
}
