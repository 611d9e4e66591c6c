#pragma once
// The files the simulator keeps in its order directory ("orders.json", "accounts.json", "trades.json"), all kept
// one way: a JSON object of lists of records, written whole, each kind of record read and written by one table of
// its fields. Each file is known by its shape, the keys of its object: one holding a key of another (another kept
// file put in its place) is not it. A file that does not read (not JSON, not of its shape, a list that is not one,
// a record with a field missing, of another kind or out of its range) is set aside whole under a name of its own and
// nothing of it is read; when it cannot be set aside, nothing is written in its place in that run. Every file is
// opened as a plain file of the sandbox, never through a link: what stands in a file's place that is no plain file (a
// link, a pipe, a directory) does not read, and is set aside with a word saying what it is.
//
//   const kept::Field<Row> kRowFields[] = {{"name", &Row::name}, {"fen", &Row::fen, kept::kRequired, 0}};
//   kept::KeptFile file(directory, "rows.json", "rows", {"rows"});
//   file.load([&](const fnd::Value& v) { auto rows = kept::readList<Row>(v, "rows", kRowFields); ... });
//   file.write(fnd::Value{{"rows", kept::writeList<Row>(rows, kRowFields)}});
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

namespace sim::kept {

// A field of a record may be absent (it reads as the empty text, zero or none) or must be there.
inline constexpr bool kRequired = true;
inline constexpr bool kMayBeAbsent = false;

// A field read and written by functions of its own, for a member that is not a text or a number.
template <class Record>
struct Custom {
    bool (*read)(const fnd::Value&, Record&);  // false: it does not read
    fnd::Value (*write)(const Record&);
};

// One field of a record: its key and member; a text (`nonEmpty`: an empty one does not read), a whole number
// from `min` to `max`, a whole number or none (absent or null; written only when there is one), or its own.
template <class Record>
struct Field {
    using Member = std::variant<std::string Record::*, long long Record::*, std::optional<long long> Record::*,
                                Custom<Record>>;
    const char* key;
    Member member;
    bool required = kRequired;
    long long min = std::numeric_limits<long long>::min();
    long long max = std::numeric_limits<long long>::max();
    bool nonEmpty = false;
};

template <class Record>
std::optional<Record> readRecord(const fnd::Value& value, std::span<const Field<Record>> fields) {
    if (!value.isDictionary()) return std::nullopt;
    Record record{};
    for (const Field<Record>& field : fields) {
        const fnd::Value& v = value[field.key];
        if (v.isNil() && !std::holds_alternative<std::optional<long long> Record::*>(field.member)) {
            if (field.required || field.nonEmpty) return std::nullopt;
            continue;
        }
        bool reads = false;
        if (const auto* text = std::get_if<std::string Record::*>(&field.member)) {
            reads = v.isText() && !(field.nonEmpty && v.stringValue().empty());
            if (reads) record.*(*text) = v.stringValue();
        } else if (const auto* whole = std::get_if<long long Record::*>(&field.member)) {
            const auto n = v.integer();
            reads = n && *n >= field.min && *n <= field.max;
            if (reads) record.*(*whole) = *n;
        } else if (const auto* some = std::get_if<std::optional<long long> Record::*>(&field.member)) {
            const auto n = v.integer();
            reads = v.isNil() || (n && *n >= field.min && *n <= field.max);
            if (reads && n) record.*(*some) = *n;
        } else {
            reads = std::get<Custom<Record>>(field.member).read(v, record);
        }
        if (!reads) return std::nullopt;
    }
    return record;
}

template <class Record>
fnd::Value writeRecord(const Record& record, std::span<const Field<Record>> fields) {
    fnd::Value out = fnd::Value(fnd::Dictionary{});
    for (const Field<Record>& field : fields) {
        if (const auto* text = std::get_if<std::string Record::*>(&field.member)) {
            out.dictionary()->set(field.key, record.*(*text));
        } else if (const auto* whole = std::get_if<long long Record::*>(&field.member)) {
            out.dictionary()->set(field.key, record.*(*whole));
        } else if (const auto* some = std::get_if<std::optional<long long> Record::*>(&field.member)) {
            if (record.*(*some)) out.dictionary()->set(field.key, *(record.*(*some)));
        } else {
            out.dictionary()->set(field.key, std::get<Custom<Record>>(field.member).write(record));
        }
    }
    return out;
}

// The records of the list under `key` of a kept file's object; nothing when it is not a list whose every record
// reads. An absent list reads as none unless it is `required`.
template <class Record>
std::optional<std::vector<Record>> readList(const fnd::Value& file, const char* key,
                                            std::span<const Field<Record>> fields, bool required = kRequired) {
    const fnd::Value& list = file[key];
    if (list.isNil() && !required) return std::vector<Record>{};
    if (!list.isArray()) return std::nullopt;
    std::vector<Record> records;
    for (size_t i = 0; i < list.count(); ++i) {
        auto record = readRecord<Record>(list[i], fields);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

template <class Record>
fnd::Value writeList(const std::vector<Record>& records, std::span<const Field<Record>> fields) {
    fnd::Array list;
    for (const Record& record : records) list.push_back(writeRecord<Record>(record, fields));
    return fnd::Value(std::move(list));
}

// The simulator's files go the platform's one way (fnd::PlainFile). The whole of a plain file: nothing when no file
// is there (`why` empty), or when what stands there is no plain file or does not read (`why` says so: "it is a
// symbolic link, not a plain file").
std::optional<std::string> readPlainFile(const std::string& path, std::string& why);
// Writes a plain file whole, or not at all (see fnd::PlainFile::write). False when it could not be.
bool writePlainFile(const std::string& path, std::string_view content);
// What stands at the path when it is there and no plain file ("a symbolic link", "a directory", "a pipe", ...);
// empty otherwise.
std::string notPlain(const std::string& path);

// One kept file of the order directory; with no directory, nothing is read or written.
class KeptFile {
public:
    // `what` names its content in the log ("orders", "accounts", "trade records"); `keys`, the keys its object may
    // hold.
    KeptFile(std::string directory, std::string name, std::string what, std::vector<std::string> keys);

    std::string path() const;
    // Reads the file: `reads` gets its JSON object, when it is of the file's shape, and says whether all of it read
    // (taking what it read). No file: nothing is read. A file that does not read is said in the log and set aside
    // ("<name>.unreadable", or with ".1", ".2", ... when that name is taken), and `unread` gets its text; true when
    // the file read.
    bool load(const std::function<bool(const fnd::Value&)>& reads,
              const std::function<void(std::string_view)>& unread = nullptr);
    // Gives up the directory: nothing is read or written (another simulator keeps it).
    void forgo();
    // Whether it may be written: there is a directory, and the file was read or set aside.
    bool writable() const { return writable_; }
    // Writes the file whole (a new file put in the old one's place), when it may be written.
    void write(const fnd::Value& content) const;
    // Whether a copy of it set aside lies in the directory.
    bool setAsideLies() const;

private:
    bool setAside(const std::string& why);

    std::string directory_;
    std::string name_;
    std::string what_;
    std::vector<std::string> keys_;
    bool writable_ = false;
};

}  // namespace sim::kept
