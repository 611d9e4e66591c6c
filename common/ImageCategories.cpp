/*
 * Turns pictures into other pictures or into JPEG data, mostly by drawing into a bitmap context
 * and wrapping the result as an image. The fitting functions share one loop that decodes, shrinks
 * and encodes again, and the bundle lookup goes from imageName through imageNamed to
 * imageWithPath. Loading from a URL moves from the caller to a worker thread and then to the main
 * thread, with one atomic count of the loads under way.
 */
#include "common/ImageCategories.h"

#include <atomic>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Thread.h"
#include "platform/media/ImageCodec.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Screen.h"

namespace {
constexpr double kFitWidth = 320, kFitHeight = 240, kFitQuality = 0.1;

// Raised on the caller's thread and lowered on the main thread, hence atomic.
std::atomic<int> loadingPictures{0};

fnd::Bytes jpegOf(const ui::Image& image, double quality) {
    auto bitmap = image.bitmap();
    return bitmap ? media::encodeJpeg(*bitmap, quality) : fnd::Bytes();
}

ui::ImagePtr imageOf(const media::BitmapContext& context) {
    return context.valid() ? ui::Image::withBitmap(context.image()) : nullptr;
}
}  // namespace

media::Color mediaColor(const ui::Color& c) { return {c.red, c.green, c.blue, c.alpha}; }

fnd::Bytes fitImageMaxData(const ui::Image& image, double maxBytes) {
    return fitDataMaxData(jpegOf(image, 1.0), maxBytes);
}

fnd::Bytes fitDataMaxData(fnd::Bytes data, double maxBytes) {
    // The sizes are compared as doubles, so that data within the limit gives a negative difference
    // instead of an unsigned wrap.
    while (double(data.size()) - maxBytes > 0) {
        ui::ImagePtr picture = ui::Image::withData(data);
        if (!picture) return {};
        // One side over the limit is enough: a 400 × 200 picture is redrawn at 320 × 240, so its
        // proportions change.
        if (picture->size().width > kFitWidth || picture->size().height > kFitHeight) {
            picture = thumbImage(picture, {kFitWidth, kFitHeight});
            if (!picture) break;
        }
        fnd::Bytes smaller = jpegOf(*picture, kFitQuality);
        // A pass that no longer shrinks the data would repeat for ever.
        if (smaller.empty() || smaller.size() >= data.size()) break;
        data = std::move(smaller);
    }
    return data;
}

ui::ImagePtr thumbImage(const ui::ImagePtr& image, ui::Size size) {
    if (!image) return nullptr;
    media::BitmapContext context(size.width, size.height, 1);
    if (auto bitmap = image->bitmap()) context.draw(*bitmap, {0, 0, size.width, size.height});
    return imageOf(context);
}

ui::ImagePtr imageWithColor(const ui::Color& color) {
    media::BitmapContext context(1, 1, 1);
    context.fill(mediaColor(color), {0, 0, 1, 1});
    return imageOf(context);
}

ui::ImagePtr imageWithTintColor(const ui::Image& image, const ui::Color& color, media::BlendMode blendMode) {
    const ui::Size size = image.size();
    media::BitmapContext context(size.width, size.height, ui::Screen::scale());
    const media::Rect all{0, 0, size.width, size.height};
    // The colour goes down first because the blend works on what is already there: with
    // DestinationIn it remains only where the image drawn next is opaque.
    context.fill(mediaColor(color), all);
    if (auto bitmap = image.bitmap()) context.draw(*bitmap, all, blendMode, 1.0);
    return imageOf(context);
}

ui::ImagePtr imageName(const std::string& name) {
    static constexpr int kOrder2[] = {2, 3, 1}, kOrder1[] = {1, 2, 3}, kOrderOther[] = {3, 2, 1};
    // The cast drops a fraction, so a scale of 2.6 is treated as 2.
    const int s = int(ui::Screen::scale());
    const int* order = s == 2 ? kOrder2 : s == 1 ? kOrder1 : kOrderOther;
    for (int i = 0; i < 3; ++i)
        if (auto image = imageNamed(name, order[i])) return image;
    return nullptr;
}

ui::ImagePtr imageNamed(const std::string& name, int scale) {
    const std::string resource = scale == 1 ? name : scale == 2 ? name + "@2x" : name + "@3x";
    auto path = fnd::Bundle::pathForResource(resource, "png");
    return path ? imageWithPath(*path) : nullptr;
}

ui::ImagePtr imageWithPath(const std::string& path) { return ui::Image::withContentsOfFile(path); }

ui::ImagePtr convertToGrayscale(const ui::Image& image) {
    const double w = std::trunc(image.size().width), h = std::trunc(image.size().height);
    media::BitmapContext context(w, h, 1);
    if (!context.valid()) return nullptr;
    if (auto bitmap = image.bitmap()) context.draw(*bitmap, {0, 0, w, h});
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            const media::Rgba p = context.pixel(x, y);
            // The weights add up to 1, so the result fits a byte. The cast drops the fraction: red
            // 100, green 200, blue 50 give 30 + 118 + 5.5 = 153.5, stored as 153.
            const auto gray = uint8_t(0.3 * p.r + 0.59 * p.g + 0.11 * p.b);
            context.setPixel(x, y, {gray, gray, gray, p.a});
        }
    return imageOf(context);
}

void setImageWithURLString(const std::shared_ptr<ui::ImageView>& imageView, const std::string& url,
                           const ui::ImagePtr& placeholder) {
    // Without a placeholder the view keeps its present picture until the fetch ends; a failed
    // fetch then sets the null placeholder.
    if (placeholder) imageView->setImage(placeholder);
    // A weak reference, so that a slow download does not keep a discarded view alive. The count is
    // lowered even when the view is gone.
    std::weak_ptr<ui::ImageView> weak = imageView;
    // Counted before the thread starts, so the matching decrement cannot run first.
    ++loadingPictures;
    fnd::Thread::detach("getImageData", [weak, url, placeholder] {
        const net::FetchResult result = net::HttpClient::shared()->fetch(url);
        ui::ImagePtr picture = result.ok() ? ui::Image::withData(result.body) : nullptr;
        fnd::performOnMainThread([weak, picture, placeholder] {
            if (auto view = weak.lock()) view->setImage(picture ? picture : placeholder);
            --loadingPictures;
        });
    });
}

int picturesLoading() { return loadingPictures.load(); }

void setCornerRadius(ui::View& view, double radius) {
    view.layer().cornerRadius = radius;
    view.layer().masksToBounds = true;
}
