/*
 * Tests both directions of the QR view: making pictures from text, and reading text from still
 * pictures or camera frames. A Recorder is set as the delegate and collects contents, errors and
 * images, so each test can check how often the view reported as well as what it returned. Scanning
 * tests push frames into the simulated camera and then run the world, because results reach the
 * delegate on the main thread later. The remaining tests check the layout of the frame and the
 * life of the scan line.
 */
#include "common/ZkQRView.h"

#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/media/QrCode.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"

namespace {

// Each callback appends, so the sizes of the lists show repeated or missing calls that a single
// stored value would hide.
struct Recorder : ZkQRDelegate {
    std::vector<std::string> contents, errors;
    std::vector<ui::ImagePtr> images;
    void ZkQRViewDidGetContent(const std::string& text) override { contents.push_back(text); }
    void ZkQRViewError(const std::string& message) override { errors.push_back(message); }
    void ZkQRViewDidGetImage(const ui::ImagePtr& image) override { images.push_back(image); }
};

ui::ImagePtr plain(int width, int height, media::Rgba colour) {
    media::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.setPixel(x, y, colour);
    return ui::Image::withBitmap(std::move(b));
}

std::string decoded(const ui::ImagePtr& image) {
    auto symbol = media::decodeQrImage(*image->bitmap());
    return symbol ? symbol->text : "<none>";
}

// A 640 × 480 camera frame holding the code of the text (sideways: the capture turns frames by 90°).
dev::GreyFrame cameraFrame(const std::string& text) {
    // The 300 by 300 code is centred: (640 - 300) / 2 = 170 across and (480 - 300) / 2 = 90 down.
    // Pixel (x, y) goes to index (90 + y) * 640 + 170 + x, so the last one is 389 * 640 + 469 =
    // 249429, inside the 307200 bytes. The red channel alone serves as brightness.
    dev::GreyFrame frame{640, 480, std::vector<uint8_t>(640 * 480, 235)};
    const auto code = media::encodeQr(text, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) frame.luminance[size_t(90 + y) * 640 + size_t(170 + x)] = code.image->pixel(x, y).r;
    return frame;
}

class QRView : public ::testing::Test {
protected:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<ZkQRView> view = fnd::make<ZkQRView>();
    void SetUp() override { view->setDelegate(recorder); }
};

TEST_F(QRView, TextsBecomeEightHundredPointPicturesThatReadBack) {
    // One text is plain ASCII and the other has multi-byte characters, so the round trip also
    // covers the text encoding.
    const std::string kTexts[] = {"https://download.example.com/app/pos.ipa", "扫码下载：收款宝客户端"};
    for (const std::string& text : kTexts) {
        auto image = view->getQRImage(fnd::Value(text));
        ASSERT_TRUE(image) << text;
        EXPECT_EQ(image->size(), (ui::Size{800, 800}));
        EXPECT_EQ(image->scale(), 1);
        EXPECT_EQ(decoded(image), text);
    }
    EXPECT_EQ(recorder->images.size(), 2u);
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(QRView, NilNullAndEmptyTextsTakeTheErrorPath) {
    // An unset value, an explicit null and an empty string are three different inputs, and each
    // must add one error of its own.
    const fnd::Value kTexts[] = {fnd::Value(), fnd::Value::null(), fnd::Value("")};
    for (const fnd::Value& text : kTexts) EXPECT_FALSE(view->getQRImage(text));
    EXPECT_EQ(recorder->errors.size(), 3u);
    EXPECT_FALSE(recorder->errors[0].empty());
    EXPECT_TRUE(recorder->images.empty());
}

TEST_F(QRView, ASmallCentrePictureLeavesTheCodeReadableALargerOneIsClipped) {
    const std::string url = "https://download.example.com/app";
    // The odd width tests the rounding: 679 / 2 gives 339, so the picture covers pixels 339 to 459
    // and pixel 338 still belongs to the code.
    auto image = view->getQRImage(fnd::Value(url), plain(121, 121, {230, 66, 57, 255}));
    ASSERT_TRUE(image);
    EXPECT_EQ(decoded(image), url) << "level H carries a small picture in the middle";
    EXPECT_EQ(image->bitmap()->pixel(400, 400), (media::Rgba{230, 66, 57, 255}));
    EXPECT_EQ(image->bitmap()->pixel(339, 339), (media::Rgba{230, 66, 57, 255})) << "(800 - 121) / 2 = 339";
    EXPECT_NE(image->bitmap()->pixel(338, 338), (media::Rgba{230, 66, 57, 255}));
    EXPECT_EQ(recorder->images.back(), image);

    // 901 points wide: drawn from (800 - 901) / 2 = -50, unscaled, so its pixel 50 lands on the edge.
    media::Bitmap big(901, 901);
    for (int y = 0; y < 901; ++y)
        for (int x = 0; x < 901; ++x) big.setPixel(x, y, {uint8_t(x % 256), uint8_t(y % 256), 0, 255});
    // Each source pixel holds its own coordinates modulo 256, so a colour tells where it came
    // from. Column 0 shows source column 50, and column 799 shows 849, which is stored as 849 -
    // 768 = 81. The result keeps the size of the code picture.
    auto covered = view->addSubImage(image, ui::Image::withBitmap(big));
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->size(), (ui::Size{800, 800}));
    EXPECT_EQ(covered->bitmap()->pixel(0, 0), (media::Rgba{50, 50, 0, 255}));
    EXPECT_EQ(covered->bitmap()->pixel(799, 0), (media::Rgba{uint8_t(849 % 256), 50, 0, 255}));
}

TEST_F(QRView, StillPicturesGiveTheirTextOrNoTextWithTheError) {
    // The decoded text equals the error message here, so callers can tell failure only by the
    // missing value and not by comparing strings.
    EXPECT_EQ(view->getQRResult(view->getQRImage(fnd::Value("数据获取失败"))), "数据获取失败")
        << "a code may hold the failure message itself";
    struct Case {
        const char* what;
        ui::ImagePtr image;
    };
    const Case kCases[] = {{"blank", plain(100, 100, {255, 255, 255, 255})}, {"none", nullptr}};
    for (const Case& c : kCases) EXPECT_EQ(view->getQRResult(c.image), std::nullopt) << c.what;
    EXPECT_EQ(recorder->contents, std::vector<std::string>{"数据获取失败"});
    EXPECT_EQ(recorder->errors, (std::vector<std::string>{"数据获取失败", "数据获取失败"}));
}

TEST_F(QRView, ANewViewHasItsStoppedScannerFramePictureAndScanLine) {
    auto framed = fnd::make<ZkQRView>(ui::Rect(0, 0, 320, 480));
    EXPECT_EQ(framed->rectH(), 200);
    ASSERT_TRUE(framed->capture());
    // isScaning and stoped are separate states: a new view is not scanning, yet it has not been
    // stopped either.
    EXPECT_FALSE(framed->isScaning());
    EXPECT_FALSE(framed->stoped());
    EXPECT_EQ(framed->capture()->camera(), dev::CameraPosition::Back);
    EXPECT_EQ(framed->capture()->rotation(), 90);
    const auto& layer = *framed->capture()->luminanceLayer();
    EXPECT_EQ(ui::Rect(layer.x, layer.y, layer.width, layer.height), ui::Rect(0, 0, 320, 480));
    // The 200 point square is centred: (320 - 200) / 2 = 60 and (480 - 200) / 2 = 140. The line is
    // inset by 5 on each side, so x is 65 and the width 190, and its end lies at 140 + 200 - 5 =
    // 335.
    EXPECT_EQ(framed->imageV()->frame(), ui::Rect(60, 140, 200, 200));
    // The line starts 5 points inside the frame and its end state is 5 points above the frame's bottom.
    EXPECT_EQ(framed->redLine()->frame(), ui::Rect(65, 335, 190, 1));
    EXPECT_TRUE(framed->redLine()->layer().animation(ui::kRepeatingBlockKind));
}

TEST_F(QRView, TheFirstDecodedFrameGoesToTheDelegateOnceAndStopsTheScan) {
    auto& world = *fnd::World::current();
    view->stopScan();  // while stopped: nothing changes
    EXPECT_FALSE(view->stoped());
    // The second start must not open another capture, which the count of running captures shows.
    view->startScan();
    view->startScan();
    EXPECT_TRUE(view->isScaning());
    EXPECT_EQ(dev::CameraSimulator::runningCaptures(), 1);

    // A frame without a code is passed over silently: it adds no error and does not end the scan.
    dev::CameraSimulator::pushFrame(dev::GreyFrame{640, 480, std::vector<uint8_t>(640 * 480, 128)});
    // Both frames are decoded before the first result reaches the main thread.
    dev::CameraSimulator::pushFrame(cameraFrame("https://pay.example.com/qr/1"));
    dev::CameraSimulator::pushFrame(cameraFrame("https://pay.example.com/qr/2"));
    world.runUntilIdle();
    EXPECT_EQ(recorder->contents, std::vector<std::string>{"https://pay.example.com/qr/1"});
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_FALSE(view->isScaning());
    EXPECT_TRUE(view->stoped());
    EXPECT_TRUE(view->redLine()->isHidden());

    view->startScan();  // scans again, and a result without text is an error
    EXPECT_FALSE(view->stoped());
    EXPECT_FALSE(view->redLine()->isHidden());
    // The result is handed in directly, because a pushed frame without a code does not produce
    // one.
    view->captureResult(*view->capture(), std::nullopt);
    EXPECT_EQ(recorder->errors, std::vector<std::string>{"获取失败"});
    EXPECT_FALSE(view->isScaning());
}

TEST_F(QRView, TheScanLineGoesWhenTheViewLeavesTheWindowAndEachDrawingAddsOne) {
    ui::Driver driver;
    auto window = fnd::make<ui::Window>();
    window->makeKeyAndVisible();
    auto shown = fnd::make<ZkQRView>(ui::Rect(0, 0, 320, 480));
    window->addSubview(shown);
    driver.settle();  // the first display pass draws: a second line
    // redLine names the newest line only. The one made with the view has to be fetched from the
    // subviews.
    auto first = shown->subviews()[1], second = shown->redLine();
    EXPECT_NE(first, second);
    EXPECT_EQ(shown->subviews().size(), 3u);
    // Time passes while the view is still in the window, to show that the line does not remove
    // itself after a sweep.
    driver.advance(10);
    EXPECT_EQ(second->superview(), shown.get()) << "the sweep repeats for ever";

    shown->removeFromSuperview();
    driver.settle();
    EXPECT_EQ(second->superview(), nullptr) << "the line that redLine names is removed";
    EXPECT_EQ(first->superview(), shown.get());
}

}  // namespace
