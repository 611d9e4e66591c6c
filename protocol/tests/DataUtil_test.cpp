// The message store helper over a real SQLite file in the test's Documents: creation, the message
// store's three fetches and "all", the text order, pending changes, saves and unreadable files.
#include "protocol/DataUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Sqlite.h"

namespace {

// Tests write to this path directly, so it has to be the file that DataUtil opens.
std::string storePath() { return fnd::Sandbox::documents() + "/Message.sqlite"; }

// SQLite's file change counter (header bytes 24 to 27): it moves with every committed write.
std::optional<fnd::Bytes> changeCounter() {
    auto bytes = fnd::Sandbox::readFile(storePath());
    if (!bytes || bytes->size() < 28) return std::nullopt;
    return fnd::Bytes(bytes->begin() + 24, bytes->begin() + 28);
}

std::vector<std::string> storedCodes(const std::vector<std::shared_ptr<MessageList>>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->noticeCode);
    return out;
}

void add(DataUtil& store, std::string code, std::string type, std::string phone, std::optional<bool> read) {
    auto record = store.insertNewObject();
    // ASSERT_TRUE returns only from this helper, so after a failed insert the calling test goes
    // on.
    ASSERT_TRUE(record);
    record->noticeCode = std::move(code);
    record->type = std::move(type);
    record->phone = std::move(phone);
    record->read = read;
    // Reads the code back from the record, because the parameter code has been moved from.
    record->noticeTitle = "标题" + record->noticeCode;
}

// A store of one table of two rows on 512-byte pages, whose two rows' places in their page are then swapped: the
// file reads, but is damaged inside.
void twoRowsOutOfOrder(const char* table, std::array<const char*, 2> rows) {
    {
        // The inner block destroys db before the file is read and changed as raw bytes.
        auto db = fnd::SqliteDatabase::open(storePath());
        ASSERT_TRUE(db);
        // The page size has to be set before the first table is created; SQLite does not apply it
        // to an existing database without a VACUUM.
        ASSERT_TRUE(db->exec("PRAGMA page_size = 512"));
        ASSERT_TRUE(db->exec(table));
        for (const char* row : rows) ASSERT_TRUE(db->exec(row));
    }
    auto bytes = fnd::Sandbox::readFile(storePath());
    // Two pages of 512 bytes: the schema, then the table. This fixes the offsets used below: 512 +
    // 8 = 520 is the first row's 2-byte pointer and 522 the second's, and swapping them puts row 2
    // before row 1.
    ASSERT_TRUE(bytes && bytes->size() == 1024);
    // The table's leaf page is the second; its cell pointers follow its 8-byte header.
    std::swap_ranges(bytes->begin() + 520, bytes->begin() + 522, bytes->begin() + 522);
    ASSERT_TRUE(fnd::Sandbox::writeFile(storePath(), fnd::ByteView(*bytes)));
}

TEST(DataUtil, AFirstStartCreatesTheFileAndEveryQueryIsEmpty) {
    DataUtil store("Model");
    ASSERT_TRUE(store.hasContext());
    EXPECT_TRUE(fnd::Sandbox::readFile(storePath()));
    store.queryAllData();
    EXPECT_TRUE(store.query(std::nullopt).empty());
    for (auto kind : {MessagePredicate::Kind::Unread, MessagePredicate::Kind::Personal, MessagePredicate::Kind::Notices})
        EXPECT_TRUE(store.query(MessagePredicate{kind, "13800138000"}).empty());
    EXPECT_FALSE(store.hasChanges());
}

TEST(DataUtil, QueriesMatchThePhoneExactlyAndSortByCodeText) {
    // The quote characters would be read as syntax if the number were pasted into the query text;
    // here they must match as plain characters.
    const std::string quoted = "138'0013\" OR 1=1";
    {
        DataUtil store;
        add(store, "9", "1", "13800138000", false);
        add(store, "10", "2", "13800138000", false);
        add(store, "11", "2", "13800138000", true);
        // This record has no read flag at all, which counts as neither read nor unread.
        add(store, "8", "1", "13800138000", std::nullopt);
        add(store, "7", "2", quoted, false);
        add(store, "6", "1", "13900139000", false);
        ASSERT_TRUE(store.saveContext());
    }
    DataUtil store;  // a later start reads them back from the file
    // Codes sort as text in descending order, so "9" comes before "11" and "11" before "10".
    // Unread takes records of either type whose flag is false, which leaves out "8" without a flag
    // and "11" already read. Personal takes type "2" and Notices type "1", whatever the flag.
    struct Case {
        const char* name;
        std::optional<MessagePredicate> predicate;
        std::vector<std::string> codes;
    } kCases[] = {
        {"all", std::nullopt, {"9", "8", "7", "6", "11", "10"}},
        {"unread", MessagePredicate{MessagePredicate::Kind::Unread, "13800138000"}, {"9", "10"}},
        {"personal", MessagePredicate{MessagePredicate::Kind::Personal, "13800138000"}, {"11", "10"}},
        {"notices", MessagePredicate{MessagePredicate::Kind::Notices, "13800138000"}, {"9", "8"}},
        {"a quote is part of the number", MessagePredicate{MessagePredicate::Kind::Personal, quoted}, {"7"}},
        {"no phone", MessagePredicate{MessagePredicate::Kind::Notices, ""}, {}},
        {"a prefix is not the number", MessagePredicate{MessagePredicate::Kind::Unread, "138'0013"}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storedCodes(store.query(c.predicate)), c.codes);
    }
    EXPECT_TRUE(store.query(std::nullopt)[1]->effectTime == std::nullopt);
    EXPECT_EQ(store.query(std::nullopt)[1]->read, std::nullopt) << "a missing flag stays missing";
}

TEST(DataUtil, ChangesStayPendingUntilSavedAndQueriesSeeThem) {
    {
        DataUtil store;
        add(store, "1", "1", "13800138000", false);
        add(store, "2", "1", "13800138000", false);
        ASSERT_TRUE(store.saveContext());
    }
    DataUtil store;
    store.queryAllData();
    const MessagePredicate unread{MessagePredicate::Kind::Unread, "13800138000"};
    auto records = store.query(unread);
    ASSERT_EQ(records.size(), 2u);
    // Taken before the changes, as the value that must hold until saveContext and differ after it.
    const auto counter = changeCounter();

    records[0]->read = true;  // "2" marked read
    store.deleteNSManagedObject(records[1]);
    add(store, "3", "1", "13800138000", false);
    EXPECT_TRUE(store.hasChanges());
    // The query applies the unsaved changes: "2" is now read, "1" is deleted and "3" is new, so
    // only "3" is left.
    EXPECT_EQ(storedCodes(store.query(unread)), std::vector<std::string>{"3"});
    EXPECT_EQ(changeCounter(), counter) << "nothing is written before the save";
    {
        DataUtil other;
        EXPECT_EQ(storedCodes(other.query(unread)), (std::vector<std::string>{"2", "1"}));
    }

    ASSERT_TRUE(store.saveContext());
    EXPECT_NE(changeCounter(), counter);
    EXPECT_FALSE(store.hasChanges());
    // All records are now "3" and "2", so index 1 is "2". Comparing shared pointers checks that it
    // is the same object, not an equal copy.
    EXPECT_EQ(store.query(std::nullopt)[1], records[0]) << "a record keeps its identity across queries";
    DataUtil other;
    EXPECT_EQ(storedCodes(other.query(unread)), std::vector<std::string>{"3"});
    EXPECT_EQ(storedCodes(other.query(std::nullopt)), (std::vector<std::string>{"3", "2"}));

    const auto saved = changeCounter();
    EXPECT_TRUE(store.saveContext());
    EXPECT_EQ(changeCounter(), saved) << "a save without changes writes nothing";
}

TEST(DataUtil, ARecordInsertedAndDeletedBeforeTheSaveIsNeverWritten) {
    DataUtil store;
    add(store, "1", "1", "13800138000", false);
    // Deleting a record that was never saved cancels its insertion, so nothing is left to save.
    store.deleteNSManagedObject(store.query(std::nullopt).front());
    EXPECT_FALSE(store.hasChanges());
    EXPECT_TRUE(store.query(std::nullopt).empty());
}

TEST(DataUtil, AnUnreadableStoreIsMovedAsideAndAnEmptyOneStarted) {
    // Each prepare leaves a file that the store must refuse. The expected handling is the same in
    // every case: the file is kept byte for byte under the .unreadable name and an empty, working
    // store takes its place.
    struct Case {
        const char* name;
        std::function<void()> prepare;
    } kCases[] = {
        {"not a database", [] { ASSERT_TRUE(fnd::Sandbox::writeFile(storePath(), fnd::view(std::string(4096, 'x')))); }},
        {"a table of another shape",
         [] {
             auto db = fnd::SqliteDatabase::open(storePath());
             ASSERT_TRUE(db);
             // The table name fits, but apart from id none of the message columns are there.
             ASSERT_TRUE(db->exec("CREATE TABLE MessageList(id INTEGER PRIMARY KEY, title TEXT)"));
         }},
        // The store's columns, but ids that are not the rows' numbers: a record deleted or read by its id would
        // come back unread at the next start.
        {"the store's columns with ids of their own",
         [] {
             auto db = fnd::SqliteDatabase::open(storePath());
             ASSERT_TRUE(db);
             // Here id is a plain column and holds NULL, so it is not an alias of the row number.
             ASSERT_TRUE(db->exec("CREATE TABLE MessageList(id, type, noticeCode, noticeTitle, noticeContent, "
                                  "effectTime, phone, read)"));
             ASSERT_TRUE(db->exec("INSERT INTO MessageList VALUES(NULL, '1', '7', 't', 'c', 1.0, '13800138000', 0)"));
         }},
        {"an id of another type",
         [] {
             auto db = fnd::SqliteDatabase::open(storePath());
             ASSERT_TRUE(db);
             // Only a column declared INTEGER PRIMARY KEY is SQLite's alias for the row number;
             // with TEXT the id is a value apart from it.
             ASSERT_TRUE(db->exec("CREATE TABLE MessageList(id TEXT PRIMARY KEY, type TEXT, noticeCode TEXT, "
                                  "noticeTitle TEXT, noticeContent TEXT, effectTime REAL, phone TEXT, read INTEGER)"));
         }},
        {"a table without row numbers",
         [] {
             auto db = fnd::SqliteDatabase::open(storePath());
             ASSERT_TRUE(db);
             // The columns all match, but WITHOUT ROWID leaves the table with no row number to
             // address.
             ASSERT_TRUE(db->exec("CREATE TABLE MessageList(id INTEGER PRIMARY KEY, type TEXT, noticeCode TEXT, "
                                  "noticeTitle TEXT, noticeContent TEXT, effectTime REAL, phone TEXT, read INTEGER) "
                                  "WITHOUT ROWID"));
         }},
        // Two rows whose places in their page are swapped: they read, but a change by id may miss its row.
        {"rows out of order in their page",
         [] {
             twoRowsOutOfOrder("CREATE TABLE MessageList(id INTEGER PRIMARY KEY, type TEXT, noticeCode TEXT, "
                               "noticeTitle TEXT, noticeContent TEXT, effectTime REAL, phone TEXT, read INTEGER)",
                               {"INSERT INTO MessageList VALUES(1, '1', '1', 't', 'c', 1.0, '13800138000', 0)",
                                "INSERT INTO MessageList VALUES(2, '1', '2', 't', 'c', 1.0, '13800138000', 0)"});
         }},
        // Damaged inside and without the store's table: the file set aside is the file as found, not one the
        // store's table was first written into.
        {"another table damaged inside",
         [] {
             twoRowsOutOfOrder("CREATE TABLE Other(id INTEGER PRIMARY KEY, title TEXT)",
                               {"INSERT INTO Other VALUES(1, 'one')", "INSERT INTO Other VALUES(2, 'two')"});
         }},
        {"a view",
         [] {
             auto db = fnd::SqliteDatabase::open(storePath());
             ASSERT_TRUE(db);
             ASSERT_TRUE(db->exec("CREATE TABLE Other(id INTEGER PRIMARY KEY, type TEXT, noticeCode TEXT, "
                                  "noticeTitle TEXT, noticeContent TEXT, effectTime REAL, phone TEXT, read INTEGER)"));
             // A view can be selected from like a table, but SQLite does not accept writes to it
             // without INSTEAD OF triggers.
             ASSERT_TRUE(db->exec("CREATE VIEW MessageList AS SELECT * FROM Other"));
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder. Without the removal, the file set aside by the case before
        // would still hold the .unreadable name and the comparison below would read that one, as a
        // second file goes to .unreadable.2.
        std::remove(storePath().c_str());
        std::remove((storePath() + ".unreadable").c_str());
        c.prepare();
        const auto original = fnd::Sandbox::readFile(storePath());
        DataUtil store;
        ASSERT_TRUE(store.hasContext());
        EXPECT_EQ(fnd::Sandbox::readFile(storePath() + ".unreadable"), original);
        EXPECT_TRUE(store.query(std::nullopt).empty());
        add(store, "1", "2", "13800138000", false);
        EXPECT_TRUE(store.saveContext());
        // A new store reads the record back, which shows that the replacement was written to the
        // file.
        EXPECT_EQ(DataUtil().query(std::nullopt).size(), 1u);
    }
}

TEST(DataUtil, AStoreUnreadableAgainIsSetAsideBesideTheOneBefore) {
    const std::string first(4096, 'x'), second(4096, 'y');
    for (const std::string* content : {&first, &second}) {
        ASSERT_TRUE(fnd::Sandbox::writeFile(storePath(), fnd::view(*content)));
        EXPECT_TRUE(DataUtil().hasContext());
    }
    // The first file keeps its name and content; the later one gets a number, starting at 2.
    EXPECT_EQ(fnd::Sandbox::readFile(storePath() + ".unreadable"), fnd::Bytes(first.begin(), first.end()));
    EXPECT_EQ(fnd::Sandbox::readFile(storePath() + ".unreadable.2"), fnd::Bytes(second.begin(), second.end()));
}

TEST(DataUtil, AnUnknownModelHasNoContextAndAnswersNothing) {
    DataUtil store("Other");
    EXPECT_FALSE(store.hasContext());
    // Without a context the calls do nothing rather than fail: no record, no results, and a save
    // that still returns true.
    EXPECT_FALSE(store.insertNewObject());
    EXPECT_TRUE(store.query(std::nullopt).empty());
    EXPECT_TRUE(store.saveContext());
}

}  // namespace
