#pragma once
// The one way a file of the sandbox or of the simulator's folder is read or written. It is opened never through
// a link and never waiting on a pipe, and only a plain file is read: whatever else stands at the path (a link, a
// pipe, a directory, a device) is refused with one line naming the file and what stands there, and left as it
// is. A write is whole or not at all: a new file is made beside the target (created afresh, never through a
// link), flushed to disk and renamed over it, so that a link or a pipe standing there is replaced, never written
// through, and a reader sees the old content or the new one, never a torn one.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"

namespace fnd {

class PlainFile {
public:
    // What reading found: the content of a plain file; or nothing, with `refused` empty when no file is there and
    // otherwise one line saying why ("<path> is a pipe, not a plain file: not read").
    struct Read {
        std::optional<Bytes> content;
        std::string refused;
        // What stands there when it is no plain file ("a pipe"); empty otherwise.
        std::string standing;
    };
    // The whole file; a file of more than `maxBytes` is refused.
    static Read read(const std::string& path, size_t maxBytes = std::numeric_limits<size_t>::max());
    // Writes the file whole, in a directory that is there; the new file gets `mode` (its owner's only
    // unless said). Empty when written, else one line saying why not (the file is then as it was).
    static std::string write(const std::string& path, ByteView data, unsigned mode = 0600);
    // What stands at the path when it is there and is no plain file ("a symbolic link", "a directory", "a pipe",
    // ...); empty otherwise.
    static std::string notPlain(const std::string& path);
    // Whether a write waits for its data to reach the disk before the rename. On in the application; a test's
    // sandbox, removed at the test's end and never outlived by a power cut, turns it off: the rename alone still
    // gives a reader the old content or the new one.
    static void setSyncsToDisk(bool syncs);
};

}  // namespace fnd
