/*
 * Moves values between dictionaries and registered properties, driven by the map a subclass
 * supplies. Filling and unarchiving build a setter name for each mapped property and send the call
 * through setOnMainThread; describing and archiving call the getters directly on the current
 * thread. Names the registry does not know are skipped. After a fill from a background thread the
 * setters may not have run yet, so the properties should not be read straight away.
 */
#include "common/ITTBaseModelObject.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"

namespace {
// The mapped property names and their source keys (none for a nil map).
std::vector<fnd::Dictionary::Entry> mapEntries(const fnd::Value& map) {
    // Returns a copy because callers loop over the result while the map itself is a temporary that
    // is gone once the loop starts.
    const fnd::Dictionary* d = map.dictionary();
    return d ? std::vector<fnd::Dictionary::Entry>(d->begin(), d->end()) : std::vector<fnd::Dictionary::Entry>();
}
}  // namespace

// For example, "userName" gives "setUserName:". A subclass must register its setters under exactly
// this form, colon included, or they are skipped.
std::string ITTBaseModelObject::getSetterSelWithAttibuteName(std::string_view attributeName) {
    const std::string first = fnd::text::uppercase(fnd::text::substring(attributeName, 0, 1));
    return "set" + first + fnd::text::substringFrom(attributeName, 1) + ":";
}

std::string ITTBaseModelObject::description() {
    std::string pieces;
    for (const auto& [name, source] : mapEntries(attributeMapDictionary())) {
        if (!fnd::Registry::responds(*this, name)) continue;
        const fnd::Value value = fnd::Registry::call(*this, name).value_or(fnd::Value());
        pieces += value.isNil() ? " [" + name + "=nil] " : " [" + name + "=" + value.description() + "] ";
    }
    const std::string className = fnd::Registry::nameOf(*this).value_or("ITTBaseModelObject");
    const auto custom = customDescription();
    if (custom && !custom->empty()) return className + ":{" + pieces + "," + *custom + "}";
    return className + ":{" + pieces + "}";
}

void ITTBaseModelObject::setOnMainThread(const std::string& setter, fnd::Value value) {
    // The strong reference keeps the object alive until a queued call has run. It also means the
    // object must already be owned by a shared pointer, so filling cannot be done from a
    // constructor.
    auto self = sharedSelf<ITTBaseModelObject>();
    fnd::performOnMainThread([self, setter, value = std::move(value)] { fnd::Registry::call(*self, setter, {value}); },
                             fnd::isMainThread());
}

void ITTBaseModelObject::setAttributes(const fnd::Value& dataDic) {
    for (const auto& [name, source] : mapEntries(attributeMapDictionary())) {
        const std::string setter = getSetterSelWithAttibuteName(name);
        if (fnd::Registry::responds(*this, setter)) setOnMainThread(setter, dataDic[source.stringValue()]);
    }
}

void ITTBaseModelObject::initWithCoder(const fnd::Value& archive) {
    for (const auto& [name, source] : mapEntries(attributeMapDictionary())) {
        const std::string setter = getSetterSelWithAttibuteName(name);
        // Looks up by property name, not source key, to match what encodeWithCoder writes.
        if (fnd::Registry::responds(*this, setter)) setOnMainThread(setter, archive[name]);
    }
}

fnd::Value ITTBaseModelObject::encodeWithCoder() {
    fnd::Dictionary archive;
    for (const auto& [name, source] : mapEntries(attributeMapDictionary())) {
        if (!fnd::Registry::responds(*this, name)) continue;
        fnd::Value value = fnd::Registry::call(*this, name).value_or(fnd::Value());
        // Property lists have no null, so a nil property is left out of the archive.
        if (!value.isNil()) archive.set(name, std::move(value));
    }
    return fnd::Value(std::move(archive));
}

fnd::Bytes ITTBaseModelObject::getArchivedData() {
    const auto xml = fnd::PropertyList::writeXml(encodeWithCoder());
    // An archive that cannot be written as a property list gives empty data.
    return xml ? fnd::Bytes(xml->begin(), xml->end()) : fnd::Bytes();
}
