/*
 * Packs an error number and its text into a callback record, and reads typed values back out of
 * such records. The readers look a key up and fall back to a default when it is absent, so callers
 * need no lookup of their own; a missing object is the case that comes back as null.
 */
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"

#include "reader/zenta/emvcommon/GlobalEmvEnum.h"

namespace zenta {

fnd::Dictionary makeErrorRecord(int enumValue, std::string_view message) {
    fnd::Dictionary record;
    record.set(kKey_Wrapper_EnumValue1, enumValue);
    record.set(kKey_Wrapper_StringData1, std::string(message));
    return record;
}

namespace WrapperRecord {

int getDictData_GlobalEmvEnum(const fnd::Dictionary& record, std::string_view keyName) {
    // Tested first because two kinds of absence differ: an empty record gives 0, while a filled
    // one without a number under this key gives MissingValue.
    if (record.empty()) return 0;
    const fnd::Value* v = record.find(keyName);
    if (!v || !v->isNumber()) return GlobalEmvEnum::MissingValue;
    return v->intValue();
}

std::string getDictData_StringData(const fnd::Dictionary& record, std::string_view keyName) {
    if (record.empty()) return "";
    // The key is checked before the lookup, so text stored under another key, such as the function
    // name, reads as empty.
    if (keyName != kKey_Wrapper_StringData1 && keyName != kKey_Wrapper_StringData2 &&
        keyName != kKey_Wrapper_StringData3)
        return "";
    const fnd::Value* v = record.find(keyName);
    if (!v || !v->text()) return "";
    return *v->text();
}

fnd::Value getDictData_NSNumberBoolValue(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_BoolStatus1);
    // Only nil and null are replaced; a stored value of another kind is returned as it is.
    return v && !v->isNilOrNull() ? *v : fnd::Value(false);
}

bool getDictData_BoolValue(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_BoolStatus1);
    return v && v->boolValue();
}

fnd::Value getDictData_NSNumberIntValue(const fnd::Dictionary& record, std::string_view keyName) {
    if (keyName != kKey_Wrapper_IntValue1 && keyName != kKey_Wrapper_IntValue2) return fnd::Value(0);
    const fnd::Value* v = record.find(keyName);
    return v && !v->isNilOrNull() ? *v : fnd::Value(0);
}

int getDictData_IntValue(const fnd::Dictionary& record, std::string_view keyName) {
    // Inherits the key filter of the reader above, so an enum key gives 0 even when it holds 53.
    return getDictData_NSNumberIntValue(record, keyName).intValue();
}

fnd::Dictionary getDictData_DictData(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_DictData);
    return v && v->dictionary() ? *v->dictionary() : fnd::Dictionary();
}

fnd::Array getDictData_ArrayData(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_ArrayData1);
    return v && v->array() ? *v->array() : fnd::Array();
}

std::shared_ptr<fnd::Object> getDictData_NSObject(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_NSObject);
    return v ? v->handle() : nullptr;
}

}  // namespace WrapperRecord
}  // namespace zenta
