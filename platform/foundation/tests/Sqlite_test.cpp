/*
 * Runs the SQLite wrapper against a real file in the sandbox: typed values are bound and stepped
 * in, read back column by column, and counted again through a second connection. The fixture
 * supplies the path, a log capture and a helper that creates the table both tests use. Parameters
 * count from 1 and columns from 0, so a bind and its matching read differ by one. Failures show up
 * as false results or an Error step.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Sqlite.h"

namespace {

using fnd::SqliteDatabase;
using fnd::SqliteStatement;
using fnd::Value;

class SqliteTest : public ::testing::Test {
protected:
    std::string path = fnd::Sandbox::documents() + "/Message.sqlite";
    fnd::LogCapture log;

    // Creates the table only if it is absent, then moves the connection out of the open result, so
    // the caller owns it.
    SqliteDatabase openWithSchema() {
        auto db = SqliteDatabase::open(path);
        EXPECT_TRUE(db);
        EXPECT_TRUE(db->exec("CREATE TABLE IF NOT EXISTS message (id INTEGER PRIMARY KEY, phone TEXT NOT NULL, "
                             "body TEXT, amount REAL, raw BLOB, read INTEGER);"));
        return std::move(*db);
    }
};

TEST_F(SqliteTest, BoundValuesRoundTripWithTheirTypes) {
    auto db = openWithSchema();
    auto insert = db.prepare("INSERT INTO message (phone, body, amount, raw, read) VALUES (?, ?, ?, ?, ?)");
    ASSERT_TRUE(insert);
    // Text that would break SQL built by concatenation is stored literally.
    const std::string hostile = "x'); DROP TABLE message; --";
    EXPECT_TRUE(insert->bindText(1, "13800000000"));
    EXPECT_TRUE(insert->bindText(2, hostile));
    EXPECT_TRUE(insert->bindDouble(3, 12.5));
    EXPECT_TRUE(insert->bindBlob(4, fnd::Bytes{0x00, 0xFF, 0x00}));
    EXPECT_TRUE(insert->bindInteger(5, 0));
    ASSERT_EQ(insert->step(), SqliteStatement::Step::Done);
    // The table starts empty, so SQLite gives the first INTEGER PRIMARY KEY row the id 1.
    EXPECT_EQ(db.lastInsertRowId(), 1);
    EXPECT_EQ(db.changes(), 1);

    insert->reset();  // parameters cleared: the rest become null
    // Parameter 2 is skipped so that body becomes null; phone has to be bound again because its
    // column is NOT NULL.
    EXPECT_TRUE(insert->bind(1, Value("13900000000")));
    EXPECT_TRUE(insert->bind(3, Value(7)));
    // An empty blob is not null: it has to come back as empty bytes.
    EXPECT_TRUE(insert->bind(4, Value(fnd::Bytes{})));
    EXPECT_TRUE(insert->bind(5, Value(true)));
    ASSERT_EQ(insert->step(), SqliteStatement::Step::Done);

    // ?1 = 1 matches the second row, whose read was bound as true, and ?2 matches the first by its
    // phone; ORDER BY fixes which comes first.
    auto query = db.prepare("SELECT phone, body, amount, raw, read FROM message WHERE read = ?1 OR phone = ?2 "
                            "ORDER BY id");
    ASSERT_TRUE(query);
    query->bindInteger(1, 1);
    query->bindText(2, "13800000000");
    ASSERT_EQ(query->step(), SqliteStatement::Step::Row);
    EXPECT_EQ(query->columnCount(), 5);
    EXPECT_EQ(query->columnName(1), "body");
    EXPECT_EQ(query->columnText(1), hostile);
    EXPECT_EQ(query->columnDouble(2), 12.5);
    EXPECT_EQ(query->columnBlob(3), (fnd::Bytes{0x00, 0xFF, 0x00}));
    EXPECT_EQ(query->columnValue(4), Value(0));
    ASSERT_EQ(query->step(), SqliteStatement::Step::Row);
    EXPECT_TRUE(query->columnIsNull(1));
    EXPECT_TRUE(query->columnValue(1).isNull());
    // The integer 7 went into a REAL column, so SQLite converts it and 7.0 comes back.
    EXPECT_EQ(query->columnValue(2), Value(7.0));
    EXPECT_EQ(query->columnValue(3), Value(fnd::Bytes{}));
    // SQLite has no boolean storage class, so true returns as the integer 1.
    EXPECT_EQ(query->columnValue(4), Value(1));
    // Out-of-range columns read as null rather than touching memory.
    EXPECT_TRUE(query->columnIsNull(5));
    EXPECT_TRUE(query->columnIsNull(-1));
    EXPECT_EQ(query->columnText(9), "");
    EXPECT_EQ(query->step(), SqliteStatement::Step::Done);

    // Data survive closing and reopening the file.
    auto reopened = SqliteDatabase::open(path);
    ASSERT_TRUE(reopened);
    auto count = reopened->prepare("SELECT count(*) FROM message");
    ASSERT_TRUE(count && count->step() == SqliteStatement::Step::Row);
    EXPECT_EQ(count->columnInteger(0), 2);
}

TEST_F(SqliteTest, ErrorsAreReportedNotThrown) {
    auto db = openWithSchema();
    EXPECT_FALSE(db.prepare("SELEKT 1"));
    EXPECT_FALSE(db.prepare("SELECT 1; DELETE FROM message"));  // one statement only
    EXPECT_TRUE(db.prepare("SELECT 1;  \n"));
    EXPECT_FALSE(db.exec("CREATE TABLE"));

    auto insert = db.prepare("INSERT INTO message (phone) VALUES (?)");
    ASSERT_TRUE(insert);
    // With one placeholder the only valid position is 1; 0 and 2 lie on either side of it.
    EXPECT_FALSE(insert->bindText(0, "a"));
    EXPECT_FALSE(insert->bindText(2, "a"));
    // An array has no SQLite type, so the bind is refused and the parameter stays null, which
    // makes the step below fail.
    EXPECT_FALSE(insert->bind(1, Value(fnd::Array{})));
    EXPECT_EQ(insert->step(), SqliteStatement::Step::Error);  // phone is NOT NULL
    EXPECT_FALSE(log.messages().empty());

    // SQLite creates a missing file but not the missing directories above it.
    EXPECT_FALSE(SqliteDatabase::open(fnd::Sandbox::documents() + "/missing/dir/x.sqlite"));
}

}  // namespace
