#pragma once
// The base of records filled from a dictionary: a subclass names its properties and the source keys they
// come from in attributeMapDictionary, and registers its getters ("name") and setters ("setName:") with
// fnd::Registry. Only those registered names are called; the data supplies values, never names. The
// archive is a property-list dictionary from property name to value.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ITTBaseModelObject : public fnd::Object {
public:
    // Fills the object from the dictionary (setAttributes).
    void initWithDataDic(const fnd::Value& dataDic) { setAttributes(dataDic); }
    // Property name → source key; nil in the base, which makes every mapping a no-op.
    virtual fnd::Value attributeMapDictionary() const { return {}; }
    // "set" + the name with its first character upper-cased + ":".
    static std::string getSetterSelWithAttibuteName(std::string_view attributeName);
    virtual std::optional<std::string> customDescription() const { return std::nullopt; }
    // "<class>:{ [name=value] ...}", with ",<custom>" before the brace when customDescription gives text.
    std::string description();

    // Each mapped property with a setter gets the source value of its key, on the main thread (at once
    // when the caller is on it, queued otherwise).
    void setAttributes(const fnd::Value& dataDic);
    // The same from an archive dictionary, by property name.
    void initWithCoder(const fnd::Value& archive);
    // Every mapped property with a getter and a value, by property name.
    fnd::Value encodeWithCoder();
    // The archive as an XML property list.
    fnd::Bytes getArchivedData();

private:
    void setOnMainThread(const std::string& setter, fnd::Value value);
};
