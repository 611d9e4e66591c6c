// The simulator's configuration, the requests and scripts it reads, and its making, which reads what its order
// directory keeps. Its parts are each in a file of their own: the servers (BackendServers.cpp), the handling and
// the log of requests (BackendRequests.cpp), the orders (BackendOrders.cpp), the users (BackendUsers.cpp), the
// money (BackendMoney.cpp), the PIN tries (BackendPinTries.cpp) and the charge faults (BackendFaults.cpp).
#include "sim/backend/BackendSimulator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "sim/backend/BackendSimulatorImpl.h"

namespace sim {

namespace parts {

// The outcome is left in the members: `fd` holds the lock, `holder` names the process that has it,
// `unlockable` says why the file cannot serve. An empty directory sets none of them, so a
// simulator kept in memory only locks nothing.
FolderLock::FolderLock(const std::string& directory) {
    if (directory.empty()) return;
    std::error_code error;
    // The error is not looked at here: a folder that could not be made shows up as the open
    // failing below.
    std::filesystem::create_directories(directory, error);
    const std::string path = directory + "/simulator.lock";
    struct stat before {};
    // Must come before the open, whose O_CREAT would make the file and hide whether it was there.
    // lstat also counts a link that leads nowhere.
    foundBefore = ::lstat(path.c_str(), &before) == 0;
    // The lock is a plain file of the folder: a link there is never followed, a pipe never waited on.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (file < 0) {
        // Saved at once, since the calls that follow may overwrite errno.
        const int why = errno;
        const std::string kind = kept::notPlain(path);
        unlockable = kind.empty() ? path + " does not open (" + std::strerror(why) + ")"
                                  : path + " is " + kind + ", not a plain file";
        return;
    }
    struct stat info {};
    // O_NOFOLLOW stops links only, and a pipe or device can still open, so the type is checked on
    // the descriptor itself rather than on a path that may have changed since.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string kind = kept::notPlain(path);
        unlockable = path + (kind.empty() ? std::string(" is not a plain file") : " is " + kind + ", not a plain file");
        ::close(file);
        return;
    }
    // The lock belongs to this opening of the file, so a second FolderLock on the folder is
    // refused even within one process. The system drops it when the process dies, so a leftover
    // file blocks nobody.
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            unlockable = path + " does not lock (" + std::strerror(errno) + ")";
        } else {
            char pid[32] = {};
            // At most 31 bytes are read, which leaves the buffer's last byte zero. The file can be
            // empty when its holder has locked it but not yet written its number.
            const ssize_t n = ::pread(file, pid, sizeof pid - 1, 0);
            holder = n > 0 ? std::string(pid, size_t(n)) : std::string("unknown");
        }
        ::close(file);
        return;
    }
    const std::string pid = std::to_string(::getpid());
    // Emptied first because a shorter number would keep the old one's tail: 512 written over 40321
    // would read 51221. A failure only warns, as the lock is already held.
    if (::ftruncate(file, 0) != 0 || ::pwrite(file, pid.data(), pid.size(), 0) != ssize_t(pid.size()))
        fnd::Log::warning("BackendSimulator", "the lock of " + directory + " does not name this process");
    fd = file;
}

FolderLock::~FolderLock() {
    // Closing gives up the lock; the file stays in the folder.
    if (fd >= 0) ::close(fd);
}

}  // namespace parts

BackendConfig BackendConfig::fromPki(const TestPki& pki, std::string signKey) {
    BackendConfig c;
    c.signKey = std::move(signKey);
    c.serverCertPem = pki.serverCertPem;
    c.serverKeyPem = pki.serverKeyPem;
    c.cardKeyPem = pki.cardKeyPem;
    c.registKeyPem = pki.registKeyPem;
    c.noCardKeyPem = pki.noCardKeyPem;
    return c;
}

// Only keys that do not read give nothing. A missing sign key becomes empty text, and a missing
// port becomes 0, which lets the system choose.
std::optional<BackendConfig> BackendConfig::fromSettings() {
    const auto& settings = fnd::Settings::current();
    auto pki = TestPki::readFrom(settings.text("backend.sim.keyDirectory").value_or(""));
    if (!pki) return std::nullopt;
    BackendConfig c = fromPki(*pki, settings.text("protocol.signKey").value_or(""));
    c.apiPort = int(settings.integer("backend.sim.apiPort").value_or(0));
    c.newsPort = int(settings.integer("backend.sim.newsPort").value_or(0));
    // Zero or less keeps the default of 524288 bytes; a negative number cast to size_t would
    // become an enormous limit.
    if (auto limit = settings.integer("backend.sim.maxBodyBytes"); limit && *limit > 0) c.maxBodyBytes = size_t(*limit);
    c.orderDirectory = settings.text("backend.sim.keyDirectory").value_or("");
    c.pinTriesKey = settings.text("backend.sim.pinTriesKey").value_or("");
    return c;
}

// The first of several fields with the same name wins. A field sent empty gives an empty text, not
// nothing.
std::optional<std::string> BackendRequest::field(std::string_view key) const {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return std::nullopt;
}

bool BackendRequest::arrivedEncrypted(std::string_view key) const {
    for (const auto& k : decrypted) {
        if (k == key) return true;
    }
    return false;
}

std::optional<std::string> BackendRequest::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes) {
        if (k == key) return v;
    }
    return std::nullopt;
}

ScriptedReply ScriptedReply::of(BackendReply reply) {
    ScriptedReply s;
    s.kind = Kind::Reply;
    s.reply = std::move(reply);
    return s;
}

ScriptedReply ScriptedReply::raw(int status, std::string body, std::string contentType) {
    ScriptedReply s;
    s.kind = Kind::Raw;
    s.status = status;
    s.body = std::move(body);
    s.contentType = std::move(contentType);
    return s;
}

ScriptedReply ScriptedReply::drop() {
    ScriptedReply s;
    s.kind = Kind::Drop;
    return s;
}

ScriptedReply ScriptedReply::hang() {
    ScriptedReply s;
    s.kind = Kind::Hang;
    return s;
}

// The same kind as the hang without a reply; only the filled `reply` tells them apart.
ScriptedReply ScriptedReply::hang(BackendReply reply) {
    ScriptedReply s;
    s.kind = Kind::Hang;
    s.reply = std::move(reply);
    return s;
}

// The kept state is loaded under the lock, which the inner block releases before the handlers are
// installed through the simulator itself.
BackendSimulator::BackendSimulator(BackendConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    {
        std::lock_guard lock(impl_->m);
        if (impl_->config.pinTriesKey.empty()) {
            // 32 random bytes, written as 64 hex digits; config() shows this key from then on.
            impl_->config.pinTriesKey = fnd::toHex(fnd::crypto::secureRandom(32), false);
            // A simulator refused its folder says only why, when it is started.
            if (!impl_->config.orderDirectory.empty() && !impl_->refused())
                fnd::Log::warning("BackendSimulator", "no backend.sim.pinTriesKey in the settings: the cards' PIN tries "
                                                      "count in this run only");
        }
        impl_->loadOrders();
        impl_->loadAccounts();
        impl_->loadTrades();
        impl_->loadOrderNumbers();
    }
    installBackendHandlers(*this);
}

// Runs while `impl_` still exists, as members are destroyed only after this body. It is also
// reached when start() was never called.
BackendSimulator::~BackendSimulator() { stop(); }

const BackendConfig& BackendSimulator::config() const { return impl_->config; }

}  // namespace sim
