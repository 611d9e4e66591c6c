#include "app/road/Charge.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/MsgHelp.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Settings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "protocol/ModelUserInfo.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kNetworkFailure = "网络连接失败";

}  // namespace

// One charge's course, shared by its request's callbacks and the question about its order.
struct Charge::Course {
    std::weak_ptr<fnd::Object> screen;
    Ends ends;
    std::string payer;
    std::string orderId;
    fnd::TimePoint payableUntil{};  // what its reply made for the buyer to pay later can be paid until then

    std::optional<uint64_t> heardIn{};  // while an end is told: the session current when the back end's word came
    int32_t amount = 0;                  // the order's, fen

    // The person still looks at the charge's screen: its payer is logged in and the screen stands (and, while an
    // end is told, the session the word came in has not ended since).
    bool up() const {
        if (payer != sessionPayer() || !ModelUserInfo::userDidLogin()) return false;
        if (heardIn && *heardIn != ModelUserInfo::session()) return false;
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

Charge::Telling& Charge::Telling::operator=(Telling&& other) noexcept {
    if (this != &other) {
        release();
        payer_ = std::move(other.payer_);
        orderId_ = std::move(other.orderId_);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void Charge::Telling::release() {
    if (!std::exchange(held_, false)) return;
    OrderGate::shared()->goOnWaiting();
}

int64_t Charge::qrValiditySeconds() {
    return std::max<int64_t>(0, fnd::Settings::current().integer(kQrValiditySetting).value_or(kQrValidityDefaultSeconds));
}

double Charge::longestPayableSeconds() { return static_cast<double>(qrValiditySeconds()) + kPayableMarginSeconds; }

void Charge::atTurnEnd(const std::shared_ptr<Course>& course, std::function<void()> step) {
    fnd::RunLoop::main().performAfterDelay(
        fnd::fromSeconds(0), [course, step = std::move(step), session = ModelUserInfo::session()] {
            course->heardIn = session;
            step();
            course->heardIn.reset();
        });
}

void Charge::answered(const std::shared_ptr<Course>& course, OrderState state, const fnd::Dictionary& reply) {
    // Still payable is no end: the watch of the order asks again.
    if (state == OrderState::StillPayable) return;
    atTurnEnd(course, [course, state, reply] {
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
            return gate->tellEarlier(course->payer, course->orderId, course->amount, paid);
        }
        course->clearOverlays();
        if (course->ends.answered) {
            Telling telling(course->payer, course->orderId);
            course->ends.answered(state, reply, telling);
            if (!telling.held_) return;  // the way tells it, and holds what lets the waiting order go on
            telling.held_ = false;
        }
        OrderGate::tellThenGoOn("提示", paid ? kPaid : kNotPaid, [course, paid] {
            if (course->ends.read) course->ends.read(paid);
        });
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
    course->amount = charge->record().orderAmount;
    return std::pair{std::move(charge), std::move(course)};
}

// A QR's order watched while the back end can still take its payment: the charge stays out for its payer, the
// order is asked about every few seconds (never while a question about it is out), and the first definite
// answer, or unpaid once it can no longer be paid, ends it. Without an answer by then it is its payer's unknown
// outcome. It lives in its next question's timer.
class Charge::Watch : public std::enable_shared_from_this<Charge::Watch> {
public:
    Watch(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course, fnd::TimePoint payableUntil)
        : charge_(std::move(charge)), course_(std::move(course)), payableUntil_(payableUntil) {}

    static void start(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course,
                      fnd::TimePoint payableUntil) {
        auto watch = std::make_shared<Watch>(std::move(charge), std::move(course), payableUntil);
        fnd::Log::info(kTag, "an order made for the buyer to pay later is watched while it can be paid");
        next(watch, fnd::fromSeconds(0));
    }

private:
    static void next(const std::shared_ptr<Watch>& watch, fnd::Duration after) {
        fnd::RunLoop::main().performAfterDelay(OrderGate::shared(), kWatchCall, {}, after, [watch] { watch->tick(); });
    }

    bool over() const { return fnd::Clock::now() > payableUntil_; }

    void tick() {
        if (!charge_) return;
        const auto gate = OrderGate::shared();
        if (!gate->askingFor(course_->payer, course_->orderId)) {
            const std::weak_ptr<Watch> self = weak_from_this();
            const bool asked = gate->askFor(course_->payer, course_->orderId,
                                            [self, course = course_](OrderState state, const fnd::Dictionary& reply) {
                                                if (const auto watch = self.lock(); watch && watch->charge_) {
                                                    return watch->heard(state, reply);
                                                }
                                                answered(course, state, reply);
                                            });
            // Its payer away once it can no longer be paid: asked at the payer's next login.
            if (!asked && over()) return end();
        }
        if (charge_) next(shared_from_this(), over() ? fnd::fromSeconds(kWatchSeconds) : untilNext());
    }

    // The next question: a watch period on, or just after the order can no longer be paid.
    fnd::Duration untilNext() const {
        const fnd::Duration period = fnd::fromSeconds(kWatchSeconds);
        const fnd::Duration left = payableUntil_ - fnd::Clock::now() + fnd::kDeadlineLatency;
        return left > fnd::Duration::zero() && left < period ? left : period;
    }

    void heard(OrderState state, const fnd::Dictionary& reply) {
        if (state == OrderState::StillPayable) return;
        if (state == OrderState::Unknown && !over()) return;  // asked again on the next tick
        // Settled by the answer (or, without one once it can no longer be paid, its payer's unknown outcome).
        end();
        answered(course_, state, reply);
    }

    void end() {
        if (!charge_) return;
        charge_->unanswered();
        charge_.reset();
    }

    std::shared_ptr<OrderGate::Charge> charge_;
    std::shared_ptr<Course> course_;
    fnd::TimePoint payableUntil_;
};

// A charge out while what its reply made is shown; once let go, its order is watched.
class Charge::Shown {
public:
    Shown(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course, fnd::TimePoint payableUntil)
        : charge_(std::move(charge)), course_(std::move(course)), payableUntil_(payableUntil) {}
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ~Shown() { Watch::start(std::move(charge_), std::move(course_), payableUntil_); }

private:
    std::shared_ptr<OrderGate::Charge> charge_;
    std::shared_ptr<Course> course_;
    fnd::TimePoint payableUntil_;
};

void Charge::watchKept(OrderGate::Charge charge, fnd::TimePoint payableUntil) {
    auto held = std::make_shared<OrderGate::Charge>(std::move(charge));
    auto course = std::make_shared<Course>(
        Course{{}, Ends{}, held->record().mobileNo, held->orderId(), payableUntil});
    course->amount = held->record().orderAmount;
    Watch::start(std::move(held), std::move(course), payableUntil);
}

Charge::Meaning Charge::meaningOf(const Reply& reply, const Ends& ends) {
    switch (verdictOf(reply)) {
        // What the way's reply makes for the buyer to pay later is never a payment.
        case Verdict::Paid: return ends.shown ? Meaning::Made : Meaning::Paid;
        case Verdict::Refused: return Meaning::Refused;
        case Verdict::None: return Meaning::Unknown;
    }
    return Meaning::Unknown;
}

void Charge::tell(const std::shared_ptr<OrderGate::Charge>& charge, const std::shared_ptr<Course>& course,
                  Meaning meaning, const Reply& reply) {
    const bool up = course->up();
    switch (meaning) {
        case Meaning::Made:
            if (up) return course->ends.shown(reply, std::make_shared<Shown>(charge, course, course->payableUntil));
            return Watch::start(charge, course, course->payableUntil);
        case Meaning::Paid:
        case Meaning::Refused: {
            const bool paid = meaning == Meaning::Paid;
            if (!up) {
                if (course->ends.gone) course->ends.gone(paid);
                return OrderGate::shared()->tellEarlier(course->payer, course->orderId, course->amount, paid);
            }
            if (paid) {
                if (course->ends.paid) course->ends.paid(reply);
                return;
            }
            if (course->ends.refused) return course->ends.refused(reply);
            return reply.show();
        }
        case Meaning::Unknown:
            if (course->ends.unknown && up) course->ends.unknown();
            askAbout(course);
            return;
    }
}

bool Charge::go(Screen& screen, OrderGate::Way way, Request request, Ends ends) {
    return go(screen.requestSender(), screen.requestGate(), way, std::move(request), std::move(ends));
}

bool Charge::go(const std::shared_ptr<fnd::Object>& screen, RequestGate& gate, OrderGate::Way way, Request request,
                Ends ends) {
    auto taken = take(screen, way, std::move(ends));
    if (!taken) return false;
    auto charge = std::move(taken->first);
    auto course = std::move(taken->second);
    // The back end may make the QR from the moment the request reaches it, by the validity in force then.
    const int64_t validityAtRequest = qrValiditySeconds();
    const bool sent = sendTelling(
        screen, gate, std::move(request.charge()),
        [charge, course, validityAtRequest](const Reply& reply) {
            // What the reply means for the money, now: a verdict settles the charge; a QR made keeps it out.
            const Meaning meaning = meaningOf(reply, course->ends);
            if (meaning == Meaning::Made) {
                // The back end takes payment of it from the moment it was made (at the latest now), for as long as
                // the setting said while the request was out: the longer of the two readings.
                const int64_t validity = std::max(validityAtRequest, qrValiditySeconds());
                course->payableUntil =
                    fnd::Clock::now() + fnd::fromSeconds(static_cast<double>(validity) + kPayableMarginSeconds);
                OrderGate::shared()->payableUntil(course->payer, course->orderId, course->payableUntil);
            } else {
                charge->end(reply);
            }
            // The reply's check is its request's, gone once this returns: the telling keeps a copy.
            auto check = std::make_shared<ReplyCheck>(reply.check);
            atTurnEnd(course, [charge, course, meaning, check, outcome = reply.outcome, dictionary = reply.dictionary] {
                tell(charge, course, meaning, Reply{outcome, dictionary, *check});
            });
        },
        [charge, course](bool reached) {
            if (!reached) {
                // The back end never had it: no charge, nothing kept.
                charge->notSent();
                atTurnEnd(course, [course] {
                    if (!course->up()) return;
                    if (course->ends.notSent) course->ends.notSent();
                    course->clearOverlays();
                    MsgHelp::alertTitle("提示", kNetworkFailure);
                });
                return;
            }
            charge->unanswered();
            atTurnEnd(course, [course] {
                if (course->ends.unknown && course->up()) course->ends.unknown();
                askAbout(course);
            });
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

std::unique_ptr<Charge::Open> Charge::open(const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends) {
    auto taken = take(screen, way, std::move(ends));
    if (!taken) return nullptr;
    return std::unique_ptr<Open>(
        new Open(std::make_unique<Open::State>(Open::State{std::move(taken->first), std::move(taken->second)})));
}

}  // namespace road
