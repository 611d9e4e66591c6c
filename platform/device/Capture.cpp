/*
 * Moves simulated camera frames from the main thread through decoding and back. A started capture
 * joins a shared list; pushFrame() hands the frame to the running captures on the chosen camera,
 * and each one rotates and decodes it on its own serial queue. The picture and any text then
 * return to the main queue for the preview layer and the delegate.
 */
#include "platform/device/Capture.h"

#include <algorithm>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"

namespace dev {

namespace {
// The running captures (main thread only).
struct Cameras {
    // Weak, so being listed does not keep a capture alive; one destroyed without stop() leaves an
    // expired entry to be pruned.
    std::vector<std::weak_ptr<Capture>> running;
};
std::shared_ptr<Cameras> cameras() { return fnd::Shared<Cameras>::instance(); }
}  // namespace

GreyFrame rotated(const GreyFrame& frame, int degrees) {
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90.
    const int turns = ((degrees % 360) + 360) % 360;
    if (turns % 90 != 0 || turns == 0) return frame;
    const int w = frame.width, h = frame.height;
    // A frame with fewer bytes than its size claims comes back unchanged, because the loop below
    // would read past its end.
    if (w <= 0 || h <= 0 || frame.luminance.size() < size_t(w) * size_t(h)) return frame;
    GreyFrame out;
    out.width = turns == 180 ? w : h;
    out.height = turns == 180 ? h : w;
    out.luminance.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps each source pixel to its new place. In a frame 3 wide and 2 high turned by 90,
            // the pixel at (0, 0) lands at (1, 0) of a picture 2 wide and 3 high.
            int nx = x, ny = y;
            if (turns == 90) nx = h - 1 - y, ny = x;
            if (turns == 180) nx = w - 1 - x, ny = h - 1 - y;
            if (turns == 270) nx = y, ny = w - 1 - x;
            out.luminance[size_t(ny) * size_t(out.width) + size_t(nx)] = frame.luminance[size_t(y) * size_t(w) + size_t(x)];
        }
    return out;
}

// Turning it on twice keeps the existing layer with its geometry and picture; turning it off drops
// the capture's reference to it.
void Capture::setLuminance(bool on) {
    if (!on) {
        layer_.reset();
    } else if (!layer_) {
        layer_ = std::make_shared<LuminanceLayer>();
    }
}

// running_ is set and the capture listed before the delegate hears of it, so the delegate may call
// stop() from the callback.
void Capture::start() {
    if (running_) return;
    running_ = true;
    auto c = cameras();
    std::erase_if(c->running, [](const auto& w) { return w.expired(); });
    c->running.push_back(std::static_pointer_cast<Capture>(shared_from_this()));
    if (auto d = delegate_.lock()) d->captureCameraIsReady(*this);
}

void Capture::stop() {
    if (!running_) return;
    running_ = false;
    std::erase_if(cameras()->running, [this](const auto& w) { return w.expired() || w.lock().get() == this; });
}

void Capture::take(const GreyFrame& frame) {
    auto self = std::static_pointer_cast<Capture>(shared_from_this());
    // Rotation and decoder are copied on the calling thread, so later setter calls do not race
    // with the decode queue. The strong self keeps the capture alive until the work is done.
    queue_->async([self, frame, rotation = rotation_, decoder = decoder_] {
        GreyFrame picture = rotated(frame, rotation);
        std::optional<std::string> text;
        const bool decoded = decoder && (text = decoder(picture)).has_value();
        // layer_ and delegate_ are touched back on the main queue. The preview is updated even
        // when the frame held no code.
        fnd::DispatchQueue::main().async([self, picture = std::move(picture), decoded, text] {
            if (self->layer_) self->layer_->shown = picture;
            if (!decoded) return;
            if (auto d = self->delegate_.lock()) d->captureResult(*self, text);
        });
    });
}

void CameraSimulator::pushFrame(const GreyFrame& frame, CameraPosition camera) {
    auto running = cameras()->running;  // a capture may stop while frames are handed out
    for (auto& weak : running)
        if (auto capture = weak.lock(); capture && capture->running() && capture->camera() == camera)
            capture->take(frame);
}

int CameraSimulator::runningCaptures() {
    auto c = cameras();
    return int(std::count_if(c->running.begin(), c->running.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace dev
