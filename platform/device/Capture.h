#pragma once
// The camera as a code reader sees it: a capture object on the back or front camera that, while running,
// turns every camera frame (by its rotation) into a grey-scale picture, shows it in its luminance preview
// layer, and hands it to its frame decoder on a queue of its own; each decoded text reaches the delegate on
// the main queue. On this platform the frames come from CameraSimulator, which tests and the simulator shell
// drive.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Object.h"

namespace dev {

// One byte of luminance per pixel, rows top to bottom.
struct GreyFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> luminance;
    bool operator==(const GreyFrame&) const = default;
};

// The frame turned clockwise by a multiple of 90 degrees (other angles leave it as it is).
GreyFrame rotated(const GreyFrame& frame, int degrees);

enum class CameraPosition { Back, Front };

// The grey-scale preview: its frame in its host's coordinates, and the last picture shown in it.
struct LuminanceLayer {
    double x = 0, y = 0, width = 0, height = 0;
    GreyFrame shown;
};

class Capture;

class CaptureDelegate {
public:
    virtual ~CaptureDelegate() = default;
    // A decoded frame's text; nothing stands for a result that carries none.
    virtual void captureResult(Capture&, const std::optional<std::string>& /*text*/) {}
    virtual void captureSize(Capture&, int /*width*/, int /*height*/) {}
    virtual void captureCameraIsReady(Capture&) {}
};

class Capture : public fnd::Object {
public:
    // Reads a frame: nothing when it holds no code. Runs on the capture's queue, never on the main thread.
    using FrameDecoder = std::function<std::optional<std::string>(const GreyFrame&)>;

    void setCamera(CameraPosition camera) { camera_ = camera; }
    CameraPosition camera() const { return camera_; }
    void setRotation(int degrees) { rotation_ = degrees; }
    int rotation() const { return rotation_; }
    void setDelegate(std::weak_ptr<CaptureDelegate> delegate) { delegate_ = std::move(delegate); }
    void setFrameDecoder(FrameDecoder decoder) { decoder_ = std::move(decoder); }
    // Turns the grey-scale preview layer on (made at once) or off.
    void setLuminance(bool on);
    const std::shared_ptr<LuminanceLayer>& luminanceLayer() const { return layer_; }

    // Main thread only. Starting tells the delegate that the camera is ready.
    void start();
    void stop();
    bool running() const { return running_; }

private:
    friend class CameraSimulator;
    void take(const GreyFrame& frame);

    CameraPosition camera_ = CameraPosition::Back;
    int rotation_ = 0;
    std::weak_ptr<CaptureDelegate> delegate_;
    FrameDecoder decoder_;
    std::shared_ptr<LuminanceLayer> layer_;
    std::shared_ptr<fnd::DispatchQueue> queue_ = fnd::DispatchQueue::serial("capture.decode");
    bool running_ = false;
};

// The simulated cameras. Reset with each test world.
class CameraSimulator {
public:
    // Main thread only. Hands the frame to every running capture on that camera.
    static void pushFrame(const GreyFrame& frame, CameraPosition camera = CameraPosition::Back);
    // Captures running now.
    static int runningCaptures();
};

}  // namespace dev
