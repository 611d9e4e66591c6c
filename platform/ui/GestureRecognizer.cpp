/*
 * Creates recognisers, collects their target-action pairs and sends them in the order they were
 * added.
 */
#include "platform/ui/GestureRecognizer.h"

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<GestureRecognizer> GestureRecognizer::tap(const std::shared_ptr<fnd::Object>& target, std::string action) {
    auto g = fnd::make<GestureRecognizer>(Kind::Tap);
    g->addTarget(target, std::move(action));
    return g;
}

std::shared_ptr<GestureRecognizer> GestureRecognizer::swipe(const std::shared_ptr<fnd::Object>& target,
                                                            std::string action, unsigned direction) {
    auto g = fnd::make<GestureRecognizer>(Kind::Swipe);
    g->setDirection(direction);
    g->addTarget(target, std::move(action));
    return g;
}

void GestureRecognizer::addTarget(const std::shared_ptr<fnd::Object>& target, std::string action) {
    // The flag records that the target was null when it was added.
    actions_.push_back({target, target == nullptr, std::move(action)});
}

Point GestureRecognizer::locationInView(const View& view) const { return view.convertFromWindow(location_); }

void GestureRecognizer::fire() {
    if (!enabled_) return;
    // Looping over a copy lets an action add further targets without invalidating the iteration;
    // those are first sent by the next fire.
    auto actions = actions_;
    // Also keeps the recogniser alive if an action drops its last other owner.
    auto self = sharedSelf();
    for (auto& a : actions) sendAction(a, self, view_);
}

}  // namespace ui
