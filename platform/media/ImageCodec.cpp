/*
 * Turns PNG, JPEG and GIF bytes into premultiplied bitmaps and back, through libpng, libjpeg and
 * giflib. Each decoder reads the size from the header and checks it against the bitmap limits
 * before it makes the bitmap. PNG and GIF hold straight colour, so the encoders for them undo the
 * premultiplication, while JPEG drops the alpha. Failures come back as an empty optional or empty
 * bytes. GIF decoding keeps a canvas across the records of the file, because each frame is drawn
 * over what the earlier ones left.
 */
#include "platform/media/ImageCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace media {

namespace {

bool startsWith(std::span<const uint8_t> data, std::initializer_list<uint8_t> head) {
    // Must come first, as the comparison reads head.size() bytes from data.
    if (data.size() < head.size()) return false;
    return std::equal(head.begin(), head.end(), data.begin());
}

// Premultiplies straight RGBA bytes in place.
void premultiplyAll(std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const Rgba p = premultiplied({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
        bytes[i] = p.r;
        bytes[i + 1] = p.g;
        bytes[i + 2] = p.b;
    }
}

// ---------------------------------------------------------------- JPEG
// libjpeg reports fatal errors through error_exit, which must not return; it jumps back to the setjmp of
// the one function that drives the library (only C frames lie between).
struct JpegError {
    // Must stay the first member: the library hands back a pointer to mgr, and jpegFail casts it
    // to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Replaces the library's own output, which would go to stderr.
void jpegQuiet(j_common_ptr) {}

JpegError* jpegErrors(JpegError& e) {
    // Fills in every handler, so our two replacements have to be set after it.
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = jpegFail;
    e.mgr.output_message = jpegQuiet;
    return &e;
}

// Fills `out` (straight RGBA with opaque alpha); false on any failure.
bool decodeJpegInto(const uint8_t* data, size_t size, Bitmap& out) {
    jpeg_decompress_struct info;
    JpegError errors;
    info.err = &jpegErrors(errors)->mgr;
    // Set before the first library call, since any of them may end in jpegFail. The jump makes
    // setjmp return 1, and what the library allocated is released here.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    // CMYK and YCCK are refused because libjpeg has no conversion from them to RGB.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !Bitmap::sizeAllowed(info.image_width, info.image_height) || info.jpeg_color_space == JCS_CMYK ||
        info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to follow jpeg_read_header, which sets the default output colours. The library fills
    // alpha with 255, so straight and premultiplied bytes are the same here.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    out = Bitmap(int(info.output_width), int(info.output_height));
    const size_t stride = size_t(info.output_width) * 4;
    // The library advances output_scanline itself as rows are read; each one is decoded straight
    // into its place in the bitmap.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.bytes().data() + size_t(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool encodeJpegInto(const Bitmap& bitmap, int quality, unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    JpegError errors;
    info.err = &jpegErrors(errors)->mgr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null buffer the library allocates the memory and passes it back through the caller's
    // pointers, which the caller must free.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(bitmap.width());
    info.image_height = JDIMENSION(bitmap.height());
    info.input_components = 4;
    // The fourth byte is skipped as padding, so the alpha doesn't reach the file.
    info.in_color_space = JCS_EXT_RGBX;
    // Depends on the input colour space set above, and resets the quality, so it belongs between
    // the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = size_t(bitmap.width()) * 4;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(bitmap.bytes().data()) + size_t(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// ---------------------------------------------------------------- GIF
constexpr int kMaxGifFrames = 1000;
// Each frame is charged the full canvas, because decodeGif stores a full copy for it. A 4096 by
// 4096 canvas takes 16Mi pixels, so four frames fit and a fifth ends the decoding.
constexpr int64_t kMaxGifPixels = int64_t(64) * 1024 * 1024;  // all frames together

struct GifInput {
    std::span<const uint8_t> data;
    size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* into, int wanted) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    // `at` never passes the end of the data, so the subtraction can't wrap. Near the end fewer
    // bytes than wanted are returned, which giflib takes as a read error.
    const size_t n = std::min(size_t(wanted > 0 ? wanted : 0), in->data.size() - in->at);
    if (n == 0) return 0;
    std::memcpy(into, in->data.data() + in->at, n);
    in->at += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

struct Control {
    int disposal = 0;
    // No pixel index is negative, so -1 means nothing is transparent.
    int transparent = -1;
    std::optional<int> delay;
};

Control readControl(const GifByteType* ext) {
    Control c;
    // giflib puts the block's length in ext[0], so the fields start at ext[1].
    if (!ext || ext[0] < 4) return c;
    const uint8_t packed = ext[1];
    // A packed byte of 9 (binary 1001) gives disposal 2 with the transparent flag set.
    c.disposal = (packed >> 2) & 7;
    if (packed & 1) c.transparent = ext[4];
    // Low byte first: 0x2C, 0x01 is 300, or three seconds.
    c.delay = int(ext[2]) | int(ext[3]) << 8;
    return c;
}

// Writes bytes into a growing buffer for the GIF encoder.
int gifWrite(GifFileType* gif, const GifByteType* from, int n) {
    auto* out = static_cast<fnd::Bytes*>(gif->UserData);
    out->insert(out->end(), from, from + n);
    // giflib treats any count other than n as a failed write.
    return n;
}

}  // namespace

ImageFormat sniffFormat(std::span<const uint8_t> data) {
    if (startsWith(data, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
    if (startsWith(data, {0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
    // Matches both GIF87a and GIF89a.
    if (startsWith(data, {'G', 'I', 'F', '8'})) return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

std::optional<Bitmap> decodePng(std::span<const uint8_t> data) {
    if (data.empty()) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified interface needs a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
    if (!Bitmap::sizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Asks libpng to convert whatever the file holds, such as palette, grey or 16-bit samples, to
    // 8-bit straight RGBA.
    image.format = PNG_FORMAT_RGBA;
    Bitmap out(int(image.width), int(image.height));
    // A row stride of 0 means rows without padding, which is how Bitmap stores them.
    if (!png_image_finish_read(&image, nullptr, out.bytes().data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    premultiplyAll(out.bytes());
    return out;
}

fnd::Bytes encodePng(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    std::vector<uint8_t> straight(bitmap.bytes().size());
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            const Rgba s = bitmap.straightPixel(x, y);
            uint8_t* p = &straight[(size_t(y) * size_t(bitmap.width()) + size_t(x)) * 4];
            p[0] = s.r;
            p[1] = s.g;
            p[2] = s.b;
            p[3] = s.a;
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width());
    image.height = png_uint_32(bitmap.height());
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, this call just works out the size; the second one writes and sets size
    // to the bytes used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr)) return {};
    fnd::Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

std::optional<Bitmap> decodeJpeg(std::span<const uint8_t> data) {
    if (data.empty()) return std::nullopt;
    // Lives outside the function that longjmp returns to, so its memory is released normally on
    // failure.
    Bitmap out;
    if (!decodeJpegInto(data.data(), data.size(), out)) return std::nullopt;
    return out;
}

fnd::Bytes encodeJpeg(const Bitmap& bitmap, double quality) {
    if (bitmap.empty()) return {};
    const int q = 1 + int(std::clamp(quality, 0.0, 1.0) * 99 + 0.5);  // 0 -> 1, 1 -> 100
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeJpegInto(bitmap, std::min(q, 100), &buffer, &size);
    fnd::Bytes out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    // Runs after a failed encode too, when the library may already have allocated; freeing null
    // does nothing.
    std::free(buffer);
    return out;
}

std::optional<std::vector<GifFrame>> decodeGif(std::span<const uint8_t> data) {
    GifInput input{data};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, gifRead, &error));
    if (!gif) return std::nullopt;
    const int width = gif->SWidth, height = gif->SHeight;
    if (!Bitmap::sizeAllowed(width, height)) return std::nullopt;

    std::vector<GifFrame> frames;
    Bitmap canvas(width, height);
    Control control;
    int64_t pixelsLeft = kMaxGifPixels;
    std::vector<GifPixelType> line;
    // Errors leave the loop instead of the function, so a file damaged part-way still gives the
    // frames completed before that point.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) break;
            // Kept until the next image record, which is the one it describes.
            if (code == GRAPHICS_EXT_FUNC_CODE) control = readControl(ext);
            // The extension's remaining sub-blocks must be read, until ext becomes null, before
            // the next record can be.
            bool read = true;
            while (ext && read) read = DGifGetExtensionNext(gif.get(), &ext) != GIF_ERROR;
            if (!read) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
        const GifImageDesc& desc = gif->Image;
        // A frame's own palette takes precedence over the shared one.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        pixelsLeft -= int64_t(width) * height;
        if (!colors || desc.Width <= 0 || desc.Height <= 0 || frames.size() >= size_t(kMaxGifFrames) ||
            pixelsLeft < 0)
            break;

        // The frame's own pixels over what the earlier frames left.
        const Bitmap before = control.disposal == 3 ? canvas : Bitmap();
        line.assign(size_t(desc.Width), 0);
        static const int kPassStart[] = {0, 4, 2, 1}, kPassStep[] = {8, 8, 4, 2};
        std::vector<int> rows;
        // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        if (desc.Interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int r = kPassStart[pass]; r < desc.Height; r += kPassStep[pass]) rows.push_back(r);
        } else {
            for (int r = 0; r < desc.Height; ++r) rows.push_back(r);
        }
        bool complete = true;
        for (int row : rows) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                complete = false;
                break;
            }
            const int y = desc.Top + row;
            for (int i = 0; i < desc.Width; ++i) {
                const int index = line[size_t(i)];
                // Skipped pixels keep what the canvas already shows. The second test also keeps
                // the lookup below within the palette.
                if (index == control.transparent || index >= colors->ColorCount) continue;
                const GifColorType& c = colors->Colors[index];
                // A frame may reach beyond the canvas; setPixel drops those pixels.
                canvas.setPixel(desc.Left + i, y, {c.Red, c.Green, c.Blue, 255});
            }
        }
        if (!complete) break;
        // The copy is taken before the disposal, which applies once the frame has been shown.
        frames.push_back({canvas, control.delay});

        // What the next frame starts from.
        if (control.disposal == 2) {
            // Disposal 2 clears the frame's rectangle, cut to the canvas, to transparent and
            // leaves the rest alone.
            for (int y = std::max(0, desc.Top); y < std::min(height, desc.Top + desc.Height); ++y)
                for (int x = std::max(0, desc.Left); x < std::min(width, desc.Left + desc.Width); ++x)
                    canvas.setPixel(x, y, {});
        } else if (control.disposal == 3) {
            canvas = before;
        }
        // A control block covers one image, so a following frame without one gets the defaults.
        control = {};
    }
    if (frames.empty()) return std::nullopt;
    return frames;
}

fnd::Bytes encodeGif(const std::vector<GifFrame>& frames) {
    if (frames.empty() || frames.front().image.empty()) return {};
    const int width = frames.front().image.width(), height = frames.front().image.height();
    fnd::Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif) return {};
    // Selects GIF89a, the version that has the control block with delay and transparency.
    EGifSetGifVersion(gif, true);
    // No shared palette is written, as each frame brings its own.
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) != GIF_ERROR;
    constexpr int kTransparent = 255;
    for (const GifFrame& frame : frames) {
        if (!ok) break;
        if (frame.image.width() != width || frame.image.height() != height) {
            ok = false;
            break;
        }
        // Palette of the frame's opaque colours; index 255 is transparency.
        std::map<uint32_t, int> palette;
        std::vector<GifPixelType> indexes(size_t(width) * size_t(height));
        for (int y = 0; y < height && ok; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgba s = frame.image.straightPixel(x, y);
                int index = kTransparent;
                // A GIF pixel is either opaque or transparent: alpha 128 and up becomes opaque in
                // its straight colour, anything lower becomes transparent.
                if (s.a >= 128) {
                    const uint32_t key = uint32_t(s.r) << 16 | uint32_t(s.g) << 8 | s.b;
                    // A new colour gets the next free index and a known one keeps its own. The
                    // 255th colour gets 254; a 256th would get 255, the transparent index, and
                    // fails the whole encoding.
                    auto [it, added] = palette.emplace(key, int(palette.size()));
                    if (it->second >= kTransparent) {
                        ok = false;
                        break;
                    }
                    index = it->second;
                }
                indexes[size_t(y) * size_t(width) + size_t(x)] = GifPixelType(index);
            }
        if (!ok) break;
        // giflib accepts only powers of two here, and 256 entries also cover index 255.
        ColorMapObject* map = GifMakeMapObject(256, nullptr);
        if (!map) {
            ok = false;
            break;
        }
        for (auto& [key, index] : palette)
            map->Colors[index] = {GifByteType(key >> 16), GifByteType(key >> 8 & 0xFF), GifByteType(key & 0xFF)};
        if (frame.delayCentiseconds) {
            const int delay = std::clamp(*frame.delayCentiseconds, 0, 0xFFFF);
            // The leading 1 is the transparent flag, and the delay follows low byte first: 300
            // becomes 0x2C, 0x01.
            const GifByteType control[4] = {1, GifByteType(delay & 0xFF), GifByteType(delay >> 8),
                                            GifByteType(kTransparent)};
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR;
        }
        ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, false, map) != GIF_ERROR;
        for (int y = 0; y < height && ok; ++y)
            ok = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(width), width) != GIF_ERROR;
        // giflib made its own copy of the map. The steps above stop through ok, without a break,
        // so this is reached after a failure too.
        GifFreeMapObject(map);
    }
    // Writes the GIF's end marker and releases the encoder, so it runs whatever ok says and before
    // out is returned.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    return ok ? out : fnd::Bytes();
}

std::optional<Bitmap> decodeImage(std::span<const uint8_t> data) {
    switch (sniffFormat(data)) {
    case ImageFormat::Png: return decodePng(data);
    case ImageFormat::Jpeg: return decodeJpeg(data);
    case ImageFormat::Gif: {
        auto frames = decodeGif(data);
        if (!frames) return std::nullopt;
        // decodeGif never returns an empty list, so a first frame exists.
        return std::move(frames->front().image);
    }
    case ImageFormat::Unknown: break;
    }
    return std::nullopt;
}

}  // namespace media
