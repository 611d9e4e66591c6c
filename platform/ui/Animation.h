#pragma once
// Animations on the clock. Nothing moves on screen: a block animation applies its changes to the views at
// once (what code reads afterwards is the end state, as on the device) and its completion runs when the
// delay and duration have passed in (virtual) time. Layer animations (basic, key-frame, transition) stay
// on their layer for duration × repeat count and then end, telling their delegate. A repeating block
// animation stays on the layers of the views whose geometry or alpha its block changed until it is removed
// from them (a view leaves its window, or its layer's animations are removed); its completion then runs
// on the next loop turn with finished NO.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {

class Layer;
class View;

// The kind and layer key of a repeating block animation.
extern const char* const kRepeatingBlockKind;

enum AnimationOption : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionRepeat = 1 << 3,
    AnimationOptionAutoreverse = 1 << 4,
    AnimationOptionCurveEaseInOut = 0,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
    AnimationOptionTransitionFlipFromLeft = 1 << 20,
    AnimationOptionTransitionCrossDissolve = 5 << 20,
};

class Animation {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, std::function<void()> animations, Completion completion = {});
    static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
                        Completion completion);
    // Block animations whose completion has not run yet (repeating ones are not counted).
    static int runningCount();

    // Kit internal: the view's geometry or alpha is being changed (by a repeating block, it is animated).
    static void noteChange(View& view);
};

class LayerAnimation;

// Told when a layer animation starts and stops (finished: it ran its time; not finished: removed early).
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(LayerAnimation&) {}
    virtual void animationDidStop(LayerAnimation&, bool /*finished*/) {}
};

class LayerAnimation : public fnd::Object {
public:
    virtual const char* kind() const = 0;

    std::string keyPath;
    double duration = 0.25;
    double beginTimeOffset = 0;   // seconds after being added
    double repeatCount = 0;       // 0 means once; HUGE_VAL forever
    bool autoreverses = false;
    bool removedOnCompletion = true;
    std::weak_ptr<AnimationDelegate> delegate;

    bool isRunning() const { return running_; }
    // Total time on the layer: begin offset + duration × max(1, repeats) (× 2 when it autoreverses).
    double activeTime() const;

private:
    friend class Layer;
    friend class View;
    void start(Layer* layer, std::string key);
    void stop(bool finished);
    void detach() { layer_ = nullptr; }
    Layer* layer_ = nullptr;
    std::string key_;
    bool running_ = false;
};

class BasicAnimation : public LayerAnimation {
public:
    const char* kind() const override { return "basic"; }
    fnd::Value fromValue, toValue, byValue;
};

class KeyframeAnimation : public LayerAnimation {
public:
    const char* kind() const override { return "keyframe"; }
    std::vector<fnd::Value> values;
    std::vector<double> keyTimes;
};

class TransitionAnimation : public LayerAnimation {
public:
    const char* kind() const override { return "transition"; }
    std::string type = "fade";  // "fade", "push", "moveIn", "reveal"
    std::string subtype;        // "fromLeft", "fromRight", "fromTop", "fromBottom"
};

}  // namespace ui
