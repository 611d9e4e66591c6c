#pragma once
// One certification-authority public key as the readers report it: every field is hex text. Created empty
// and filled through its setters; it travels in callback records as an object handle.
#include <string>

#include "platform/foundation/Object.h"

namespace zenta {

class CAPK : public fnd::Object {
public:
    const std::string& location() const { return location_; }
    const std::string& rid() const { return rid_; }
    const std::string& index() const { return index_; }
    const std::string& exponent() const { return exponent_; }
    const std::string& size() const { return size_; }
    const std::string& modulus() const { return modulus_; }
    const std::string& checksum() const { return checksum_; }
    void setLocation(std::string v) { location_ = std::move(v); }
    void setRid(std::string v) { rid_ = std::move(v); }
    void setIndex(std::string v) { index_ = std::move(v); }
    void setExponent(std::string v) { exponent_ = std::move(v); }
    void setSize(std::string v) { size_ = std::move(v); }
    void setModulus(std::string v) { modulus_ = std::move(v); }
    void setChecksum(std::string v) { checksum_ = std::move(v); }

private:
    std::string location_, rid_, index_, exponent_, size_, modulus_, checksum_;
};

}  // namespace zenta
