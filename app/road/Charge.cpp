#include "app/road/Charge.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/road/KeptOrders.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

namespace road {

namespace {

constexpr const char* kTag = "payment";
constexpr const char* kNetworkFailure = "网络连接失败";

// Whether the session listeners of the course are registered, for the world's life.
struct Following {
    bool following = false;
};

// The till the course was handed, and the gate it is of.
struct HandedTill {
    std::weak_ptr<OrderGate> gate;
    OrderGate::Till* till = nullptr;
};

}  // namespace

Verdict verdictOf(const Reply& reply) {
    if (reply.passed()) return Verdict::Paid;
    // Only the back end's own code for this very request refuses it.
    if (reply.outcome.layer == ReplyCheck::Layer::RespCode && !reply.outcome.code.empty()) return Verdict::Refused;
    return Verdict::None;
}

// One charge's course, shared by its request's callbacks and the question about its order.
struct Charge::Course {
    std::weak_ptr<fnd::Object> screen;
    Ends ends;
    std::string payer;
    std::string orderId;
    int32_t amount = 0;  // the order's, fen

    // The person still looks at the charge's screen: its payer is logged in, the session the back end's word came
    // in (`session`) has not ended since, and the screen stands.
    bool up(uint64_t session) const {
        if (payer != sessionPayer() || !ModelUserInfo::userDidLogin()) return false;
        if (session != ModelUserInfo::session()) return false;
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

    EndToTell end(bool paid) const { return EndToTell{payer, orderId, amount, paid}; }

    // The back end's word came once the screen was gone: the way ends what it holds of the order, showing nothing,
    // and the end is told as an earlier order's.
    void endGone(bool paid) const {
        if (ends.gone) ends.gone(paid);
        tellEnd(payer, orderId, amount, paid);
    }
};

OrderGate::Till& Charge::till() {
    const auto place = fnd::Shared<HandedTill>::instance();
    const auto gate = OrderGate::shared();
    if (place->gate.lock() != gate) {
        place->gate = gate;
        place->till = gate->handTill(OrderGate::TillKey{});
    }
    if (!place->till) throw std::logic_error("the order gate's till was handed to another than the course");
    return *place->till;
}

Charge::Telling& Charge::Telling::operator=(Telling&& other) noexcept {
    if (this != &other) {
        release();
        end_ = std::move(other.end_);
        session_ = other.session_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

Charge::Telling::~Telling() {
    // Gone with its session unread: kept for its payer's next login.
    if (session_ != ModelUserInfo::session() || !ModelUserInfo::userDidLogin()) held_ = false;
    release();
}

void Charge::Telling::release() {
    if (!std::exchange(held_, false)) return;
    till().endRead(end_.payer, end_.orderId);
}

void Charge::atTurnEnd(std::function<void(uint64_t session)> step) {
    fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0),
                                           [step = std::move(step), session = ModelUserInfo::session()] { step(session); });
}

std::string Charge::endText(const EndToTell& end) {
    return OrderGate::aboutOrder(end.paid.value_or(false) ? OrderGate::kEarlierPaid : OrderGate::kEarlierNotPaid,
                                 end.orderId, end.orderAmount);
}

// Read, it leaves the records; gone unread with its session, it stays for the payer's next login.
void Charge::showEnd(const EndToTell& end) { till().tellEnd(end, endText(end)); }

void Charge::tellEnd(const std::string& payer, const std::string& orderId, int32_t orderAmount, bool paid) {
    auto& t = till();
    if (paid) t.paidElsewhere(payer, orderId);
    // Kept with the records at once, read strictly first and never overwritten: a quit or a crash before the payer
    // has read it does not lose it.
    const EndToTell end{payer, orderId, orderAmount, paid};
    t.keepEnd(end);
    if (payer == sessionPayer() && ModelUserInfo::userDidLogin()) showEnd(end);
}

void Charge::tellOnScreen(const std::shared_ptr<Course>& course, bool paid) {
    auto& t = till();
    t.keepEnd(course->end(paid));
    t.tellEnd(course->end(paid), paid ? kPaid : kNotPaid, [course, paid] {
        if (course->ends.read) course->ends.read(paid);
    });
}

void Charge::unaskedAnswer(const Order& order, OrderState state) {
    if (state == OrderState::NotHeld) return till().tellNotHeld(order);
    if (state == OrderState::Unknown || state == OrderState::StillPayable) return till().refuseWaiting();
    tellEnd(order.mobileNo, order.orderId, order.orderAmount, state == OrderState::Paid);
}

void Charge::answered(const std::shared_ptr<Course>& course, OrderState state, const fnd::Dictionary& reply) {
    // Still payable is no end: the watch of the order asks again.
    if (state == OrderState::StillPayable) return;
    atTurnEnd([course, state, reply](uint64_t session) {
        auto& t = till();
        const bool mine = course->payer == sessionPayer();
        const bool up = course->up(session);
        if (state == OrderState::NotHeld) {
            // Nobody can learn how it stands: its payer is told to check it with customer service.
            if (up) course->clearOverlays();
            if (const auto kept = t.kept(course->payer, course->orderId); kept && mine) t.tellNotHeld(*kept);
            return;
        }
        if (state == OrderState::Unknown) {
            fnd::Log::info(kTag, "the state of an order charged without a verdict is still not known");
            if (!up) {
                // A new order of the payer that waited is refused with the reason; nobody else's is.
                if (mine) t.refuseWaiting();
                return;
            }
            course->clearOverlays();
            MsgHelp::alertTitle("提示", course->ends.stillUnknown);
            t.refuseWaiting(false);
            return;
        }
        const bool paid = state == OrderState::Paid;
        if (!up) return course->endGone(paid);
        course->clearOverlays();
        if (course->ends.answered) {
            // Kept until read, whoever tells it.
            t.keepEnd(course->end(paid));
            Telling telling(course->end(paid), session);
            course->ends.answered(state, reply, telling);
            if (!telling.held_) return;  // the way tells it, and holds what lets the waiting order go on
            telling.held_ = false;
        }
        tellOnScreen(course, paid);
    });
}

// Asks about the course's own order; answered at once as unknown when nothing can be asked now (its payer is
// not logged in: the order is asked about once the payer is).
bool Charge::askAbout(const std::shared_ptr<Course>& course) {
    const bool asked = till().enquire(course->payer, course->orderId, [course](OrderState state, const fnd::Dictionary& reply) {
        answered(course, state, reply);
    }) == Asker::Asked::Out;
    if (!asked && course->payer != sessionPayer()) {
        fnd::Log::info(kTag, "a charge of an earlier session ended without a verdict: asked once its payer is back");
    }
    return asked;
}

// The current order's charge by `way` with its course, or nothing when the gate said why not.
std::optional<std::pair<std::shared_ptr<OrderGate::Charge>, std::shared_ptr<Charge::Course>>> Charge::take(
    const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends) {
    // A charge is its payer's: without a session (the back end may have just ended it) none is taken.
    const auto payer = Payer::loggedIn();
    if (!payer) {
        fnd::Log::info(kTag, "no charge is taken without a logged-in payer");
        return std::nullopt;
    }
    auto taken = till().take(*payer, way);
    if (!taken) return std::nullopt;
    auto charge = std::make_shared<OrderGate::Charge>(std::move(*taken));
    auto course = std::make_shared<Course>(Course{screen, std::move(ends), charge->record().mobileNo, charge->orderId()});
    course->amount = charge->record().orderAmount;
    return std::pair{std::move(charge), std::move(course)};
}

// A QR's order watched while the back end can still take its payment: the charge stays out for its payer, the
// order is asked about every few seconds (never while a question about it is out), and the first definite
// answer, or unpaid once it can no longer be paid, ends it. Without an answer by then it is its payer's unknown
// outcome. A question switched off says why once in the watch's life. It lives in its next question's timer.
class Charge::Watch : public std::enable_shared_from_this<Charge::Watch> {
public:
    Watch(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course)
        : charge_(std::move(charge)), course_(std::move(course)) {}

    static void start(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course) {
        auto watch = std::make_shared<Watch>(std::move(charge), std::move(course));
        fnd::Log::info(kTag, "an order made for the buyer to pay later is watched while it can be paid");
        next(watch, fnd::fromSeconds(0));
    }

private:
    static void next(const std::shared_ptr<Watch>& watch, fnd::Duration after) {
        fnd::RunLoop::main().performAfterDelay(OrderGate::shared(), kWatchCall, {}, after, [watch] { watch->tick(); });
    }

    // Until when it can be paid: carried by the charge's record.
    fnd::TimePoint payableBy() const { return charge_->record().payableBy.value_or(fnd::TimePoint{}); }
    bool over() const { return fnd::Clock::now() > payableBy(); }

    void tick() {
        if (!charge_) return;
        auto& t = till();
        if (!t.asking(course_->payer, course_->orderId)) {
            const std::weak_ptr<Watch> self = weak_from_this();
            const Asker::Asked asked = t.enquire(
                course_->payer, course_->orderId,
                [self, course = course_](OrderState state, const fnd::Dictionary& reply) {
                    if (const auto watch = self.lock(); watch && watch->charge_) return watch->heard(state, reply);
                    answered(course, state, reply);
                },
                !switchTold_, charge_->record().payableBy);
            if (asked == Asker::Asked::SwitchedOff) switchTold_ = true;
            // Its payer away once it can no longer be paid: asked at the payer's next login.
            if (asked != Asker::Asked::Out && over()) return end();
        }
        if (charge_) next(shared_from_this(), over() ? fnd::fromSeconds(kWatchSeconds) : untilNext());
    }

    // The next question: a watch period on, or just after the order can no longer be paid.
    fnd::Duration untilNext() const {
        const fnd::Duration period = fnd::fromSeconds(kWatchSeconds);
        const fnd::Duration left = payableBy() - fnd::Clock::now() + fnd::kDeadlineLatency;
        return left > fnd::Duration::zero() && left < period ? left : period;
    }

    void heard(OrderState state, const fnd::Dictionary& reply) {
        if (state == OrderState::StillPayable) return;
        const bool noWord = state == OrderState::Unknown || state == OrderState::NotHeld;
        if (noWord && !over()) return;  // asked again on the next tick
        // Settled by the answer (or, without one once it can no longer be paid, its payer's unknown outcome).
        end();
        answered(course_, state, reply);
    }

    void end() {
        if (!charge_) return;
        // Waited out by the phone's own clock: nothing of it is to be waited for again.
        if (over()) till().watchedOut(*charge_);
        charge_->unanswered();
        charge_.reset();
    }

    std::shared_ptr<OrderGate::Charge> charge_;
    std::shared_ptr<Course> course_;
    bool switchTold_ = false;  // the question's switch is off, and its reason was told
};

// A charge out while what its reply made is shown; once let go, its order is watched.
class Charge::Shown {
public:
    Shown(std::shared_ptr<OrderGate::Charge> charge, std::shared_ptr<Course> course)
        : charge_(std::move(charge)), course_(std::move(course)) {}
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ~Shown() { Watch::start(std::move(charge_), std::move(course_)); }

private:
    std::shared_ptr<OrderGate::Charge> charge_;
    std::shared_ptr<Course> course_;
};

void Charge::watchKept(OrderGate::Charge charge) {
    auto held = std::make_shared<OrderGate::Charge>(std::move(charge));
    auto course = std::make_shared<Course>(Course{{}, Ends{}, held->record().mobileNo, held->orderId()});
    course->amount = held->record().orderAmount;
    Watch::start(std::move(held), std::move(course));
}

void Charge::end(OrderGate::Charge& charge, Meaning meaning) {
    switch (meaning) {
        case Meaning::Paid:
        case Meaning::Refused: return charge.settle(meaning == Meaning::Paid);
        case Meaning::Unknown:
            fnd::Log::info(kTag, "a charge's reply carries no verdict: its outcome is not known");
            return charge.unanswered();
        case Meaning::Made: return;  // out while what it made can be paid
    }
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
                  Meaning meaning, const Reply& reply, uint64_t session) {
    const bool up = course->up(session);
    switch (meaning) {
        case Meaning::Made:
            if (up) return course->ends.shown(reply, std::make_shared<Shown>(charge, course));
            return Watch::start(charge, course);
        case Meaning::Paid:
        case Meaning::Refused: {
            const bool paid = meaning == Meaning::Paid;
            if (!up) return course->endGone(paid);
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
    const int64_t validityAtRequest = qr::validitySeconds();
    const bool sent = sendTelling(
        screen, gate, std::move(request.charge()),
        [charge, course, validityAtRequest](const Reply& reply) {
            // What the reply means for the money, now: a verdict settles the charge; a QR made keeps it out.
            const Meaning meaning = meaningOf(reply, course->ends);
            if (meaning == Meaning::Made) {
                // The back end takes payment of it from the moment it was made (at the latest now), for as long as
                // the setting said while the request was out: the longer of the two readings.
                till().madeToPayLater(*charge, std::max(validityAtRequest, qr::validitySeconds()));
            } else {
                end(*charge, meaning);
            }
            // The reply's check is its request's, gone once this returns: the telling keeps a copy.
            auto check = std::make_shared<ReplyCheck>(reply.check);
            atTurnEnd([charge, course, meaning, check, outcome = reply.outcome, dictionary = reply.dictionary](
                          uint64_t session) { tell(charge, course, meaning, Reply{outcome, dictionary, *check}, session); });
        },
        [charge, course](bool reached) {
            if (!reached) {
                // The back end never had it: no charge, nothing kept.
                charge->notSent();
                atTurnEnd([course](uint64_t session) {
                    if (!course->up(session)) return;
                    if (course->ends.notSent) course->ends.notSent();
                    course->clearOverlays();
                    MsgHelp::alertTitle("提示", kNetworkFailure);
                });
                return;
            }
            charge->unanswered();
            atTurnEnd([course](uint64_t session) {
                if (course->ends.unknown && course->up(session)) course->ends.unknown();
                askAbout(course);
            });
        });
    if (!sent) charge->notSent();
    return sent;
}

bool Charge::askAgain(const std::shared_ptr<fnd::Object>& screen, const std::string& orderId, Ends ends) {
    auto& t = till();
    const std::string payer = sessionPayer();
    if (!t.unknown(orderId)) return false;
    auto course = std::make_shared<Course>(Course{screen, std::move(ends), payer, orderId});
    if (const auto kept = t.kept(payer, orderId)) course->amount = kept->orderAmount;
    return t.enquire(payer, orderId, [course](OrderState state, const fnd::Dictionary& reply) {
        answered(course, state, reply);
    }) == Asker::Asked::Out;
}

struct Charge::Open::State {
    std::shared_ptr<OrderGate::Charge> charge;
    std::shared_ptr<Course> course;
};

Charge::Open::Open(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Let go without the back end's word, the charge (gone with its state) is its payer's unknown outcome; settled,
// it is simply gone.
Charge::Open::~Open() = default;

bool Charge::Open::askBackEnd() { return askAbout(state_->course); }

bool Charge::Open::asking() const { return askingAbout(*state_->course); }

bool Charge::askingAbout(const Course& course) { return till().asking(course.payer, course.orderId); }

bool Charge::unknown(const std::string& orderId) { return till().unknown(orderId); }

bool Charge::asking(const std::string& orderId) { return till().asking(sessionPayer(), orderId); }

std::unique_ptr<Charge::Open> Charge::open(const std::shared_ptr<fnd::Object>& screen, OrderGate::Way way, Ends ends) {
    auto taken = take(screen, way, std::move(ends));
    if (!taken) return nullptr;
    return std::unique_ptr<Open>(
        new Open(std::make_unique<Open::State>(Open::State{std::move(taken->first), std::move(taken->second)})));
}

void Charge::watchStillPayable() {
    auto& t = till();
    const std::string payer = sessionPayer();
    if (payer.empty()) return;
    for (const Order& order : t.unknownOutcomes()) {
        // Nothing was made to pay it later, or it is asked about already.
        if (!order.madeToPayLater() || t.asking(payer, order.orderId)) continue;
        auto charge = t.outAgain(order);
        // How long the back end can still take it, by its record, carried by the charge's record from now on.
        if (t.watchUntil(charge)) watchKept(std::move(charge));
    }
}

void Charge::sessionStarted() {
    // What is still to be told to this payer is told now, and leaves the records once it is read. An end whose word
    // does not read is not told: its order is asked about instead.
    auto& t = till();
    const std::string payer = sessionPayer();
    const auto ends = t.ends();
    t.tellUnreadable();
    if (!payer.empty()) {
        for (const EndToTell& end : ends) {
            if (end.payer != payer) continue;
            if (end.paid) {
                showEnd(end);
                continue;
            }
            t.keepUnknown(Order{end.orderId, end.orderAmount, "", "", "", payer, ""});
            t.dropEnd(payer, end.orderId);
        }
    }
    watchStillPayable();
    t.askUnknown();
}

void Charge::followSessions() {
    till().tellUnasked(unaskedAnswer);
    auto following = fnd::Shared<Following>::instance();
    if (std::exchange(following->following, true)) return;
    SessionListeners::addStart([] { sessionStarted(); });
    SessionListeners::add([] { till().sessionEnded(); });
}

}  // namespace road
