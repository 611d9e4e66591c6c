// The back-end simulator as its own program.
//
//   pos_backend_sim --init DIR        makes the demo's keys and certificates in DIR once (kept when
//                                     present) and writes DIR/demo-settings.json, the settings override
//                                     that points the application at the simulator on loopback, with the
//                                     demo accounts' passwords and the PIN tries' key made once too
//   pos_backend_sim [--keys DIR] [--api-port N] [--news-port N]
//                                     serves on loopback until interrupted, by default on the ports of
//                                     the settings "backend.sim.apiPort" and "backend.sim.newsPort"
//                                     (0 = any, as in the demo's file), and prints its addresses; a port
//                                     asked for that another program holds ends it with a message; keys
//                                     from DIR or "backend.sim.keyDirectory", the sign key from
//                                     "protocol.signKey" (POS_SETTINGS_FILE adds a settings file, such as
//                                     the demo's)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pos_backend_sim --init DIR\n"
                 "       pos_backend_sim [--keys DIR] [--api-port N] [--news-port N]\n");
    return 2;
}

// The demo accounts: fixed numbers, each with a password made once per key directory; the PIN tries' key likewise.
int init(const std::string& dir) {
    auto pki = sim::TestPki::readFrom(dir);
    if (!pki) {
        pki = sim::TestPki::generate();
        if (!pki->writeTo(dir)) {
            std::fprintf(stderr, "pos_backend_sim: cannot write keys to %s\n", dir.c_str());
            return 1;
        }
    }
    namespace fs = std::filesystem;
    fs::path settingsPath = fs::path(dir) / "demo-settings.json";
    // Keep the passwords of an earlier run so that a user who learned them can go on using them.
    fnd::Settings existing;
    const bool earlier = fs::exists(settingsPath) && existing.loadFile(settingsPath.string());
    auto passwordOf = [&](const std::string& account) {
        std::string password = earlier ? existing.text("backend.sim." + account + ".password").value_or("") : "";
        if (password.empty()) {
            fnd::Bytes random = fnd::crypto::secureRandom(4);
            password = std::to_string(100000 + (uint32_t(random[0]) << 16 | uint32_t(random[1]) << 8 | random[2]) % 900000);
        }
        return password;
    };
    const std::string password = passwordOf("demoUser");
    const std::string secondPassword = passwordOf("secondUser");
    // The secret the cards' PIN tries are kept under, kept too: a new one would give every card fresh tries.
    std::string pinTriesKey = earlier ? existing.text("backend.sim.pinTriesKey").value_or("") : "";
    if (pinTriesKey.empty()) pinTriesKey = fnd::toHex(fnd::crypto::secureRandom(32), false);
    std::string caFile = fs::absolute(fs::path(dir) / "ca.pem").string();
    // The demo's simulator runs in the application's process on loopback, on ports the system chooses (so
    // that several applications run side by side); it puts its ports into the client's endpoints, which
    // name the loopback host and the path here, the fixed-address ones verifying the certificate's host name.
    const std::string api = "/unifiedAction.do";
    fnd::Value settings{
        {"protocol", fnd::Value{{"cardPasswordModulus", sim::TestPki::modulusHex(pki->cardKeyPem)},
                                {"registPasswordModulus", sim::TestPki::modulusHex(pki->registKeyPem)},
                                {"apiUrl0", "https://localhost" + api},
                                {"apiUrl1", "https://127.0.0.1" + api},
                                {"apiUrl2", "https://127.0.0.1" + api},
                                {"apiHostName", "localhost"},
                                {"newsServiceUrl", "https://127.0.0.1/newsManagePlatform/"},
                                {"agentServiceUrl", "https://127.0.0.1/newsManagePlatform/"},
                                {"ipEchoUrl", "https://127.0.0.1/ip"}}},
        {"net", fnd::Value{{"tls", fnd::Value{{"caFile", caFile}}}}},
        {"backend", fnd::Value{{"sim", fnd::Value{{"embedded", true},
                                                  {"keyDirectory", fs::absolute(dir).string()},
                                                  {"apiPort", 0},
                                                  {"newsPort", 0},
                                                  {"pinTriesKey", pinTriesKey},
                                                  {"demoUser", fnd::Value{{"mobileNo", "13800138000"},
                                                                          {"password", password}}},
                                                  {"secondUser", fnd::Value{{"mobileNo", "13500135000"},
                                                                            {"password", secondPassword}}},
                                                  {"demoPayee", fnd::Value{{"mobileNo", "13900139000"},
                                                                           {"realName", "林晓雨"}}}}}}},
        {"mall", fnd::Value{{"picServiceUrl", "https://127.0.0.1/PicService/ebpic.do?"}}},
        {"payment", fnd::Value{{"orderPayHost", "order.varnel.example"},
                               {"noCardPublicKey", sim::TestPki::publicKeyPem(pki->noCardKeyPem)}}}};
    std::string text = fnd::Json::write(settings);
    if (!fnd::Sandbox::writeFile(settingsPath.string(),
                                 fnd::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) {
        std::fprintf(stderr, "pos_backend_sim: cannot write %s\n", settingsPath.c_str());
        return 1;
    }
    fs::permissions(settingsPath, fs::perms::owner_read | fs::perms::owner_write);
    std::printf("%s\n", settingsPath.c_str());
    return 0;
}

int serve(std::string keyDir, int apiPort, int newsPort) {
    auto& settings = fnd::Settings::current();
    if (!keyDir.empty()) settings.set("backend.sim.keyDirectory", keyDir);
    if (apiPort >= 0) settings.set("backend.sim.apiPort", std::to_string(apiPort));
    if (newsPort >= 0) settings.set("backend.sim.newsPort", std::to_string(newsPort));
    auto config = sim::BackendConfig::fromSettings();
    if (!config) {
        std::fprintf(stderr, "pos_backend_sim: no usable keys (run --init DIR, then pass --keys DIR)\n");
        return 1;
    }
    if (config->signKey.empty()) std::fprintf(stderr, "pos_backend_sim: no sign key set; every request will be refused\n");

    // Signals are taken by sigwait below, on this thread only (the server threads inherit the mask).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::BackendSimulator backend(*config);
    backend.addDemoUserFromSettings();
    if (!backend.start()) {
        std::fprintf(stderr, "pos_backend_sim: the simulator did not start (the reason is above)\n");
        return 1;
    }
    std::printf("api %s\nnews %s\necho %s\n", backend.apiUrl().c_str(), backend.newsUrl().c_str(),
                backend.echoUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    backend.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string initDir, keyDir;
    int apiPort = -1, newsPort = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--init") {
            initDir = value;
        } else if (arg == "--keys") {
            keyDir = value;
        } else if (arg == "--api-port") {
            apiPort = std::atoi(value.c_str());
        } else if (arg == "--news-port") {
            newsPort = std::atoi(value.c_str());
        } else {
            return usage();
        }
    }
    if (!initDir.empty()) return init(initDir);
    return serve(keyDir, apiPort, newsPort);
}
