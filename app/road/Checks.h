#pragma once
// Where a refusal goes and the ordered checks of a form. A screen checks its fields in a fixed order before
// it sends or pays: the first check that fails shows its message and nothing after it runs.
//
//   if (!road::passChecks({{[&] { return phone.empty(); }, "请输入手机号码"},
//                          {[&] { return amount <= 0; }, "请输入金额"}}))
//       return;
#include <functional>
#include <initializer_list>
#include <string>

namespace road {

// Shows one message; unless a screen names another sink, the screens' short message over the window.
using MessageSink = std::function<void(const std::string& message)>;

// The 2-second message over the application window (GlobalInfo::showErrorMsg).
MessageSink shortMessage();
// A one-button alert with the title and the button ("提示", "确定"), shown without delegate.
MessageSink alert(std::string title, std::string button);
// Shows nothing.
MessageSink silent();

struct Check {
    std::function<bool()> fails;  // asked only when every check before it passed
    std::string message;
    MessageSink sink = {};  // empty: the sink passChecks was given
};

// Runs the checks in order; the first that fails sends its message to its sink and the answer is false.
bool passChecks(std::initializer_list<Check> checks, const MessageSink& sink = shortMessage());

}  // namespace road
