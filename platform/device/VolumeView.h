#pragma once
// The system's volume view, used off screen: while it is in the application's first window, changes of the
// system volume show no indicator; its slider ("MPVolumeSlider") sets the system volume when the slider's
// touch-up-inside event is sent. Not a UI-kit view: it may be added, removed and moved from any thread.
#include <atomic>
#include <memory>
#include <string>

namespace dev {

class SystemVolume;

inline constexpr char kVolumeSliderClassName[] = "MPVolumeSlider";

class VolumeView {
public:
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
    };

    class Slider {
    public:
        const char* className() const { return kVolumeSliderClassName; }
        void setValue(float value, bool animated);
        float value() const { return value_.load(); }
        // The control event that hands the value to the system volume.
        void sendTouchUpInside();

    private:
        friend class VolumeView;
        std::shared_ptr<SystemVolume> volume_;
        std::atomic<float> value_{0};
    };

    VolumeView(Frame frame, double alpha, bool userInteractionEnabled);
    ~VolumeView();
    VolumeView(const VolumeView&) = delete;
    VolumeView& operator=(const VolumeView&) = delete;

    // Adding a view that is already in the window, or removing one that is not, does nothing.
    void addToFirstWindow();
    void removeFromSuperview();
    bool isInFirstWindow() const { return inWindow_.load(); }

    // The subview with that class name, or nullptr.
    Slider* subviewNamed(const std::string& className);

    Frame frame() const { return frame_; }
    double alpha() const { return alpha_; }
    bool userInteractionEnabled() const { return userInteractionEnabled_; }

private:
    const Frame frame_;
    const double alpha_;
    const bool userInteractionEnabled_;
    const std::shared_ptr<SystemVolume> volume_;  // the one this view was made for
    std::atomic<bool> inWindow_{false};
    Slider slider_;
};

}  // namespace dev
