// The files a session leaves in the sandbox, and a start on a sandbox where each of them is something else: every
// file is read and written one way (fnd::PlainFile), so a link, a pipe or a directory in a file's place is refused
// with a word naming it, never read through, never waited on, and the application starts and logs in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

namespace fs = std::filesystem;

// The demo's session: the login, a pay URL, the card payment with its PIN typed on the phone.
std::string sessionScript() {
    std::string script;
    for (const auto& line : sim::DemoSession::demoLines(POS_SIM_CONSOLE_DIR)) script += line + "\n";
    return script;
}

// The plain files under the sandbox's home, by their paths from it, in order.
std::vector<std::string> sandboxFiles() {
    const fs::path home = fnd::Sandbox::home();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), home).string());
    std::sort(files.begin(), files.end());
    return files;
}

// The files the demo's session leaves in the sandbox, as a recorded session listed them (the test below keeps the
// list true). The records a charge keeps of its payer (an unknown outcome, a referral) are kept in the
// preferences, as the session's are.
const std::vector<std::string> kSessionFiles = {
    "Documents/Message.sqlite",
    "Library/Keychains/keychain.txt",
    "Library/Preferences/example.varnel.pos.plist",
};

class SandboxFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }
    sim::DemoSession session;
};

TEST_F(SandboxFiles, TheDemoSessionLeavesTheListedFiles) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(sessionScript());
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"=== 登录 ===", "> login", "应用中心", "=== 请输入密码 ===",
                                                  "AlertView \"交易成功\""}),
              "")
        << out;
    EXPECT_EQ(sandboxFiles(), kSessionFiles);
}

// What is planted at each of the session's files before the start.
struct Kind {
    const char* name;
    const char* kind;  // as the refusal says it
    std::function<void(const std::string& path, const std::string& elsewhere)> plant;
};

class SandboxFilesPlanted : public SandboxFiles, public ::testing::WithParamInterface<Kind> {};

// The application starts on a sandbox where each file the session leaves is a link, a pipe or a directory, and the
// demo account logs in: each file the start reads is refused with one line naming it and what stands there (the
// preferences are then set aside as a file that does not read), nothing is read or written through a link, and no
// start waits on a pipe.
TEST_P(SandboxFilesPlanted, TheApplicationStartsAndLogsIn) {
    NEEDS_VIRTUAL_TIME();
    const Kind& k = GetParam();
    const std::string home = fnd::Sandbox::home();
    const std::string elsewhere = fnd::Sandbox::tmp() + "/not-the-applications";
    const std::string theirs = "not the application's\n";
    ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view(theirs)));
    for (const std::string& file : kSessionFiles) {
        const std::string path = home + "/" + file;
        fs::create_directories(fs::path(path).parent_path());
        k.plant(path, elsewhere);
    }
    fnd::LogCapture log;
    const std::string out = session.run(sim::DemoSession::kLoginScript);
    EXPECT_EQ(sim::DemoSession::missingStep(out, {"=== 登录 ===", "> login", "应用中心"}), "") << out;
    EXPECT_EQ(out.find("! "), std::string::npos) << out;
    for (const std::string& file : kSessionFiles) {
        SCOPED_TRACE(file);
        const std::string path = home + "/" + file;
        const std::string refused = path + " is " + k.kind + ", not a plain file";
        const auto messages = log.messages();
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(refused) != std::string::npos; }))
            << "no line names " << path;
    }
    const auto target = fnd::PlainFile::read(elsewhere);
    ASSERT_TRUE(target.content);
    EXPECT_EQ(std::string(target.content->begin(), target.content->end()), theirs) << "written through a link";
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, SandboxFilesPlanted,
    ::testing::Values(
        Kind{"Link", "a symbolic link",
             [](const std::string& path, const std::string& elsewhere) { fs::create_symlink(elsewhere, path); }},
        Kind{"Pipe", "a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        Kind{"Directory", "a directory", [](const std::string& path, const std::string&) { fs::create_directory(path); }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
