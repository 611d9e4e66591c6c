/*
 * Turns each callback of a swipe session into a line made of a leading word and its arguments,
 * kept in the order of arrival. Tests drive the session, then take the lines and compare them with
 * an expected list, so a callback too many or in the wrong order fails as well. Changing a line's
 * format means changing the expected texts in the tests.
 */
#pragma once
// A swipe-session listener that writes every callback as one line, so a test compares what the
// application was told, in order, with one list.
#include <optional>
#include <string>
#include <vector>

#include "reader/poseey/SwiperCtrl.h"

namespace poseey::testing {

struct EventLog : SwiperListener {
    std::vector<std::string> events;

    // A missing text prints as "-" and an empty one as nothing, so the two can be told apart.
    static std::string text(const std::optional<std::string>& s) { return s ? *s : "-"; }
    void onPlugged() override { events.push_back("plugged"); }
    void onUnplugged() override { events.push_back("unplugged"); }
    void onDetectedComplete(int status, const std::string& tsn, const std::string& battery) override {
        events.push_back("detected " + std::to_string(status) + " " + tsn + " " + battery);
    }
    void onGetTrackInfoComplete(int status, const std::optional<std::string>& pan,
                                const std::optional<std::string>& encryptTrack) override {
        events.push_back("track " + std::to_string(status) + " " + text(pan) + " " + text(encryptTrack));
    }
    void onGetPanComplete(int status, const std::optional<std::string>& pan) override {
        events.push_back("pan " + std::to_string(status) + " " + text(pan));
    }
    void onStatusChange(int state) override { events.push_back("state " + std::to_string(state)); }
    void onEncryptPinComplete(int status, const std::optional<std::string>& random,
                              const std::optional<std::string>& encryptPin) override {
        events.push_back("pin " + std::to_string(status) + " " + text(random) + " " + text(encryptPin));
    }
    void onInitialComplete(int result) override { events.push_back("initial " + std::to_string(result)); }
    void onTimeout() override { events.push_back("timeout"); }

    // Empties the log as it returns it, so each comparison covers what happened since the last
    // one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

}  // namespace poseey::testing
