#include "platform/ui/Animation.h"

#include <cmath>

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
}  // namespace

void Animation::animate(double duration, std::function<void()> animations, Completion completion) {
    animate(duration, 0, AnimationOptionNone, std::move(animations), std::move(completion));
}

void Animation::animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        Completion completion) {
    requireMainThread("Animation::animate");
    if (animations) animations();
    if (options & AnimationOptionRepeat) return;  // runs until its views go; no completion
    auto counter = fnd::Shared<AnimationCounter>::instance();
    ++counter->running;
    double total = std::max(0.0, delay) + std::max(0.0, duration);
    auto done = [counter, completion = std::move(completion)] {
        --counter->running;
        if (completion) completion(true);
    };
    if (total <= 0) {
        fnd::RunLoop::main().perform(std::move(done));
    } else {
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(total), std::move(done));
    }
}

int Animation::runningCount() { return fnd::Shared<AnimationCounter>::instance()->running; }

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
    if (std::isinf(total) || std::isnan(total)) return;  // forever: until removed
    auto self = sharedSelf<LayerAnimation>();
    fnd::RunLoop::main().performAfterDelay(self, "LayerAnimation.end", {}, fnd::fromSeconds(total), [self] {
        if (!self->running_) return;
        if (self->removedOnCompletion && self->layer_) {
            auto& map = self->layer_->animations_;
            auto it = map.find(self->key_);
            if (it != map.end() && it->second == self) map.erase(it);
        }
        self->stop(true);
    });
}

void LayerAnimation::stop(bool finished) {
    if (!running_) return;
    running_ = false;
    if (!finished) fnd::RunLoop::main().cancelPerform(this, "LayerAnimation.end");
    if (auto d = delegate.lock()) d->animationDidStop(*this, finished);
}

}  // namespace ui
