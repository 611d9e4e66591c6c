#pragma once
// The message centre's store: the notices and messages the server delivered, one MessageList record each,
// in "Message.sqlite" in Documents. Records live in the helper's context: inserts, changes and deletes stay
// pending until saveContext writes them in one transaction, and queries see the pending state, as the
// message store expects. A file that cannot be read as this store is moved aside and an empty one started;
// failures are logged and answered with empty results, never with an end of the process.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Sqlite.h"
#include "platform/foundation/Value.h"

// One stored notice ("type" other than "2") or personal message ("type" "2") of a user ("phone").
struct MessageList {
    std::string type;
    std::string noticeCode;
    std::string noticeTitle;
    std::string noticeContent;
    std::optional<fnd::Date> effectTime;
    std::string phone;
    std::optional<bool> read;

    bool operator==(const MessageList&) const = default;
};

// The fetches the message store makes, each on one user's mobile number; no predicate fetches every record.
struct MessagePredicate {
    enum class Kind {
        Unread,    // "read=false and phone=%@"
        Personal,  // "type=2 and phone=%@"
        Notices,   // "type!=2 and phone=%@"
    };
    Kind kind;
    std::string phone;

    bool matches(const MessageList& record) const;
};

class DataUtil {
public:
    static constexpr const char* kStoreFile = "Message.sqlite";
    static constexpr const char* kModelName = "Model";

    // Opens the store of the model ("Model", the only model the application has) in Documents.
    explicit DataUtil(std::string_view modelName = kModelName);
    ~DataUtil();
    DataUtil(const DataUtil&) = delete;
    DataUtil& operator=(const DataUtil&) = delete;

    // Builds the context on the store; an empty name means "Model". False, with no context, when the
    // model is unknown or no store can be opened.
    bool initStoreCoordinator(std::string_view modelName);

    // A new record, pending until the next save; nullptr without a context.
    std::shared_ptr<MessageList> insertNewObject();
    // Every record once, discarded: the records are then in the context.
    void queryAllData();
    // The matching records (all of them without a predicate), the highest noticeCode text first.
    std::vector<std::shared_ptr<MessageList>> query(const std::optional<MessagePredicate>& predicate);
    // Deletes the record at the next save.
    void deleteNSManagedObject(const std::shared_ptr<MessageList>& record);
    // Writes the pending changes in one transaction; nothing is written when there are none. False when
    // the write failed (the changes then stay pending).
    bool saveContext();
    bool hasChanges() const;
    bool hasContext() const { return db_.has_value(); }

private:
    struct Entry {
        std::shared_ptr<MessageList> record;
        MessageList saved;  // as last read or written
    };
    bool openStore(const std::string& path);
    bool runQuery(const std::optional<MessagePredicate>& predicate, std::vector<int64_t>& rows);
    bool write();

    std::optional<fnd::SqliteDatabase> db_;
    std::map<int64_t, Entry> registered_;  // fetched or saved records by row id
    std::vector<std::shared_ptr<MessageList>> inserted_;
    std::vector<int64_t> deleted_;
};
