/*
 * Carries an alert request to the main thread and hands it to the installed presenter, which is
 * looked up at delivery, so one that has gone by then leads to the log line instead.
 */
#include "platform/foundation/AlertSeam.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"

namespace fnd {

namespace {
struct PresenterSlot {
    std::mutex m;
    std::weak_ptr<AlertPresenter> presenter;
};
}  // namespace

void setAlertPresenter(std::weak_ptr<AlertPresenter> presenter) {
    auto slot = Shared<PresenterSlot>::instance();
    std::lock_guard g(slot->m);
    slot->presenter = std::move(presenter);
}

void showAlert(AlertRequest request) {
    auto slot = Shared<PresenterSlot>::instance();
    auto deliver = [slot, request = std::move(request)]() mutable {
        std::shared_ptr<AlertPresenter> presenter;
        {
            // Held only while the weak pointer is locked; presentAlert runs without the mutex, so
            // a presenter may call setAlertPresenter without deadlock.
            std::lock_guard g(slot->m);
            presenter = slot->presenter.lock();
        }
        if (!presenter) {
            Log::info("alert", request.title + ": " + request.message);
            return;
        }
        presenter->presentAlert(std::move(request));
    };
    if (isMainThread()) {
        deliver();
    } else {
        performOnMainThread(std::move(deliver));
    }
}

}  // namespace fnd
