// The simulator's keys and certificates in its folder are read the platform's one way: a link, a pipe or a directory
// at any of them is refused at once with a line naming it, and the embedded simulator, which needs them, does not
// start, saying why, instead of waiting on a pipe for good or reading through a link.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "platform/foundation/PlainFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

namespace {

namespace fs = std::filesystem;

TEST(KeyFiles, WhatIsNoPlainFileInTheKeysPlaceIsRefusedAndTheSimulatorSaysWhyItDoesNotStart) {
    const std::string dir = fnd::Sandbox::tmp() + "/backend-keys";
    const std::string elsewhere = fnd::Sandbox::tmp() + "/not-the-simulators";
    struct Kind {
        const char* kind;
        std::function<void(const std::string& path)> plant;
    };
    const Kind kKinds[] = {
        {"a symbolic link", [&](const std::string& path) { fs::create_symlink(elsewhere, path); }},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a directory", [](const std::string& path) { fs::create_directory(path); }},
    };
    auto& settings = fnd::Settings::current();
    settings.set("backend.sim.embedded", "true");
    settings.set("backend.sim.keyDirectory", dir);
    for (const Kind& k : kKinds) {
        for (const char* file : {"ca.pem", "server.pem", "server.key", "card.key", "regist.key", "nocard.key"}) {
            SCOPED_TRACE(std::string(file) + ", " + k.kind);
            fs::remove_all(dir);
            ASSERT_TRUE(sim::TestPki::shared().writeTo(dir));
            // The link's target is a key of the right kind: read through the link, it would serve.
            fs::copy_file(dir + "/" + file, elsewhere, fs::copy_options::overwrite_existing);
            const std::string path = dir + "/" + file;
            fs::remove(path);
            k.plant(path);
            fnd::LogCapture log;
            EXPECT_FALSE(sim::TestPki::readFrom(dir));
            EXPECT_EQ(sim::BackendSimulator::startEmbedded(), nullptr);
            EXPECT_TRUE(log.contains(path + " is " + k.kind + ", not a plain file: not read")) << log.messages().size();
            EXPECT_TRUE(log.contains("no simulator keys in the settings' key directory"));
            EXPECT_EQ(fnd::PlainFile::notPlain(path), k.kind) << "not left as it stood";
        }
    }
    // Made anew (as `pos_backend_sim --init` does when they do not read), a link standing there is replaced, its
    // target left as it was.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string before = "its own text";
    ASSERT_TRUE(fnd::Sandbox::writeFile(elsewhere, fnd::view(before)));
    fs::create_symlink(elsewhere, dir + "/server.key");
    ASSERT_TRUE(sim::TestPki::shared().writeTo(dir));
    EXPECT_TRUE(sim::TestPki::readFrom(dir));
    EXPECT_EQ(fnd::PlainFile::notPlain(dir + "/server.key"), "");
    const auto target = fnd::Sandbox::readFile(elsewhere);
    EXPECT_EQ(target ? std::string(target->begin(), target->end()) : "<none>", before);
    EXPECT_EQ(fs::status(dir + "/server.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
