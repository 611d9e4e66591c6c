#pragma once
// Photos sent in request fields: the picture redrawn at the size its screen's rule gives (scale 1), encoded as
// JPEG (of quality 0.5 unless the screen asks for another); the field carries standard Base64 of those bytes
// and, where the request has one, its sign field their MD5 as 32 upper-case hexadecimal digits.
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/ui/Image.h"

// The size a picture is sent at, from its size.
using PhotoSizeRule = std::function<ui::Size(ui::Size)>;

// Identity photos: shrunk only when both sides exceed 1000 points, then the shorter side becomes 1000.
ui::Size identityPhotoSize(ui::Size size);
// Card photos: 1000 pixels wide, the height kept in proportion (smaller pictures are enlarged).
ui::Size cardPhotoSize(ui::Size size);

// The JPEG quality of the identity and card photos.
inline constexpr double kPhotoJpegQuality = 0.5;

// The JPEG bytes of the picture at the rule's size; nothing for no picture or a size that cannot be drawn.
std::optional<fnd::Bytes> encodePhoto(const ui::ImagePtr& image, const PhotoSizeRule& rule,
                                      double quality = kPhotoJpegQuality);
// Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string photoBase64(const fnd::Bytes& jpeg);
// MD5 of the bytes, 32 upper-case hexadecimal digits.
std::string photoSign(const fnd::Bytes& jpeg);
