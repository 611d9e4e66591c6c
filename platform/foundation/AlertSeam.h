#pragma once
// The one way for code below the user interface (reader libraries, services) to show an alert. The UI kit
// installs the presenter when the application object is created; the call may come from any thread and
// is shown on the main thread. Without a presenter the alert is only logged.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fnd {

struct AlertRequest {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // in order; the first is the cancel button
    // The index of the pressed button (main thread); may be empty.
    std::function<void(int buttonIndex)> onButton;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Called on the main thread.
    virtual void presentAlert(AlertRequest request) = 0;
};

// Per world (fresh in each test). The presenter is held weakly.
void setAlertPresenter(std::weak_ptr<AlertPresenter> presenter);
// From any thread: hands the request to the presenter on the main thread.
void showAlert(AlertRequest request);

}  // namespace fnd
