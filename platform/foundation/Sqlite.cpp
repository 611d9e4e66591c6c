/*
 * Wraps an SQLite connection and its prepared statements. A database is opened, prepare() compiles
 * one statement, and that statement is bound, stepped, read by column and reset for another run.
 * Each statement shares ownership of the connection, so it may outlive the database object it came
 * from. Failures come back as false, an empty optional or Step::Error rather than as exceptions,
 * and SQLite's own errors are logged on the way.
 */
#include "platform/foundation/Sqlite.h"

#include <cctype>
#include <climits>

#include <sqlite3.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"

namespace fnd {

namespace {

constexpr std::string_view kTag = "Sqlite";

bool onlyWhitespace(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        // isspace is undefined for negative values, which bytes above 127 are where char is
        // signed.
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

}  // namespace

// --- statements ---

SqliteStatement::SqliteStatement(std::shared_ptr<sqlite3> db, sqlite3_stmt* statement)
    : db_(std::move(db)), statement_(statement) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::move(other.db_)), statement_(other.statement_) {
    // A null statement marks the moved-from object: its destructor finalises nothing, and binds,
    // steps and column reads on it fail or give empty results.
    other.statement_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The old statement goes first, while db_ still holds the connection it belongs to.
        if (statement_) sqlite3_finalize(statement_);
        db_ = std::move(other.db_);
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() {
    if (statement_) sqlite3_finalize(statement_);
}

// Parameter indexes start at 1, unlike column indexes, which start at 0: binding index 0 ends here
// with a range error.
bool SqliteStatement::checkBind(int rc, int index) {
    if (rc == SQLITE_OK) return true;
    Log::warning(kTag, "cannot bind parameter " + std::to_string(index) + ": " + sqlite3_errstr(rc));
    return false;
}

bool SqliteStatement::bindText(int index, std::string_view text) {
    if (!statement_) return false;
    // SQLITE_TRANSIENT makes SQLite copy the text before returning, so the caller's view need not
    // last until step().
    return checkBind(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
                     index);
}

bool SqliteStatement::bindInteger(int index, int64_t value) {
    if (!statement_) return false;
    return checkBind(sqlite3_bind_int64(statement_, index, value), index);
}

bool SqliteStatement::bindDouble(int index, double value) {
    if (!statement_) return false;
    return checkBind(sqlite3_bind_double(statement_, index, value), index);
}

bool SqliteStatement::bindBlob(int index, ByteView bytes) {
    if (!statement_) return false;
    // An empty blob is still a blob, not null: give SQLite a valid pointer.
    static const uint8_t kEmpty = 0;
    const void* data = bytes.empty() ? &kEmpty : bytes.data();
    return checkBind(sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT), index);
}

bool SqliteStatement::bindNull(int index) {
    if (!statement_) return false;
    return checkBind(sqlite3_bind_null(statement_, index), index);
}

bool SqliteStatement::bind(int index, const Value& value) {
    switch (value.type()) {
        case Value::Type::Nil:
        case Value::Type::Null: return bindNull(index);
        // SQLite has no boolean storage: true is stored as 1 and comes back from columnValue() as
        // an integer.
        case Value::Type::Bool: return bindInteger(index, *value.boolean() ? 1 : 0);
        case Value::Type::Integer: return bindInteger(index, *value.integer());
        case Value::Type::Double: return bindDouble(index, *value.number());
        case Value::Type::Text: return bindText(index, *value.text());
        case Value::Type::Bytes: return bindBlob(index, *value.bytes());
        default: return false;
    }
}

SqliteStatement::Step SqliteStatement::step() {
    if (!statement_) return Step::Error;
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return Step::Row;
    if (rc == SQLITE_DONE) return Step::Done;
    // The message belongs to the connection, so it is read before another call on it can replace
    // it.
    Log::warning(kTag, std::string("step failed: ") + sqlite3_errmsg(db_.get()));
    return Step::Error;
}

void SqliteStatement::reset() {
    if (!statement_) return;
    // sqlite3_reset keeps the bindings, hence the separate clear: a parameter not bound again is
    // NULL in the next run instead of keeping its old value.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int SqliteStatement::columnCount() const { return statement_ ? sqlite3_column_count(statement_) : 0; }

// Checks the range only: with two columns, 0 and 1 pass while -1 and 2 do not. Whether a row is at
// hand is up to the caller, who reads values only after step() gave Row.
bool SqliteStatement::validColumn(int index) const { return statement_ && index >= 0 && index < columnCount(); }

std::string SqliteStatement::columnName(int index) const {
    if (!validColumn(index)) return {};
    const char* name = sqlite3_column_name(statement_, index);
    return name ? name : "";
}

bool SqliteStatement::columnIsNull(int index) const {
    return !validColumn(index) || sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

// SQLite converts other types: the text '12ab' reads as 12. NULL reads as 0, as does an invalid
// index, so columnIsNull() is needed to tell them from a stored 0.
int64_t SqliteStatement::columnInteger(int index) const {
    return validColumn(index) ? sqlite3_column_int64(statement_, index) : 0;
}

double SqliteStatement::columnDouble(int index) const {
    return validColumn(index) ? sqlite3_column_double(statement_, index) : 0.0;
}

std::string SqliteStatement::columnText(int index) const {
    if (!validColumn(index)) return {};
    // The text is fetched before its length, because this call may convert the value: the integer
    // 42 becomes "42", and only then is the length 2. Using the length rather than the terminator
    // keeps embedded NUL bytes.
    const unsigned char* text = sqlite3_column_text(statement_, index);
    const int length = sqlite3_column_bytes(statement_, index);
    if (!text || length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(text), size_t(length));
}

Bytes SqliteStatement::columnBlob(int index) const {
    if (!validColumn(index)) return {};
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, index));
    const int length = sqlite3_column_bytes(statement_, index);
    if (!data || length <= 0) return {};
    // Copied, as SQLite's buffer lasts only until the next step, reset or conversion of the
    // column.
    return Bytes(data, data + length);
}

Value SqliteStatement::columnValue(int index) const {
    if (!validColumn(index)) return Value::null();
    // The stored type picks the reader, so nothing is converted here. SQLite leaves the type
    // undefined once a column was converted, so call this before reading the same column as
    // another type.
    switch (sqlite3_column_type(statement_, index)) {
        case SQLITE_INTEGER: return Value(static_cast<long long>(columnInteger(index)));
        case SQLITE_FLOAT: return Value(columnDouble(index));
        case SQLITE_TEXT: return Value(columnText(index));
        case SQLITE_BLOB: return Value(columnBlob(index));
        default: return Value::null();
    }
}

// --- databases ---

std::optional<SqliteDatabase> SqliteDatabase::open(const std::string& path) {
    // A database is a plain file too: whatever else stands there (a pipe it would wait on) is refused.
    if (const std::string kind = PlainFile::notPlain(path); !kind.empty()) {
        Log::warning(kTag, path + " is " + kind + ", not a plain file: not opened");
        return std::nullopt;
    }
    // SQLite usually hands out a connection even when opening fails, and it must be closed too.
    // The shared pointer therefore takes it before the result is checked; closing a null one does
    // nothing.
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    // close_v2 defers the close until the last statement is finalised.
    std::shared_ptr<sqlite3> db(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    if (rc != SQLITE_OK) {
        Log::warning(kTag, std::string("cannot open database: ") + sqlite3_errstr(rc));
        return std::nullopt;
    }
    sqlite3_extended_result_codes(raw, 1);
    return SqliteDatabase(std::move(db));
}

bool SqliteDatabase::exec(std::string_view sql) {
    // sqlite3_exec needs a terminated string, which a view does not promise. It runs several
    // statements in turn and stops at the first failure; without a transaction, the earlier ones
    // stay in effect.
    std::string text(sql);
    char* error = nullptr;
    int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        Log::warning(kTag, std::string("exec failed: ") + (error ? error : sqlite3_errstr(rc)));
        sqlite3_free(error);
        return false;
    }
    return true;
}

std::optional<SqliteStatement> SqliteDatabase::prepare(std::string_view sql) {
    // The length is passed on as an int, which a longer text would overflow.
    if (sql.size() > size_t(INT_MAX)) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), sql.data(), int(sql.size()), &statement, &tail);
    // Empty or comment-only text yields SQLITE_OK but no statement, and counts as a failure.
    if (rc != SQLITE_OK || !statement) {
        Log::warning(kTag, std::string("prepare failed: ") + sqlite3_errmsg(db_.get()));
        if (statement) sqlite3_finalize(statement);
        return std::nullopt;
    }
    // The tail is what follows the first statement: "SELECT 1;  " is accepted, "SELECT 1; SELECT
    // 2" is refused, and so is a comment after the semicolon.
    if (tail && !onlyWhitespace(tail, sql.data() + sql.size())) {
        Log::warning(kTag, "prepare refused: more than one statement");
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return SqliteStatement(db_, statement);
}

// Kept per connection, not per statement: read it before another insert on the same connection
// replaces it.
int64_t SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_.get()); }

// Counts the rows of the latest completed INSERT, UPDATE or DELETE; a SELECT in between leaves the
// number as it was.
int SqliteDatabase::changes() const { return sqlite3_changes(db_.get()); }

std::string SqliteDatabase::lastError() const { return sqlite3_errmsg(db_.get()); }

}  // namespace fnd
