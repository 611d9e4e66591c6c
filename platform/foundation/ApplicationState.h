#pragma once
// The application's run state and the notifications of its transitions, posted synchronously on the
// thread that changes the state (the main thread in the application; tests set it directly).
//
//   if (fnd::applicationState() == fnd::ApplicationState::Background) ...
//   fnd::setApplicationState(fnd::ApplicationState::Background);
//       // posts kApplicationWillResignActiveNotification, then kApplicationDidEnterBackgroundNotification
//
// A "will" notification is posted before the state changes, a "did" notification after it. The state is
// Active when a world begins.
namespace fnd {

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification =
    "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";

ApplicationState applicationState();
// Moves to `state` the way the platform does, through Inactive between Active and Background, posting each
// step's notification. Setting the current state posts nothing.
void setApplicationState(ApplicationState state);

}  // namespace fnd
