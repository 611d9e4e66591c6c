/*
 * Runs block animations and layer animations on the main run loop. An ordinary block is applied at
 * once, and only its completion waits for the delay and duration. A repeating block runs while
 * noteChange() collects the views it touches, and each of those gets an endless layer animation. A
 * layer animation posts its own timed end in start(), and stop() tells its delegate.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"

namespace ui {

namespace {
struct AnimationCounter {
    int running = 0;
};

// The views changed while a repeating block runs (main thread only).
thread_local std::vector<View*>* repeatingChanges = nullptr;

// The repeating animations of one block: when the last is removed, the completion runs, not finished.
struct RepeatGroup : AnimationDelegate {
    // Starts at the number of changed views. With three views, the first two stops only count down
    // and the third posts the completion.
    int remaining = 0;
    Animation::Completion completion;
    void animationDidStop(LayerAnimation&, bool) override {
        if (--remaining != 0 || !completion) return;
        // Handed to the run loop instead of being called in the middle of the removal that caused
        // it.
        fnd::RunLoop::main().perform([completion = std::move(completion)] { completion(false); });
    }
};

class RepeatingBlockAnimation : public LayerAnimation {
public:
    const char* kind() const override { return kRepeatingBlockKind; }
    std::shared_ptr<RepeatGroup> group;  // the delegate is weak; the group lives with its animations
};
}  // namespace

const char* const kRepeatingBlockKind = "repeatingBlock";

// Does nothing unless a repeating block is running. A view changed several times is listed once,
// so it gets one animation and counts once in the group.
void Animation::noteChange(View& view) {
    if (!repeatingChanges) return;
    auto& views = *repeatingChanges;
    if (std::find(views.begin(), views.end(), &view) == views.end()) views.push_back(&view);
}

void Animation::animate(double duration, std::function<void()> animations, Completion completion) {
    animate(duration, 0, AnimationOptionNone, std::move(animations), std::move(completion));
}

void Animation::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        Completion completion) {
    requireMainThread("Animation::animate");
    if (options & AnimationOptionRepeat) {
        std::vector<View*> changed;
        repeatingChanges = &changed;
        if (animations) animations();
        // The pointer refers to a local vector, so it is cleared as soon as the block returns.
        repeatingChanges = nullptr;
        if (!changed.empty()) {
            auto group = std::make_shared<RepeatGroup>();
            group->remaining = int(changed.size());
            group->completion = std::move(completion);
            for (View* view : changed) {
                auto animation = fnd::make<RepeatingBlockAnimation>();
                animation->group = group;
                animation->delegate = group;
                animation->duration = std::max(0.0, duration);
                animation->beginTimeOffset = std::max(0.0, delay);
                // An infinite count makes activeTime() infinite too, so start() schedules no end
                // and the animation lasts until it is removed.
                animation->repeatCount = HUGE_VAL;
                view->layer().addAnimation(animation, kRepeatingBlockKind);
            }
            return;
        }
        // Nothing to animate: it ends as an ordinary block does.
        animations = nullptr;
    } else if (animations) {
        animations();
    }
    auto counter = fnd::Shared<AnimationCounter>::instance();
    ++counter->running;
    // Negative values count as zero: a delay of -1 with a duration of 0.3 gives 0.3.
    double total = std::max(0.0, delay) + std::max(0.0, duration);
    auto done = [counter, completion = std::move(completion)] {
        --counter->running;
        if (completion) completion(true);
    };
    // Even with no time to wait, the completion goes through the run loop and is not called
    // directly from here.
    if (total <= 0) {
        fnd::RunLoop::main().perform(std::move(done));
    } else {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(total), std::move(done));
    }
}

// Counts blocks whose completion is still pending. Repeating blocks that changed a view are not
// among them.
int Animation::runningCount() { return fnd::Shared<AnimationCounter>::instance()->running; }

// A repeat count below 1 still means one pass. An offset of 1, a duration of 2, three repeats and
// autoreverse give 1 + 2 * 3 * 2 = 13 seconds.
double LayerAnimation::activeTime() const {
    double times = std::max(1.0, repeatCount);
    return beginTimeOffset + duration * times * (autoreverses ? 2 : 1);
}

void LayerAnimation::start(Layer* layer, std::string key) {
    layer_ = layer;
    key_ = std::move(key);
    running_ = true;
    if (auto d = delegate.lock()) d->animationDidStart(*this);
    double total = activeTime();
    // Zero duration times an infinite count is NaN, which is treated as endless as well.
    if (std::isinf(total) || std::isnan(total)) return;  // forever: until removed
    auto self = sharedSelf<LayerAnimation>();
    fnd::RunLoop::main().performAfterDelay(self, "LayerAnimation.end", {}, fnd::fromSeconds(total), [self] {
        if (!self->running_) return;
        if (self->removedOnCompletion && self->layer_) {
            auto& map = self->layer_->animations_;
            auto it = map.find(self->key_);
            // Another animation may have taken the key by now, so the entry goes only if it is
            // still this one. It is erased before stop(), so the delegate finds it already gone
            // from the layer.
            if (it != map.end() && it->second == self) map.erase(it);
        }
        self->stop(true);
    });
}

void LayerAnimation::stop(bool finished) {
    if (!running_) return;
    // Cleared before the delegate is told, so a stop() made from inside that call does nothing.
    running_ = false;
    // A natural end arrives from the delayed call itself; only an early stop still has one to
    // cancel.
    if (!finished) fnd::RunLoop::main().cancelPerform(this, "LayerAnimation.end");
    if (auto d = delegate.lock()) d->animationDidStop(*this, finished);
}

}  // namespace ui
