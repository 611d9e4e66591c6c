#pragma once
// The mapping-byte (bitmap) command layout of the older reader firmware: a header, one presence bit per
// field grouped into map bytes (field 0 in bit 7 of the first), then the data of the present fields in
// order, with no separators and no lengths.
#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace zenta {

class GA_MappingByteCommandFormat {
public:
    // Fields are bytes or hexadecimal text; an empty item (or any other kind of value) marks an absent
    // field and only holds its place. At most 40 fields are described. Every one of the k counted map
    // bytes is written, zero ones included, so that the reader's splitter stays aligned.
    static fnd::Bytes buildMappingByteCommandFormat(const fnd::Array& fields, bool isRequireAck);

    // Splits a reply. The description holds one single-entry dictionary per field: name → data length in
    // bytes, or -1 when the data begins with its own one-byte length. The result has "isRequireAck" and
    // name → upper-case hexadecimal text for each present field; nothing when the reply is shorter than
    // 2 bytes. A field that does not fit is logged and ends the decoding.
    static std::optional<fnd::Dictionary> decodeMappingByteCommandFormat(fnd::ByteView reply,
                                                                         const fnd::Array& dataKeyAndLengthArray);
};

}  // namespace zenta
