// The console's back-end and phone commands: what the back-end simulator answers and its request log, the
// demo accounts' login and passwords, the buyer's wallet, and what reaches the phone from outside (a URL, a
// page's call, the camera's QR code or picture, a way of paying offered, the real-name state, the messages
// it sent).
#include <algorithm>
#include <chrono>
#include <iterator>
#include <ostream>
#include <string_view>
#include <utility>

#include "common/ImageCategories.h"
#include "platform/device/Capture.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Settings.h"
#include "platform/media/Bitmap.h"
#include "platform/media/QrCode.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ComposeViewControllers.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/WebView.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/DeclineReasons.h"
#include "sim/console/ConsoleParts.h"

namespace sim {

using namespace console;

namespace {

constexpr const char* kCardPay = "DravikCardPay";
// The codes on which the phone ends its session, whatever the request: an answer with one is never a decline.
constexpr std::string_view kSessionCodes[] = {kRespSessionEnded, "0002"};

// The buyer's wallet is a phone of its own: what it scanned last is kept in the sandbox, beside the back end's
// files, so that it still holds it when the application restarts.
std::string walletFile() { return fnd::Sandbox::home() + "/wallet.json"; }

void keepScannedCode(const std::string& text) {
    const std::string kept = fnd::Json::write(fnd::Value{{"scanned", text}});
    if (!fnd::Sandbox::writeFile(walletFile(), fnd::view(kept)))
        fnd::Log::warning("Console", "the buyer's wallet could not keep what it scanned in " + walletFile());
}

// The code the wallet scanned last; nothing when it scanned none (or what it kept does not read).
std::optional<std::string> scannedCode() {
    const auto bytes = fnd::Sandbox::readFile(walletFile());
    const auto kept = bytes ? fnd::Json::read(fnd::textOf(*bytes)) : std::nullopt;
    if (!kept || !kept->isDictionary() || !(*kept)["scanned"].isText() || (*kept)["scanned"].stringValue().empty())
        return std::nullopt;
    return (*kept)["scanned"].stringValue();
}

// The fields the request log shows as they stand: the protocol's own codes, business codes, order numbers,
// amounts, dates and times, indexes, kinds and paging. Everything else may name or reach a person (numbers
// of phones, cards and identities, names, codes such as a buyer's payment code, passwords, addresses, free
// text) and is shown by its length.
constexpr std::string_view kHarmlessFields[] = {
    "transDate", "transTime", "transLogNo", "encodetype", "posType", "acctType", "appType", "content_type",
    "merchantId", "productId", "productType", "orderId", "outTradeNo", "ordertype", "orderAmt", "cashAmt", "amount",
    "price",
    "cashType", "transType", "bindType", "cardIdx", "cardType", "bankId", "bankCityId", "noticeCode",
    "instrVersion", "verState", "isAvailable", "status", "page", "pageSize", "offset", "n", "beginDate", "endDate",
    "date", "starttime", "endtime", "timeQuantum", "trainType", "giftId", "shopid", "commodityid",
    "assetsbatchno", "picSign"};

// What the request log shows of a field: a harmless field as it stands, unless it arrived encrypted; any
// other field only by its length.
std::string shownField(const BackendRequest& request, const std::string& key, const std::string& value) {
    const bool harmless = std::find(std::begin(kHarmlessFields), std::end(kHarmlessFields), key) != std::end(kHarmlessFields);
    if (harmless && !request.arrivedEncrypted(key)) return value;
    return "(" + std::to_string(fnd::text::utf16Length(value)) + " characters, not shown)";
}

}  // namespace

// One back-end command: its word, its arguments as the usage writes them, what `help` says of it (nothing where
// the entry before says it for both), and what it does, false when the words do not fit it. The usage line,
// `help` and the README's list are all made from this one table.
struct Console::BackendCommand {
    const char* word;
    const char* arguments;
    const char* help;
    bool (*run)(Console& console, const std::vector<std::string>& parts, std::ostream& out);
};

const std::vector<Console::BackendCommand>& Console::backendCommands() {
    // The card payment's answer: approve and decline hold until changed (and drop a hang or loss not met yet).
    // A hang, a loss or a hold befalls the next charge of any way only, after which the answers before it hold
    // again.
    static const std::vector<BackendCommand> kCommands = {
        {"approve", "", "approve or decline card payments until changed",
         [](Console& c, const std::vector<std::string>&, std::ostream& out) {
             c.declineCode_.reset();
             c.backend_->faultNextCharge(std::nullopt);
             c.backend_->clearScripts(kCardPay);
             out << "backend approves payments until changed\n";
             return true;
         }},
        {"decline", "<code>", "",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 2 || !isDigits(parts[1]) || parts[1].size() > 4) return false;
             if (parts[1].find_first_not_of('0') == std::string::npos) {
                 // Zero is the approval's code (0000 to the phone): a "decline" with it would read as paid on the
                 // phone while the back end leaves the order unpaid.
                 out << "! " << parts[1] << " is the approval code, no decline; backend approve approves\n";
                 return true;
             }
             if (std::find(std::begin(kSessionCodes), std::end(kSessionCodes), parts[1]) != std::end(kSessionCodes)) {
                 // The protocol's session codes: the phone ends its session on them and never tells a decline.
                 out << "! " << parts[1] << " ends the phone's session, no decline; backend expire ends a session\n";
                 return true;
             }
             c.declineCode_ = parts[1];
             c.backend_->faultNextCharge(std::nullopt);
             c.backend_->clearScripts(kCardPay);
             // The decline carries its reason, as an issuer's does.
             c.backend_->script(kCardPay,
                                ScriptedReply::of(BackendReply::failure(kCardPay, parts[1], declineReason(parts[1]))));
             out << "backend declines payments with " << parts[1] << " until changed\n";
             return true;
         }},
        {"hang", "", "hang: the next payment only (any way) goes unanswered",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 1) return false;
             c.hungBefore_ = c.backend_->hungCharges();
             c.backend_->faultNextCharge(ChargeFault::Hang);
             out << "backend leaves the next payment unanswered\n";
             return true;
         }},
        {"lose", "", "lose: the next payment only is taken and its answer lost",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 1) return false;
             c.lostBefore_ = c.backend_->lostCharges();
             c.backend_->faultNextCharge(ChargeFault::Lose);
             out << "backend takes the next payment and loses its answer\n";
             return true;
         }},
        {"hold", "", "hold: the next payment only is taken and its answer held until release",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 1) return false;
             c.heldBefore_ = c.backend_->heldCharges();
             c.backend_->faultNextCharge(ChargeFault::Hold);
             out << "backend takes the next payment and holds its answer until backend release\n";
             return true;
         }},
        {"release", "", "",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 1) return false;
             const size_t released = c.backend_->releaseHeldCharges();
             if (released == 0) {
                 out << "! no payment's answer is held\n";
             } else {
                 out << "backend sends the held answer" << (released == 1 ? "" : "s") << "\n";
             }
             return true;
         }},
        {"qr-validity", "<seconds>",
         "qr-validity: how long the QR codes made from now can be paid (the back end's and the phone's), a day at most",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() != 2 || !isDigits(parts[1]) || parts[1].size() > 5 || std::stoi(parts[1]) <= 0 ||
                 std::stoi(parts[1]) > qr::kLongestValiditySeconds) {
                 return false;
             }
             c.qrValidity(std::stoi(parts[1]), out);
             return true;
         }},
        {"expire", "[mobile]",
         "expire: the back end ends the demo account's session (or the named account's), its next answer to it is "
         "0001",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             if (parts.size() > 2) return false;
             const auto accounts = demoAccounts();
             const std::string mobileNo =
                 parts.size() == 2 ? parts[1] : accounts.empty() ? std::string() : accounts.front().mobileNo;
             if (mobileNo.empty()) {
                 out << "! the settings name no demo account (backend.sim.demoUser)\n";
             } else if (c.backend_->endSessions(mobileNo) == 0) {
                 out << "! " << mobileNo << " has no session\n";
             } else {
                 out << "backend ends the session of " << mobileNo << ": its next answer to it is "
                     << kRespSessionEnded << "\n";
             }
             return true;
         }},
        {"down", "", "down: until up",
         [](Console& c, const std::vector<std::string>&, std::ostream& out) {
             c.backend_->stop();
             out << "backend down\n";
             return true;
         }},
        {"up", "", "",
         [](Console& c, const std::vector<std::string>&, std::ostream& out) {
             out << (c.backend_->start() ? "backend up\n" : "! the back end could not listen again\n");
             return true;
         }},
        // The back end forgets the wrong PIN tries of the test card (every card unless one is named), which lifts
        // a card's block.
        {"pin-reset", "[card]",
         "pin-reset [card]: the back end clears the card's wrong PIN tries (every card's unless named), lifting its "
         "block",
         [](Console& c, const std::vector<std::string>& parts, std::ostream& out) {
             const TestCard* card = nullptr;
             if (parts.size() > 2 || (parts.size() == 2 && !(card = c.findCard(parts[1])))) {
                 out << "! usage: backend pin-reset [card]; cards: " << c.cardNames() << "\n";
                 return true;
             }
             const size_t reset = c.backend_->resetPinTries(card ? std::optional<std::string>(card->pan) : std::nullopt);
             out << "backend clears the wrong PIN tries of " << (card ? card->name : std::string("every card")) << " ("
                 << reset << " with tries)\n";
             return true;
         }},
    };
    return kCommands;
}

std::string Console::backendUsage() {
    std::string usage = "backend ";
    for (const auto& command : backendCommands()) {
        if (&command != &backendCommands().front()) usage += "|";
        usage += command.word;
        if (*command.arguments) usage += std::string(" ") + command.arguments;
    }
    return usage;
}

std::string Console::backendHelp() {
    std::string help;
    for (const auto& command : backendCommands())
        if (*command.help) help += (help.empty() ? "" : "; ") + std::string(command.help);
    return help;
}

void Console::backend(const std::string& arg, std::ostream& out) {
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    const auto parts = sim::words(arg);
    const std::string what = parts.empty() ? std::string() : parts[0];
    for (const auto& command : backendCommands()) {
        if (what == command.word && command.run(*this, parts, out)) return;
    }
    out << "! usage: " << backendUsage() << "\n";
}

bool Console::backendIs(const std::string& arg, std::ostream& state) const {
    if ((arg == "lost" || arg == "hung" || arg == "held") && !backend_) {
        state << "! no embedded back-end simulator in this run\n";
        return false;
    }
    // A payment the last `backend hang`, `lose` or `hold` named: whether the back end has taken it so.
    struct Named {
        const char* arg;
        const std::optional<size_t>& before;
        size_t (sim::BackendSimulator::*count)() const;
        const char* done;
        const char* pending;
        const char* none;
    };
    const Named kNamed[] = {
        {"hung", hungBefore_, &sim::BackendSimulator::hungCharges, "the payment is held unanswered\n",
         "the payment to hold has not come\n", "no payment to hold; backend hang names the next\n"},
        {"lost", lostBefore_, &sim::BackendSimulator::lostCharges, "the payment was taken and its answer lost\n",
         "the payment to lose has not come\n", "no payment to lose; backend lose names the next\n"},
        {"held", heldBefore_, &sim::BackendSimulator::heldCharges, "the payment was taken and its answer is held\n",
         "the payment to hold has not come\n", "no payment to hold; backend hold names the next\n"},
    };
    for (const Named& named : kNamed) {
        if (arg != named.arg) continue;
        const bool done = named.before && ((*backend_).*named.count)() > *named.before;
        state << (done ? named.done : named.before ? named.pending : named.none);
        return done;
    }
    if (arg != "answered") {
        state << "! usage: wait for backend answered|lost|hung|held\n";
        return false;
    }
    // A request leaves the client's count on the main thread, in the task that hands its answer to the screen;
    // a picture fetched for an image view leaves its count when the picture is set.
    const size_t out = net::HttpClient::shared()->requestsInFlight();
    const int pictures = picturesLoading();
    state << out << " request" << (out == 1 ? "" : "s") << " without an answer, " << pictures << " picture"
          << (pictures == 1 ? "" : "s") << " loading\n";
    return out == 0 && pictures == 0;
}

void Console::log(std::ostream& out) const {
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    // In the order the client numbered its requests (transLogNo): requests sent at once reach the simulator
    // in any order, and the log should read the same on every run.
    auto requests = backend_->requests();
    std::stable_sort(requests.begin(), requests.end(), [](const BackendRequest& a, const BackendRequest& b) {
        return std::pair(a.field("transLogNo").value_or(""), a.name) < std::pair(b.field("transLogNo").value_or(""), b.name);
    });
    for (const auto& r : requests) {
        out << "  " << r.name;
        for (const auto& [key, value] : r.fields) out << " " << key << "=" << shownField(r, key, value);
        if (!r.problem.empty()) out << "  refused: " << r.problem;
        out << "\n";
    }
}

std::vector<Console::DemoAccount> Console::demoAccounts() {
    const auto& settings = fnd::Settings::current();
    std::vector<DemoAccount> accounts;
    for (const char* key : {"backend.sim.demoUser", "backend.sim.secondUser"}) {
        const auto mobileNo = settings.text(std::string(key) + ".mobileNo");
        const auto password = settings.text(std::string(key) + ".password");
        if (mobileNo && password && !mobileNo->empty()) accounts.push_back({*mobileNo, *password});
    }
    return accounts;
}

void Console::login(const std::string& mobileNo, std::ostream& out) {
    const auto accounts = demoAccounts();
    if (accounts.empty()) {
        out << "! the settings name no demo account (backend.sim.demoUser)\n";
        return;
    }
    const auto account = mobileNo.empty() ? accounts.begin()
                                          : std::find_if(accounts.begin(), accounts.end(),
                                                         [&](const DemoAccount& a) { return a.mobileNo == mobileNo; });
    if (account == accounts.end()) {
        out << "! no demo account " << mobileNo << "; accounts:";
        for (const auto& a : accounts) out << " " << a.mobileNo;
        out << "\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    // Whatever the fields hold is replaced.
    (void)driver.clear("请输入登录手机号码");
    (void)driver.clear("请输入登录密码");
    if (!driver.type("请输入登录手机号码", account->mobileNo) || !driver.type("请输入登录密码", account->password) ||
        !driver.tap("登录")) {
        const std::string& error = driver.lastError();
        out << "! " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::wallet(const std::string& arg, std::ostream& out) {
    if (arg != "pay" && arg != "scan") {
        out << "! usage: wallet scan|pay\n";
        return;
    }
    if (!backend_) {
        out << "! no embedded back-end simulator in this run\n";
        return;
    }
    // The buyer's wallet reads the QR code shown on screen, as its camera would, and keeps what it read.
    ui::Driver driver;
    std::optional<std::string> shown;
    for (const auto& view : driver.findAllOf<ui::ImageView>()) {
        const auto image = view->image();
        const auto bitmap = image ? image->bitmap() : nullptr;
        const auto symbol = bitmap ? media::decodeQrImage(*bitmap) : std::nullopt;
        if (symbol) {
            shown = symbol->text;
            break;
        }
    }
    if (shown) keepScannedCode(*shown);
    if (arg == "scan") {
        out << (shown ? "the buyer's wallet scanned the QR code shown and keeps it\n" : "! no QR code is shown\n");
        return;
    }
    // With no code on screen, the wallet pays the one it scanned last, before a restart too.
    const std::optional<std::string> text = shown ? shown : scannedCode();
    if (!text) {
        out << "! no QR code is shown, and the buyer's wallet has scanned none\n";
        return;
    }
    switch (backend_->walletPays(*text)) {
        case WalletPayment::Paid:
            out << (shown ? "the buyer's wallet paid the QR code shown\n" : "the buyer's wallet paid the QR code it scanned\n");
            break;
        case WalletPayment::Expired:
            out << "! the wallet's payment was refused: the QR code has expired (backend qr-validity sets how long a "
                   "QR code can be paid)\n";
            break;
        case WalletPayment::Refused:
            out << "! the wallet's payment was refused: the code names no order awaiting payment, or one paid "
                   "already\n";
            break;
    }
}

void Console::qrValidity(int seconds, std::ostream& out) {
    // The phone must never take a QR for expired before the back end does: both read one value.
    backend_->setQrValidity(std::chrono::seconds(seconds));
    fnd::Settings::current().set(kQrValiditySetting, std::to_string(seconds));
    out << "QR codes made from now can be paid for " << seconds << " s\n";
}

void Console::closePage(std::ostream& out) {
    // The web pages that hide the navigation bar keep their tool bar, whose "关闭" closes them.
    ui::Driver driver;
    if (!driver.tap("关闭")) {
        const std::string& error = driver.lastError();
        out << "! the navigation bar is hidden, and " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::password(const std::string& field, std::ostream& out) {
    if (field.empty()) {
        out << "! usage: password <field>\n";
        return;
    }
    // The logged-in user's password; before anyone logs in, the demo account's.
    const auto accounts = demoAccounts();
    const std::string user = ModelUserInfo::userDidLogin() ? ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()
                                                           : std::string();
    const auto account = user.empty() ? accounts.begin()
                                      : std::find_if(accounts.begin(), accounts.end(),
                                                     [&](const DemoAccount& a) { return a.mobileNo == user; });
    if (accounts.empty()) {
        out << "! the settings name no demo account (backend.sim.demoUser)\n";
        return;
    }
    if (account == accounts.end()) {
        out << "! the logged-in user " << user << " is no demo account of the settings; accounts:";
        for (const auto& a : accounts) out << " " << a.mobileNo;
        out << "\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    // Whatever the field holds is replaced.
    (void)driver.clear(field);
    if (!driver.type(field, account->password)) {
        const std::string& error = driver.lastError();
        out << "! " << error.substr(0, error.find('\n')) << "\n";
    }
}

void Console::url(const std::string& arg, std::ostream& out) {
    if (arg.empty()) {
        out << "! usage: url <text>\n";
        return;
    }
    reportPosition();
    if (!ui::Application::shared()->receiveURL(arg, "console")) out << "! the application did not take the URL\n";
}

std::optional<std::string> Console::pageMessage(const std::vector<std::string>& scripts, std::string_view function,
                                                std::string_view argument) {
    // Inside the injected script's single-quoted text a definition reads
    //   qmpay.<function>=function(a){js2native(\'<message with \'+a+\' where the argument goes>\');};
    const std::string head = "qmpay." + std::string(function) + "=function(a){js2native(\\'";
    const std::string tail = "\\');};";
    for (auto script = scripts.rbegin(); script != scripts.rend(); ++script) {
        const size_t start = script->find(head);
        if (start == std::string::npos) continue;
        const size_t from = start + head.size();
        const size_t end = script->find(tail, from);
        if (end == std::string::npos) return std::nullopt;
        // Undo the script string's escapes, then put the argument in.
        const std::string escaped = script->substr(from, end - from);
        std::string text;
        for (size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] == '\\' && i + 1 < escaped.size()) ++i;
            text += escaped[i];
        }
        const std::string slot = "'+a+'";
        const size_t at = text.find(slot);
        if (at != std::string::npos) text.replace(at, slot.size(), argument);
        return text;
    }
    return std::nullopt;
}

void Console::page(const std::string& arg, std::ostream& out) {
    const size_t space = arg.find(' ');
    const std::string function = arg.substr(0, space);
    const std::string argument = space == std::string::npos ? std::string() : arg.substr(space + 1);
    if (function.empty()) {
        out << "! usage: page <function> [argument]\n";
        return;
    }
    reportPosition();
    ui::Driver driver;
    const auto pages = driver.findAllOf<ui::WebView>();
    if (pages.empty()) {
        out << "! no page is shown\n";
        return;
    }
    auto& web = *pages.front();
    const auto message = pageMessage(web.pageScripts(), function, argument);
    if (!message || !web.pageLoadsFrame("var qmpay=function(){};", "zkurl://?json=" + *message)) {
        out << "! the page has no qmpay." << function << "\n";
        return;
    }
    driver.settle();
    out << "the page called qmpay." << function << "\n";
}

void Console::scan(const std::string& arg, std::ostream& out) {
    if (arg.empty()) {
        out << "! usage: scan <text>\n";
        return;
    }
    if (dev::CameraSimulator::runningCaptures() == 0) {
        out << "! no camera is scanning\n";
        return;
    }
    // The code fills the middle of a 640 x 480 frame on a light background.
    const media::QrEncoding code = media::encodeQr(arg, 400);
    if (!code.image) {
        out << "! no QR code for the text: " << code.error << "\n";
        return;
    }
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) frame.luminance[size_t(40 + y) * 640 + size_t(120 + x)] = code.image->pixel(x, y).r;
    dev::CameraSimulator::pushFrame(frame);
    out << "QR code shown to the camera\n";
}

void Console::offer(const std::string& arg, std::ostream& out) {
    const auto space = arg.find(' ');
    const std::string code = arg.substr(0, space);
    const std::string label = space == std::string::npos ? "" : fnd::text::trimWhitespace(arg.substr(space + 1));
    if (code.empty() || label.empty()) {
        out << "! usage: offer <code> <label>\n";
        return;
    }
    const auto order = ModelQmOrder::shareModelOrder();
    if (order->merchantId.empty()) {
        out << "! no current order\n";
        return;
    }
    order->payTypeDics[code] = label;
    out << "the current order offers " << code << " " << label << "\n";
}

void Console::photo(const std::string& arg, std::ostream& out) {
    const auto by = arg.find('x');
    const std::string w = arg.substr(0, by), h = by == std::string::npos ? std::string() : arg.substr(by + 1);
    const bool numbers = isDigits(w) && isDigits(h) && w.size() <= 5 && h.size() <= 5;
    const int width = numbers ? std::stoi(w) : 0, height = numbers ? std::stoi(h) : 0;
    if (width <= 0 || height <= 0) {
        out << "! usage: photo <width>x<height>\n";
        return;
    }
    if (!media::Bitmap::sizeAllowed(width, height)) {
        out << "! a picture of at most " << media::Bitmap::kMaxSide << " pixels a side and " << media::Bitmap::kMaxPixels
            << " pixels in all\n";
        return;
    }
    // A light card with a dark stripe, so that the picture is not one colour.
    media::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        const bool stripe = y > height / 5 && y < height * 2 / 5;
        const media::Rgba colour = stripe ? media::Rgba{40, 40, 60, 255} : media::Rgba{230, 226, 210, 255};
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, colour);
    }
    const std::string name = "photo-" + std::to_string(width) + "x" + std::to_string(height);
    ui::ImagePickerSimulator::setCameraPicture(ui::Image::withBitmap(std::move(picture), name));
    out << "the camera's next picture: " << name << "\n";
}

void Console::authen(const std::string& arg, std::ostream& out) {
    // The states the usage names, and only those.
    if (arg.size() != 1 || arg[0] < '0' || arg[0] > '4') {
        out << "! usage: authen <flag> (one digit: 0 none, 1 not authenticated, 2 under review, 3 authenticated, 4 rejected)\n";
        return;
    }
    if (!backend_) {
        out << "! no back-end simulator in this process\n";
        return;
    }
    const auto mobileNo = fnd::Settings::current().text("backend.sim.demoUser.mobileNo");
    auto user = mobileNo ? backend_->user(*mobileNo) : std::nullopt;
    if (!user) {
        out << "! the back end has no demo account (backend.sim.demoUser)\n";
        return;
    }
    user->authenFlag = arg;
    backend_->addUser(*user);
    out << "authenFlag of " << *mobileNo << " is " << arg << " from the next login\n";
}

void Console::messages(std::ostream& out) const {
    const auto sent = ui::ComposerSimulator::sentMessages();
    if (sent.empty()) out << "no messages sent\n";
    for (const auto& message : sent) {
        std::string to;
        for (const auto& recipient : message.recipients) to += (to.empty() ? "" : ", ") + recipient;
        out << "message to " << to << ": " << fnd::maskCardNumber(message.body) << "\n";
    }
}

}  // namespace sim
