/*
 * Keeps message records in one SQLite table behind an in-memory context. Queries register saved
 * rows as shared objects that callers edit directly; insertions and deletions wait in lists until
 * saveContext() writes everything in one transaction. Each registered row also carries a copy of
 * its last saved values, which is how edits are noticed. The context moves forward only after the
 * commit, so a failed save leaves the pending changes in place. Without an open store, inserting
 * gives null and queries give an empty list.
 */
#include "protocol/DataUtil.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

constexpr const char* kTag = "DataUtil";
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS MessageList(id INTEGER PRIMARY KEY, type TEXT, noticeCode TEXT, noticeTitle TEXT, "
    "noticeContent TEXT, effectTime REAL, phone TEXT, read INTEGER)";
// readRow() and runQuery() read by position, so this order fixes columns 0 to 7.
constexpr const char* kColumns = "SELECT id, type, noticeCode, noticeTitle, noticeContent, effectTime, phone, read FROM MessageList";
// runQuery() spells the same value inside its SQL; the two must change together, or saved and
// pending records would be sorted differently.
constexpr const char* kPersonalType = "2";
// A table of the store's columns is the store's only when its id is the row's own number (id INTEGER PRIMARY KEY
// of a table with row numbers): records are changed and deleted by id, and read back by it.
constexpr const char* kIdIsRowNumber =
    "SELECT (SELECT count(*) FROM pragma_table_info('MessageList') WHERE pk > 0) = 1 AND EXISTS (SELECT 1 FROM "
    "pragma_table_info('MessageList') WHERE pk = 1 AND name = 'id' COLLATE NOCASE AND upper(type) = 'INTEGER')";

// A NULL time or read flag stays unset and does not become zero or false. Column 0, the id, is
// left to runQuery().
MessageList readRow(const fnd::SqliteStatement& row) {
    MessageList record;
    record.type = row.columnText(1);
    record.noticeCode = row.columnText(2);
    record.noticeTitle = row.columnText(3);
    record.noticeContent = row.columnText(4);
    if (!row.columnIsNull(5)) record.effectTime = fnd::Date{row.columnDouble(5)};
    record.phone = row.columnText(6);
    if (!row.columnIsNull(7)) record.read = row.columnInteger(7) != 0;
    return record;
}

// Binds the seven attributes to the parameters 1 to 7.
bool bindRecord(fnd::SqliteStatement& statement, const MessageList& r) {
    bool ok = statement.bindText(1, r.type) && statement.bindText(2, r.noticeCode) &&
              statement.bindText(3, r.noticeTitle) && statement.bindText(4, r.noticeContent) &&
              statement.bindText(6, r.phone);
    // Missing values are bound as NULL, not skipped, because write() uses one statement for many
    // records and each parameter must belong to the current one.
    ok = ok && (r.effectTime ? statement.bindDouble(5, r.effectTime->secondsSince1970) : statement.bindNull(5));
    ok = ok && (r.read ? statement.bindInteger(7, *r.read ? 1 : 0) : statement.bindNull(7));
    return ok;
}

}  // namespace

bool MessagePredicate::matches(const MessageList& record) const {
    if (record.phone != phone) return false;
    switch (kind) {
        // An unset flag is not equal to false, so such a record is not unread. The SQL agrees, as
        // NULL fails "read = 0".
        case Kind::Unread: return record.read == false;
        case Kind::Personal: return record.type == kPersonalType;
        case Kind::Notices: return record.type != kPersonalType;
    }
    return false;
}

DataUtil::DataUtil(std::string_view modelName) { initStoreCoordinator(modelName); }

DataUtil::~DataUtil() = default;

bool DataUtil::initStoreCoordinator(std::string_view modelName) {
    // The old context goes first, so even a failed start leaves no record tied to a store that is
    // no longer open.
    db_.reset();
    registered_.clear();
    inserted_.clear();
    deleted_.clear();
    if (!modelName.empty() && modelName != kModelName) {
        fnd::Log::error(kTag, "no data model named " + std::string(modelName));
        return false;
    }
    const std::string path = fnd::Sandbox::documents() + "/" + kStoreFile;
    if (openStore(path)) return true;
    // Kept for inspection rather than lost; the message centre starts again empty.
    std::error_code ec;
    const bool movedAside = fnd::Sandbox::setAside(path, 2, ec).has_value();
    fnd::Log::error(kTag, movedAside ? "the message store could not be read and was moved aside"
                                     : "the message store could not be read nor moved aside");
    // Unless the move succeeded, the path still holds the file that was just refused, so a second
    // attempt makes sense only after it.
    if (movedAside && openStore(path)) return true;
    fnd::Log::error(kTag, "no message store: messages are not kept");
    return false;
}

// The member is set only at the end, so a file that fails one of the checks never becomes the
// store.
bool DataUtil::openStore(const std::string& path) {
    auto db = fnd::SqliteDatabase::open(path);
    if (!db) return false;
    // A file damaged inside (rows out of order, pages that do not add up) may read and yet lose the changes written
    // to it, a record read or deleted coming back at the next start: it is no store to keep. It is checked before
    // anything is written to it, so that a file set aside is the file as it was found.
    auto whole = db->prepare("PRAGMA quick_check(1)");
    // SQLite answers a sound file with a single row reading "ok"; another text describes damage.
    if (!whole || whole->step() != fnd::SqliteStatement::Step::Row || whole->columnText(0) != "ok") return false;
    // Ends the check's read before the schema statement may write to the file.
    whole.reset();
    // An existing table is left as it is by IF NOT EXISTS, so preparing the column list is what
    // shows that it has the needed columns; a missing one fails to prepare.
    if (!db->exec(kSchema) || !db->prepare(std::string(kColumns) + " LIMIT 0")) return false;
    // A table whose ids are not its row numbers would bring back a record deleted or read by its id.
    auto shape = db->prepare(kIdIsRowNumber);
    // The rowid query is only prepared, not run: on a table made WITHOUT ROWID the name does not
    // resolve and preparing fails.
    if (!shape || shape->step() != fnd::SqliteStatement::Step::Row || shape->columnInteger(0) != 1 ||
        !db->prepare("SELECT rowid FROM MessageList LIMIT 0")) {
        return false;
    }
    db_ = std::move(db);
    return true;
}

// The new record is shared with the caller, who fills it in afterwards; its row and id come with
// the next successful save.
std::shared_ptr<MessageList> DataUtil::insertNewObject() {
    if (!db_) return nullptr;
    auto record = std::make_shared<MessageList>();
    inserted_.push_back(record);
    return record;
}

// The answer is dropped; what remains is that the saved rows are registered in the context.
void DataUtil::queryAllData() { query(std::nullopt); }

bool DataUtil::runQuery(const std::optional<MessagePredicate>& predicate, std::vector<int64_t>& rows) {
    std::string sql = kColumns;
    if (predicate) {
        switch (predicate->kind) {
            case MessagePredicate::Kind::Unread: sql += " WHERE read = 0 AND phone = ?1"; break;
            case MessagePredicate::Kind::Personal: sql += " WHERE type = '2' AND phone = ?1"; break;
            case MessagePredicate::Kind::Notices: sql += " WHERE type != '2' AND phone = ?1"; break;
        }
    }
    auto statement = db_->prepare(sql);
    if (!statement || (predicate && !statement->bindText(1, predicate->phone))) return false;
    for (;;) {
        switch (statement->step()) {
            case fnd::SqliteStatement::Step::Row: {
                const int64_t id = statement->columnInteger(0);
                rows.push_back(id);
                // A row already registered is not read again, so callers keep the same object and
                // their unsaved edits are not overwritten.
                if (!registered_.contains(id)) {
                    MessageList saved = readRow(*statement);
                    // Two separate copies: the shared one for callers to edit, and the saved one
                    // to compare it with.
                    registered_.emplace(id, Entry{std::make_shared<MessageList>(saved), saved});
                }
                break;
            }
            case fnd::SqliteStatement::Step::Done: return true;
            case fnd::SqliteStatement::Step::Error: return false;
        }
    }
}

std::vector<std::shared_ptr<MessageList>> DataUtil::query(const std::optional<MessagePredicate>& predicate) {
    std::vector<std::shared_ptr<MessageList>> out;
    if (!db_) return out;
    std::vector<int64_t> rows;
    if (!runQuery(predicate, rows)) {
        fnd::Log::error(kTag, "query failed: " + db_->lastError());
        return out;
    }
    // The store found the saved records; the answer is the context's, with its pending changes.
    auto wanted = [&](const MessageList& r) { return !predicate || predicate->matches(r); };
    // Registered records are tested again by their present values. A record marked read but not
    // yet saved is still found by the unread SQL, yet is left out here.
    for (const auto& [id, entry] : registered_) {
        if (std::find(deleted_.begin(), deleted_.end(), id) == deleted_.end() && wanted(*entry.record)) {
            out.push_back(entry.record);
        }
    }
    for (const auto& record : inserted_)
        if (wanted(*record)) out.push_back(record);
    // Codes are compared as text in descending order, so "9" comes before "10". Equal codes keep
    // their order, registered records ahead of new ones.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->noticeCode > b->noticeCode; });
    return out;
}

// A record not yet saved is simply forgotten, as it has no row. A registered one is queued by id
// and stays registered until the commit; a record unknown to the context is ignored.
void DataUtil::deleteNSManagedObject(const std::shared_ptr<MessageList>& record) {
    if (!record) return;
    if (auto it = std::find(inserted_.begin(), inserted_.end(), record); it != inserted_.end()) {
        inserted_.erase(it);
        return;
    }
    for (const auto& [id, entry] : registered_) {
        if (entry.record == record) {
            if (std::find(deleted_.begin(), deleted_.end(), id) == deleted_.end()) deleted_.push_back(id);
            return;
        }
    }
}

bool DataUtil::hasChanges() const {
    if (!inserted_.empty() || !deleted_.empty()) return true;
    // Comparing values means that an edit taken back before saving counts as no change.
    return std::any_of(registered_.begin(), registered_.end(),
                       [](const auto& item) { return *item.second.record != item.second.saved; });
}

bool DataUtil::saveContext() {
    if (!db_ || !hasChanges()) return true;
    // IMMEDIATE takes SQLite's write lock at once, so a competing writer shows up here and not
    // halfway through the changes.
    if (!db_->exec("BEGIN IMMEDIATE")) {
        fnd::Log::error(kTag, "save failed: " + db_->lastError());
        return false;
    }
    if (!write()) {
        // The message is read before the rollback, since a later statement may replace the last
        // error.
        fnd::Log::error(kTag, "save failed: " + db_->lastError());
        db_->exec("ROLLBACK");
        return false;
    }
    return true;
}

// The body of the save transaction; the context changes only once the transaction has committed.
bool DataUtil::write() {
    auto remove = db_->prepare("DELETE FROM MessageList WHERE id = ?1");
    auto update = db_->prepare(
        "UPDATE MessageList SET type = ?1, noticeCode = ?2, noticeTitle = ?3, noticeContent = ?4, effectTime = ?5, "
        "phone = ?6, read = ?7 WHERE id = ?8");
    auto insert = db_->prepare(
        "INSERT INTO MessageList(type, noticeCode, noticeTitle, noticeContent, effectTime, phone, read) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!remove || !update || !insert) return false;
    for (int64_t id : deleted_) {
        remove->reset();
        if (!remove->bindInteger(1, id) || remove->step() != fnd::SqliteStatement::Step::Done) return false;
    }
    for (const auto& [id, entry] : registered_) {
        // A record both edited and deleted is skipped, as its row is already gone within this
        // transaction.
        if (*entry.record == entry.saved || std::find(deleted_.begin(), deleted_.end(), id) != deleted_.end()) continue;
        update->reset();
        if (!bindRecord(*update, *entry.record) || !update->bindInteger(8, id) ||
            update->step() != fnd::SqliteStatement::Step::Done) {
            return false;
        }
    }
    std::vector<int64_t> newIds;
    for (const auto& record : inserted_) {
        insert->reset();
        if (!bindRecord(*insert, *record) || insert->step() != fnd::SqliteStatement::Step::Done) return false;
        // The ids are set aside in the order of inserted_ and used only after the commit, since a
        // rollback would make them void.
        newIds.push_back(db_->lastInsertRowId());
    }
    if (!db_->exec("COMMIT")) return false;

    // Deleted entries must go before new ones are added. SQLite may give a freed id out again: if
    // the highest row, 7, is deleted and a record inserted, that record can become row 7, and
    // emplace would not replace an old entry 7.
    for (int64_t id : deleted_) registered_.erase(id);
    for (auto& [id, entry] : registered_) entry.saved = *entry.record;
    for (size_t i = 0; i < inserted_.size(); ++i) registered_.emplace(newIds[i], Entry{inserted_[i], *inserted_[i]});
    inserted_.clear();
    deleted_.clear();
    return true;
}
