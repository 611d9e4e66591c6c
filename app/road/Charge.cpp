#include "app/road/Charge.h"

#include <optional>
#include <utility>

#include "common/MsgHelp.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/RecordText.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kNetworkFailure = "网络连接失败";

std::string sessionPayer() { return recordText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")).value_or(""); }

}  // namespace

// One charge's course, shared by its request's callbacks and the question about its order.
struct Charge::Course {
    std::weak_ptr<fnd::Object> screen;
    Ends ends;
    std::string payer;
    std::string orderId;

    // The person still looks at the charge's screen: its payer is logged in and the screen stands.
    bool up() const {
        if (payer != sessionPayer() || !ModelUserInfo::userDidLogin()) return false;
        const auto held = screen.lock();
        if (!held) return false;
        if (ends.up) return ends.up();
        const auto controller = std::dynamic_pointer_cast<ui::ViewController>(held);
        return !controller || controller->parentViewController() != nullptr;
    }

    // The message overlays of the screen go, so that the end's message is the one thing said.
    void clearOverlays() const {
        const auto controller = std::dynamic_pointer_cast<ui::ViewController>(screen.lock());
        if (!controller || !controller->isViewLoaded()) return;
        for (const auto& sub : controller->view()->subviews()) {
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(sub)) hud->hide(false);
        }
    }
};

void Charge::answered(const std::shared_ptr<Course>& course, OrderState state, const fnd::Dictionary& reply) {
    const auto gate = OrderGate::shared();
    const bool mine = course->payer == sessionPayer();
    if (state == OrderState::Unknown) {
        fnd::Log::info(kTag, "the state of an order charged without a verdict is still not known");
        if (!course->up()) {
            // A new order of the payer that waited is refused with the reason; nobody else's is.
            if (mine) gate->stillUnknown();
            return;
        }
        course->clearOverlays();
        MsgHelp::alertTitle("提示", course->ends.stillUnknown);
        gate->stillUnknown(false);
        return;
    }
    const bool paid = state == OrderState::Paid;
    if (!course->up()) {
        if (course->ends.gone) course->ends.gone(paid);
        return gate->tellEarlier(course->payer, paid);
    }
    course->clearOverlays();
    if (course->ends.answered && course->ends.answered(state, reply)) return;
    OrderGate::tellThenGoOn("提示", paid ? kPaid : kNotPaid, [course, paid] {
        if (course->ends.read) course->ends.read(paid);
    });
}

// Asks about the course's own order; answered at once as unknown when nothing can be asked now (its payer is
// not logged in: the order is asked about once the payer is).
bool Charge::askAbout(const std::shared_ptr<Course>& course) {
    const bool asked = OrderGate::shared()->askFor(
        course->payer, course->orderId,
        [course](OrderState state, const fnd::Dictionary& reply) { answered(course, state, reply); });
    if (!asked && course->payer != sessionPayer()) {
        fnd::Log::info(kTag, "a charge of an earlier session ended without a verdict: asked once its payer is back");
    }
    return asked;
}

// The current order's charge by `way` with its course, or nothing when the gate said why not.
std::optional<std::pair<std::shared_ptr<OrderGate::Charge>, std::shared_ptr<Charge::Course>>> Charge::take(
    const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends) {
    auto taken = OrderGate::shared()->take(way);
    if (!taken) return std::nullopt;
    auto charge = std::make_shared<OrderGate::Charge>(std::move(*taken));
    auto course = std::make_shared<Course>(Course{screen, std::move(ends), charge->record().mobileNo, charge->orderId()});
    return std::pair{std::move(charge), std::move(course)};
}

// A charge out while what its reply made is shown; once let go, the back end is asked about its order.
class Charge::Shown {
public:
    Shown(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course)
        : charge_(std::move(charge)), course_(std::move(course)) {}
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ~Shown() {
        // Its payer's unknown outcome until the back end's word, asked on the next turn of the main loop.
        charge_->unanswered();
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0), [course = course_] { askAbout(course); });
    }

private:
    std::shared_ptr<OrderGate::Charge> charge_;
    std::shared_ptr<Course> course_;
};

bool Charge::go(Screen& screen, OrderGate::Way way, Request request, Ends ends) {
    return go(screen.requestSender(), screen.requestGate(), way, std::move(request), std::move(ends));
}

bool Charge::go(const std::shared_ptr<fnd::Object>& screen, RequestGate& gate, OrderGate::Way way, Request request,
                Ends ends) {
    auto taken = take(screen, way, std::move(ends));
    if (!taken) return false;
    auto charge = std::move(taken->first);
    auto course = std::move(taken->second);
    const bool sent = sendTelling(
        screen, gate, std::move(request.charge()),
        [charge, course](const Reply& reply) {
            if (course->ends.shown && verdictOf(reply) == Verdict::Paid && course->up()) {
                return course->ends.shown(reply, std::make_shared<Shown>(charge, course));
            }
            switch (charge->end(reply)) {
                case Verdict::Paid:
                    if (!course->up()) {
                        if (course->ends.gone) course->ends.gone(true);
                        return OrderGate::shared()->tellEarlier(course->payer, true);
                    }
                    if (course->ends.paid) course->ends.paid(reply);
                    return;
                case Verdict::Refused:
                    if (!course->up()) {
                        if (course->ends.gone) course->ends.gone(false);
                        return OrderGate::shared()->tellEarlier(course->payer, false);
                    }
                    if (course->ends.refused) return course->ends.refused(reply);
                    return reply.show();
                case Verdict::None:
                    if (course->ends.unknown && course->up()) course->ends.unknown();
                    askAbout(course);
                    return;
            }
        },
        [charge, course](bool reached) {
            if (!reached) {
                // The back end never had it: no charge, nothing kept.
                charge->notSent();
                if (!course->up()) return;
                if (course->ends.notSent) course->ends.notSent();
                course->clearOverlays();
                MsgHelp::alertTitle("提示", kNetworkFailure);
                return;
            }
            charge->unanswered();
            if (course->ends.unknown && course->up()) course->ends.unknown();
            askAbout(course);
        });
    if (!sent) charge->notSent();
    return sent;
}

bool Charge::ask(const std::shared_ptr<fnd::Object>& screen, const std::string& orderId, Ends ends) {
    const std::string payer = sessionPayer();
    if (!OrderGate::shared()->unknown(orderId)) return false;
    auto course = std::make_shared<Course>(Course{screen, std::move(ends), payer, orderId});
    return OrderGate::shared()->askFor(payer, orderId, [course](OrderState state, const fnd::Dictionary& reply) {
        answered(course, state, reply);
    });
}

struct Charge::Open::State {
    std::shared_ptr<OrderGate::Charge> charge;
    std::shared_ptr<Course> course;
};

Charge::Open::Open(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Let go without the back end's word, the charge (gone with its state) is its payer's unknown outcome; settled,
// it is simply gone.
Charge::Open::~Open() = default;

bool Charge::Open::ask() { return askAbout(state_->course); }

bool Charge::Open::asking() const { return askingAbout(*state_->course); }

bool Charge::askingAbout(const Course& course) { return OrderGate::shared()->askingFor(course.payer, course.orderId); }

bool Charge::unknown(const std::string& orderId) { return OrderGate::shared()->unknown(orderId); }

bool Charge::asking(const std::string& orderId) { return OrderGate::shared()->asking(orderId); }

void Charge::told() { OrderGate::shared()->goOnWaiting(); }

std::unique_ptr<Charge::Open> Charge::open(const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends) {
    auto taken = take(screen, way, std::move(ends));
    if (!taken) return nullptr;
    return std::unique_ptr<Open>(
        new Open(std::make_unique<Open::State>(Open::State{std::move(taken->first), std::move(taken->second)})));
}

}  // namespace road
