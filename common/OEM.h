#pragma once
// The edition settings: the bundle file "OEM.plist" (edition id "englishName", display name, hotlines,
// download address, messaging-service ids, company), read once and kept for the process.
#include <memory>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class OEM : public fnd::Object {
public:
    static std::shared_ptr<OEM> shareInstance();
    // The value of the key, or nil (also when the file is missing).
    static fnd::Value valueFor(std::string_view key);
    static fnd::Value alldata();

    const fnd::Value& data() const { return data_; }
    void setData(fnd::Value data) { data_ = std::move(data); }

protected:
    void init() override;

private:
    fnd::Value data_;
};
