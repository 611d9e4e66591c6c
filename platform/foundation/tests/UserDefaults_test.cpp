/*
 * Checks that a preferences domain keeps its values in a property list file, seen through objects
 * opened one after another on the same name. Changes reach the file on synchronize or when the
 * object is destroyed, so many tests write in an inner scope and read through a new object
 * afterwards. Stored values hide registered defaults, which stay in memory. A file that does not
 * parse is set aside under a new name and stays listed until it is marked as read, and the entries
 * still whole in it can be recovered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using fnd::Array;
using fnd::Dictionary;
using fnd::UserDefaults;
using fnd::Value;

TEST(UserDefaults, ValuesSurviveARestartAfterSynchronize) {
    // Nests a list in a dictionary, so the reload has to rebuild both levels to compare equal.
    const Value userInfo{{"mobileNo", "13800000000"}, {"authenFlag", "3"}, {"amounts", Array{Value(1), Value(2.5)}}};
    {
        // This object is gone before the reload, so the values below can only come from the file.
        UserDefaults defaults("com.example.pos");
        defaults.setObject(userInfo, "UserInfoDic");
        defaults.setInteger(41, "Trans_Logo");
        // A key with dots is one plain key, not a path into nested dictionaries.
        defaults.setBool(true, "7.1.0");
        defaults.setObject(Value(fnd::Bytes{1, 2, 3}), "blob");
        defaults.setObject(Value(fnd::Date{1.5e9}), "when");
        // Set and removed before anything is written, so no trace of it may reach the file.
        defaults.setObject(Value("gone"), "temporary");
        defaults.removeObjectForKey("temporary");
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded("com.example.pos");
    EXPECT_EQ(reloaded.filePath(), fnd::Sandbox::preferences() + "/com.example.pos.plist");
    EXPECT_EQ(reloaded.objectForKey("UserInfoDic"), userInfo);
    EXPECT_EQ(reloaded.integerForKey("Trans_Logo"), 41);
    EXPECT_TRUE(reloaded.boolForKey("7.1.0"));
    EXPECT_EQ(reloaded.objectForKey("blob"), Value(fnd::Bytes{1, 2, 3}));
    EXPECT_EQ(reloaded.objectForKey("when"), Value(fnd::Date{1.5e9}));
    EXPECT_TRUE(reloaded.objectForKey("temporary").isNil());
    // Key order is kept through the file.
    EXPECT_EQ(reloaded.dictionaryForKey("UserInfoDic").dictionary()->keys(),
              (std::vector<std::string>{"mobileNo", "authenFlag", "amounts"}));
}

TEST(UserDefaults, PendingChangesAreWrittenWhenTheObjectGoesAway) {
    {
        UserDefaults defaults("d");
        // There is no synchronize here: the destructor has to write. The leading zeros would be
        // lost if the text were stored as a number.
        defaults.setObject(Value("000123"), "account__");
    }
    EXPECT_EQ(UserDefaults("d").stringForKey("account__"), "000123");
}

TEST(UserDefaults, TypedReadsConvertLikeThePlatform) {
    UserDefaults defaults("typed");
    defaults.setObject(Value("12abc"), "text");
    defaults.setObject(Value(2.75), "real");
    defaults.setObject(Value("YES"), "yes");
    defaults.setObject(Value{{"k", "v"}}, "dict");
    defaults.setObject(Value(Array{Value("a")}), "list");
    struct Case { const char* key; std::string text; int64_t integer; double real; bool boolean; };
    // Text is read by its leading number, so "12abc" gives 12, and 2.75 is cut to 2 as an integer.
    // "YES" has no digits and gives 0, yet is true as a boolean. A dictionary has no scalar form
    // and answers just like a missing key.
    const Case cases[] = {
        {"text", "12abc", 12, 12, true},
        {"real", "2.75", 2, 2.75, true},
        {"yes", "YES", 0, 0, true},
        {"dict", "", 0, 0, false},
        {"missing", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.stringForKey(c.key), c.text) << c.key;
        EXPECT_EQ(defaults.integerForKey(c.key), c.integer) << c.key;
        EXPECT_EQ(defaults.doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(defaults.boolForKey(c.key), c.boolean) << c.key;
    }
    EXPECT_TRUE(defaults.dictionaryForKey("dict").isDictionary());
    // Container reads do not convert: a list asked for as a dictionary is nil.
    EXPECT_TRUE(defaults.dictionaryForKey("list").isNil());
    EXPECT_TRUE(defaults.arrayForKey("list").isArray());
}

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten) {
    {
        UserDefaults defaults("reg");
        // Registered values form a layer below the stored ones: a read falls through to them only
        // when the domain has no entry of its own.
        defaults.registerDefaults(Dictionary{{"ApiIndex", Value(0)}, {"UserAgent", Value("agent")}});
        EXPECT_EQ(defaults.integerForKey("ApiIndex"), 0);
        defaults.setInteger(2, "ApiIndex");
        EXPECT_EQ(defaults.integerForKey("ApiIndex"), 2);
        EXPECT_EQ(defaults.dictionaryRepresentation()["UserAgent"], Value("agent"));
        // Removes just the stored 2; the registered 0 beneath it is untouched.
        defaults.removeObjectForKey("ApiIndex");
        EXPECT_EQ(defaults.objectForKey("ApiIndex"), Value(0));  // the default shows again
        defaults.setInteger(1, "ApiIndex");
        ASSERT_TRUE(defaults.synchronize());
    }
    // Registers nothing, so it sees only what was written: ApiIndex was set explicitly, while
    // UserAgent existed only as a default.
    UserDefaults reloaded("reg");
    EXPECT_EQ(reloaded.integerForKey("ApiIndex"), 1);
    EXPECT_TRUE(reloaded.objectForKey("UserAgent").isNil());
}

TEST(UserDefaults, NullEntriesDoNotMakeTheDomainUnwritable) {
    // A server reply with null fields stored as it came: the nulls count as no entry.
    const Value reply{{"fullName", "Agent"}, {"dwnAddr", Value::null()}, {"list", Array{Value::null(), Value(1)}}};
    {
        UserDefaults defaults("nulls");
        // Nulls are dropped at every depth. A null field takes its key with it, and a null list
        // element lets the later ones move up, so the list of null and 1 becomes a list holding
        // only 1.
        defaults.setObject(reply, "AgentInfo");
        defaults.setObject(Value::null(), "UserInfoDic");
        // A bare object has no property list form; it is left out like a null and does not make
        // the write fail.
        defaults.setObject(Value(std::static_pointer_cast<fnd::Object>(fnd::make<fnd::Object>())), "handle");
        defaults.setObject(Value("kept"), "other");
        ASSERT_TRUE(defaults.synchronize());
        // The writing object itself already answers without the nulls, so a restart does not
        // change what a caller reads.
        EXPECT_EQ(defaults.objectForKey("AgentInfo"), (Value{{"fullName", "Agent"}, {"list", Array{Value(1)}}}));
    }
    UserDefaults reloaded("nulls");
    EXPECT_EQ(reloaded.objectForKey("AgentInfo"), (Value{{"fullName", "Agent"}, {"list", Array{Value(1)}}}));
    EXPECT_TRUE(reloaded.objectForKey("UserInfoDic").isNil());
    EXPECT_TRUE(reloaded.objectForKey("handle").isNil());
    EXPECT_EQ(reloaded.stringForKey("other"), "kept");
}

// An unreadable file is never overwritten: it is moved aside as it is (numbered beside an earlier one), the
// object starts empty and says where the file went, and its own writes go to a new file.
TEST(UserDefaults, UnreadableFileStartsEmptyAndIsKeptAsideNotOverwritten) {
    const std::string path = fnd::Sandbox::preferences() + "/broken.plist";
    // The second pass damages the file again while the first copy is still there, so the next name
    // is taken. Numbering starts at 2, as the first copy has no number.
    for (const std::string& aside : {path + ".unreadable", path + ".unreadable.2"}) {
        // The text breaks off inside a key, so it cannot be parsed. On the second pass it also
        // replaces the good file the first pass left.
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view("<plist><dict><key>x")));
        fnd::LogCapture log;
        {
            UserDefaults defaults("broken");
            EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
            EXPECT_TRUE(log.contains("unreadable preferences file"));
            EXPECT_EQ(defaults.unreadableFile(), aside);
            defaults.setObject(Value("v"), "k");
            EXPECT_TRUE(defaults.synchronize());
        }
        const auto kept = fnd::Sandbox::readFile(aside);
        ASSERT_TRUE(kept);
        // The copy must match byte for byte, since later recovery reads from it.
        EXPECT_EQ(std::string(kept->begin(), kept->end()), "<plist><dict><key>x");
        UserDefaults reloaded("broken");
        EXPECT_EQ(reloaded.stringForKey("k"), "v");
        // This tells only of a file set aside by the present start; the longer-lived list is
        // setAsideFiles, tested below.
        EXPECT_FALSE(reloaded.hasUnreadableFile());
    }
}

// A file set aside stays listed at every later start, whatever each start writes, until it is marked read out;
// files set aside in turn are listed oldest first, and a mark survives the domain's file being set aside again.
TEST(UserDefaults, SetAsideFilesStayListedUntilMarkedReadOut) {
    const std::string path = fnd::Sandbox::preferences() + "/kept.plist";
    const std::string first = path + ".unreadable";
    const std::string second = path + ".unreadable.2";
    const std::string third = path + ".unreadable.3";
    // Replaces the domain's file with one cut inside a key, so the next start has to set it aside.
    const auto damage = [&path] { ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view("<plist><dict><key>x"))); };
    // Each call is a complete start and end of the domain: if the file is damaged at that moment,
    // the call itself sets it aside before listing.
    const auto listed = [] { return UserDefaults("kept").setAsideFiles(); };
    // Another domain's files and names that only look alike are not the domain's.
    ASSERT_TRUE(fnd::Sandbox::writeFile(fnd::Sandbox::preferences() + "/other.plist.unreadable", fnd::view("x")));
    // Only the bare suffix or a number as the object would write it counts, so neither "tmp" nor
    // "02" with its leading zero may show up in the lists below.
    ASSERT_TRUE(fnd::Sandbox::writeFile(path + ".unreadable.tmp", fnd::view("x")));
    ASSERT_TRUE(fnd::Sandbox::writeFile(path + ".unreadable.02", fnd::view("x")));

    damage();
    {
        UserDefaults defaults("kept");  // a start that sets the file aside and writes its own before anything reads it
        EXPECT_EQ(defaults.setAsideFiles(), std::vector<std::string>{first});
        defaults.setObject(Value("v"), "k");
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_EQ(listed(), std::vector<std::string>{first}) << "the next start still knows of it";
    damage();
    // The first name is still taken, so this file gets the number 2 and comes after the older one.
    EXPECT_EQ(listed(), (std::vector<std::string>{first, second}));
    // The mark is kept in the domain's own file, written when this temporary object goes away.
    UserDefaults("kept").setAsideFileRead(first);
    EXPECT_EQ(listed(), std::vector<std::string>{second});
    // The file holding the mark is set aside in its turn, cut short just past the mark: the mark stays.
    {
        const auto text = fnd::Sandbox::readFile(path);
        ASSERT_TRUE(text);
        const std::string whole(text->begin(), text->end());
        // The mark is stored as a string ending in the file's name. Cutting right after its
        // closing tag keeps that entry whole while the list around it stays open, so the file no
        // longer parses.
        const std::string mark = "kept.plist.unreadable</string>";
        ASSERT_NE(whole.find(mark), std::string::npos);
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view(whole.substr(0, whole.find(mark) + mark.size()))));
    }
    {
        UserDefaults defaults("kept");
        // This start set the cut file aside as the third. The first is still left out, which is
        // possible only if its mark was recovered from the damaged text.
        EXPECT_EQ(defaults.setAsideFiles(), (std::vector<std::string>{second, third}));
        defaults.setAsideFileRead(third);
        defaults.setAsideFileRead(first);  // not listed: nothing changes
    }
    EXPECT_EQ(listed(), std::vector<std::string>{second});
    EXPECT_TRUE(std::filesystem::exists(first)) << "a file read out stays where it is";
}

// The entries still whole under a key of a file set aside, each read on its own, up to where it is cut or damaged.
TEST(UserDefaults, EntriesStillWholeUnderAKeyOfAFileSetAside) {
    // The rows build on this opening, and those for damaged files leave out closing tags, as a
    // write cut short would.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    const std::string one = "<dict><key>id</key><string>A1</string></dict>";
    // The inner dictionary has a closing tag of its own, so the end of an entry has to be found by
    // nesting depth and not at the first </dict>.
    const std::string two = "<dict><key>id</key><string>B2</string><key>more</key><dict><key>n</key><integer>3</integer></dict></dict>";
    const Value oneRead{{"id", "A1"}};
    const Value twoRead{{"id", "B2"}, {"more", Value{{"n", Value(3)}}}};
    struct Case {
        const char* what;
        std::string text;
        Array entries;
    };
    // Reading stops at the first entry that is not whole: in the first row the second one breaks
    // off inside a tag, so just A1 is returned. A value that is not a list counts as a list of
    // one. The key must match in full, so K does not find KL, and a file that parses gives the
    // same kind of answer as a damaged one.
    const Case kCases[] = {
        {"cut within the second entry", head + "<key>K</key>\n<array>\n" + one + "\n<dict><key>id</key><str", {oneRead}},
        {"cut after an entry holding a dictionary", head + "<key>K</key><array>" + one + two, {oneRead, twoRead}},
        {"texts, cut within the third", head + "<key>K</key><array><string>a</string>\n<string>b</string><string>c",
         {Value("a"), Value("b")}},
        {"damaged within the second: nothing after it is trusted",
         head + "<key>K</key><array>" + one + "<dict><key>id</key><string>C3</dict>" + two, {oneRead}},
        {"one entry under the key, not a list", head + "<key>K</key>" + one + "<key>L</key><str", {oneRead}},
        {"the key's own tag cut", head + "<key>K</ke", {}},
        {"another key only", head + "<key>KL</key><array>" + one, {}},
        {"a file that reads", head + "<key>K</key><array>" + one + two + "</array></dict></plist>", {oneRead, twoRead}},
        {"a file that reads, the key holding one value", head + "<key>K</key><string>a</string></dict></plist>",
         {Value("a")}},
        {"no property list", "K", {}},
    };
    const std::string path = fnd::Sandbox::preferences() + "/aside.plist.unreadable";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fnd::Sandbox::writeFile(path, fnd::view(c.text)));
        EXPECT_EQ(Value(UserDefaults::entriesStillWhole(path, "K")), Value(c.entries));
    }
    // A missing file gives an empty list, the same as a file without the key.
    EXPECT_TRUE(UserDefaults::entriesStillWhole(path + ".gone", "K").empty());
}

TEST(UserDefaults, StandardDomainIsFreshPerTestAndReloadsOnReset) {
    // Nothing is synchronized here, so the value survives only if the reset writes pending changes
    // before it drops the object.
    UserDefaults::standard().setObject(Value("left over"), "leak");
    UserDefaults::resetStandard();  // a simulated restart: pending values were written
    EXPECT_EQ(UserDefaults::standard().stringForKey("leak"), "left over");
}

// Has a leftover to find only when the test above ran before it in the same process, which is the
// order gtest uses by default.
TEST(UserDefaults, StandardDomainIsFreshPerTestSecond) {
    EXPECT_TRUE(UserDefaults::standard().objectForKey("leak").isNil());
}

}  // namespace
