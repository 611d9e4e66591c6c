#pragma once
// The callback record: the dictionary that carries one result from the EMV device core to its wrappers,
// and the same form as the input of the core's "_Internal" commands. A value that is absent is never
// stored: its key is left out. The readers below take typed values out of a record with fixed defaults.
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zenta {

inline constexpr char kKey_Wrapper_CallbackName[] = "kKey_Wrapper_CallbackName";
inline constexpr char kKey_Wrapper_FunctionName[] = "kKey_Wrapper_FunctionName";
inline constexpr char kKey_Wrapper_EnumValue1[] = "kKey_Wrapper_EnumValue1";
inline constexpr char kKey_Wrapper_EnumValue2[] = "kKey_Wrapper_EnumValue2";
inline constexpr char kKey_Wrapper_IntValue1[] = "kKey_Wrapper_IntValue1";
inline constexpr char kKey_Wrapper_IntValue2[] = "kKey_Wrapper_IntValue2";
inline constexpr char kKey_Wrapper_BoolStatus1[] = "kKey_Wrapper_BoolStatus1";
inline constexpr char kKey_Wrapper_StringData1[] = "kKey_Wrapper_StringData1";
inline constexpr char kKey_Wrapper_StringData2[] = "kKey_Wrapper_StringData2";
inline constexpr char kKey_Wrapper_StringData3[] = "kKey_Wrapper_StringData3";
inline constexpr char kKey_Wrapper_ArrayData1[] = "kKey_Wrapper_ArrayData1";
inline constexpr char kKey_Wrapper_DictData[] = "kKey_Wrapper_DictData";
inline constexpr char kKey_Wrapper_NSDataData[] = "kKey_Wrapper_NSDataData";
inline constexpr char kKey_Wrapper_NSObject[] = "kKey_Wrapper_NSObject";
inline constexpr char kKey_Wrapper_EncryptionMethod[] = "kKey_Wrapper_EncryptionMethod";

// An error record: {kKey_Wrapper_EnumValue1: value, kKey_Wrapper_StringData1: message}.
fnd::Dictionary makeErrorRecord(int enumValue, std::string_view message);

// Readers with the defaults of the record form; all treat an empty record alike.
namespace WrapperRecord {
// 0 for an empty record; the number's integer; 4 when the key is absent or holds another kind.
int getDictData_GlobalEmvEnum(const fnd::Dictionary& record, std::string_view keyName);
// Only StringData1 to 3 are read: empty text for any other key, an absent key or an empty value.
std::string getDictData_StringData(const fnd::Dictionary& record, std::string_view keyName);
// BoolStatus1 as stored; a number holding NO by default.
fnd::Value getDictData_NSNumberBoolValue(const fnd::Dictionary& record);
bool getDictData_BoolValue(const fnd::Dictionary& record);
// Only IntValue1 and IntValue2 are read: a number holding 0 by default.
fnd::Value getDictData_NSNumberIntValue(const fnd::Dictionary& record, std::string_view keyName);
int getDictData_IntValue(const fnd::Dictionary& record, std::string_view keyName);
fnd::Dictionary getDictData_DictData(const fnd::Dictionary& record);
fnd::Array getDictData_ArrayData(const fnd::Dictionary& record);
std::shared_ptr<fnd::Object> getDictData_NSObject(const fnd::Dictionary& record);
}  // namespace WrapperRecord

}  // namespace zenta
