// The conversion of the shared enum numbering into the core's per-type numbers, and the record readers'
// defaults.
#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/emvcommon/CAPK.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"

namespace zenta {
namespace {

// Every convertible value written out group by group: {first value, core numbers in order}.
std::map<int, int> handWrittenMap() {
    std::map<int, int> m;
    // Assigns the numbers to consecutive keys from first on: group(46, {0, 1, 2, 3, 4, 5}) starts
    // with 46 as 0 and ends with 51 as 5.
    auto group = [&](int first, std::initializer_list<int> numbers) {
        int v = first;
        for (int n : numbers) m[v++] = n;
    };
    // Values 4 to 30 stay out of the map, so the test expects 0 and an error line for them. That
    // includes 4, the number the record reader gives for a missing value.
    group(0, {0, 1, 2, 3});
    group(31, {0, 1});
    group(33, {0, 1});
    group(35, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    group(46, {0, 1, 2, 3, 4, 5});
    // Carries on the numbering of the group before it after a gap at 52: 51 is 5, 53 is 6 and 71
    // is 24.
    group(53, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    group(72, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    group(89, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    group(98, {0, 1});
    for (int i = 0; i <= 35; ++i) m[100 + i] = i;
    for (int i = 0; i <= 38; ++i) m[136 + i] = i;
    group(175, {0, 1, 2, 3, 4, 5, 6, 7});
    group(183, {0, 1, 2, 3, 4});
    group(188, {0, 1, 2, 3, 4});
    group(193, {0, 1, 2, 3, 4});
    // Written singly because the numbers don't follow the order of the keys: 199 comes right after
    // 198 but maps to 3. The keys 200, 201 and 203 have no entry.
    m[198] = 0;  // swipe
    m[202] = 1;  // insert
    m[204] = 2;  // tap
    m[199] = 3;  // swipe or insert
    group(205, {0, 1, 2});
    group(208, {0, 1});
    return m;
}

TEST(GlobalEmvEnum, ConversionOverTheWholeRange) {
    const auto expected = handWrittenMap();
    // Starts one below the first key and ends two past the last, 209, so both outer edges are
    // checked along with the gaps.
    for (int v = -1; v <= 211; ++v) {
        SCOPED_TRACE(v);
        // Made anew for each value, so that it covers this one conversion only.
        fnd::LogCapture log;
        const auto it = expected.find(v);
        // A result of 0 proves little by itself, as 46 maps to 0 and the unmapped 52 gives 0 too.
        // The error line must therefore appear exactly when the map has no entry.
        EXPECT_EQ(convertGlobalEmvEnumToEmvDeviceEnum(v), it == expected.end() ? 0 : it->second);
        EXPECT_EQ(log.contains(fnd::format("ERROR - API Enum Mapping Error C11 (%d)", {v})), it == expected.end());
    }
}

TEST(GlobalEmvEnum, ErrorTypeNames) {
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(46), "InvalidInput");
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(55), "CommError");
    // 58 converts to 11 above yet has no name; 45 and 72 below lie just outside the error values
    // 46 to 71.
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(58), "");
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(71), "AudioFailToStart_OtherAudioIsPlaying");
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(45), "");
    EXPECT_EQ(getGlobalEmvEnumErrorTypeName(72), "");
}

TEST(WrapperRecord, ReadersAndTheirDefaults) {
    using namespace WrapperRecord;
    const fnd::Dictionary empty;
    auto capk = fnd::make<CAPK>();
    // EnumValue2 holds text and IntValue2 is left out, so that a wrong kind and an absent key can
    // both be tried on a record that isn't empty.
    const fnd::Dictionary full{{kKey_Wrapper_EnumValue1, 53},
                               {kKey_Wrapper_EnumValue2, "53"},
                               {kKey_Wrapper_StringData1, "8A023030"},
                               {kKey_Wrapper_StringData2, ""},
                               {kKey_Wrapper_FunctionName, "sendApdu"},
                               {kKey_Wrapper_BoolStatus1, true},
                               {kKey_Wrapper_IntValue1, 7},
                               {kKey_Wrapper_DictData, fnd::Dictionary{{"a", 1}}},
                               {kKey_Wrapper_ArrayData1, fnd::Array{fnd::Value(1)}},
                               {kKey_Wrapper_NSObject, capk}};

    EXPECT_EQ(getDictData_GlobalEmvEnum(empty, kKey_Wrapper_EnumValue1), 0);
    EXPECT_EQ(getDictData_GlobalEmvEnum(full, kKey_Wrapper_EnumValue1), 53);
    EXPECT_EQ(getDictData_GlobalEmvEnum(full, kKey_Wrapper_EnumValue2), 4) << "text is not a number";
    EXPECT_EQ(getDictData_GlobalEmvEnum(full, "missing"), 4);

    EXPECT_EQ(getDictData_StringData(full, kKey_Wrapper_StringData1), "8A023030");
    EXPECT_EQ(getDictData_StringData(full, kKey_Wrapper_StringData2), "");
    EXPECT_EQ(getDictData_StringData(full, kKey_Wrapper_FunctionName), "") << "only the three string keys are read";
    EXPECT_EQ(getDictData_StringData(empty, kKey_Wrapper_StringData1), "");

    EXPECT_TRUE(getDictData_BoolValue(full));
    EXPECT_FALSE(getDictData_BoolValue(empty));
    EXPECT_EQ(getDictData_NSNumberBoolValue(empty), fnd::Value(false));

    EXPECT_EQ(getDictData_IntValue(full, kKey_Wrapper_IntValue1), 7);
    EXPECT_EQ(getDictData_IntValue(full, kKey_Wrapper_IntValue2), 0);
    EXPECT_EQ(getDictData_IntValue(full, kKey_Wrapper_EnumValue1), 0) << "only the two int keys are read";
    EXPECT_EQ(getDictData_NSNumberIntValue(empty, kKey_Wrapper_IntValue1), fnd::Value(0));

    EXPECT_EQ(getDictData_DictData(full), (fnd::Dictionary{{"a", 1}}));
    EXPECT_TRUE(getDictData_DictData(empty).empty());
    EXPECT_EQ(getDictData_ArrayData(full).size(), 1u);
    EXPECT_TRUE(getDictData_ArrayData(empty).empty());
    // Compares pointers: the reader must hand back the very object stored, not an equal copy.
    EXPECT_EQ(getDictData_NSObject(full), capk);
    EXPECT_EQ(getDictData_NSObject(empty), nullptr);

    EXPECT_EQ(makeErrorRecord(55, "x"), (fnd::Dictionary{{kKey_Wrapper_EnumValue1, 55}, {kKey_Wrapper_StringData1, "x"}}));
}

}  // namespace
}  // namespace zenta
