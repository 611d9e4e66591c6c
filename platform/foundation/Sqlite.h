#pragma once
// A small SQLite wrapper: open a database file, run schema text, prepare statements, bind values by index,
// step through rows. Values only ever reach SQL as bound parameters; there is no call that puts a value
// into SQL text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fnd {

class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Parameters are numbered from 1, as in SQL ("?1" or the n-th "?"). False on a bad index.
    bool bindText(int index, std::string_view text);
    bool bindInteger(int index, int64_t value);
    bool bindDouble(int index, double value);
    bool bindBlob(int index, ByteView bytes);
    bool bindNull(int index);
    // Text, integer, bool (0/1), double, bytes, or null for nil and null; false for other kinds.
    bool bind(int index, const Value& value);

    Step step();
    // Ready to run again, with every parameter cleared.
    void reset();

    // Columns of the current row, numbered from 0; a bad index reads as null.
    int columnCount() const;
    std::string columnName(int index) const;
    bool columnIsNull(int index) const;
    int64_t columnInteger(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;
    Bytes columnBlob(int index) const;
    // The column as a Value of its stored type (integer, double, text, bytes, or null).
    Value columnValue(int index) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(std::shared_ptr<sqlite3> db, sqlite3_stmt* statement);
    bool validColumn(int index) const;
    bool checkBind(int rc, int index);

    std::shared_ptr<sqlite3> db_;
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens (creating when missing) the database file; nothing when it cannot be opened.
    static std::optional<SqliteDatabase> open(const std::string& path);

    // Runs SQL text without values (schema, transactions); may hold several statements.
    bool exec(std::string_view sql);
    // Prepares exactly one statement; nothing when the text is invalid or holds more than one statement.
    std::optional<SqliteStatement> prepare(std::string_view sql);

    int64_t lastInsertRowId() const;
    int changes() const;
    std::string lastError() const;

private:
    explicit SqliteDatabase(std::shared_ptr<sqlite3> db) : db_(std::move(db)) {}
    std::shared_ptr<sqlite3> db_;
};

}  // namespace fnd
