/*
 * Turns the Flash player's bitmaps into engine textures on demand. The constructors and upload
 * only store what they are given, as packed pixels, encoded bytes or a ready texture; getTexture
 * later decodes, creates and fills. uploadPending_ joins the two sides: upload raises it and
 * getTexture lowers it after a fill, so an unchanged bitmap gets its texture back at once. The
 * glyph atlas bitmap differs: its pixels come from the owner, and it keeps two textures that
 * swapGlyphTextures exchanges.
 */
#include "game/ui/flash_bitmap_info.h"

#include <cstring>

#include "engine/video/image_file.h"
#include "game/ui/flash_host.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/image.h"
#include "libs/flinta/membuf.h"

namespace kovo::ui {

namespace {

FlashBitmapInfo::ImageKind KindOf(const flinta::ImageBase& image) {
  switch (image.kind()) {
    case flinta::ImageBase::kRGB: return FlashBitmapInfo::kRGB;
    case flinta::ImageBase::kRGBA: return FlashBitmapInfo::kRGBA;
    // Any kind other than RGB and RGBA is taken as one byte per pixel, which also sets the row
    // length the constructor copies.
    default: return FlashBitmapInfo::kAlpha;
  }
}

}  // namespace

const char* FlashBitmapInfo::TextureName(ImageKind kind) {
  return kind == kRGB ? "Unnamed888" : kind == kRGBA ? "Unnamed8888" : "Unnamed8";
}

const char* FlashBitmapInfo::FormatText(ImageKind kind) { return kind == kRGB ? "888" : kind == kRGBA ? "8888" : "8"; }

int FlashBitmapInfo::BytesPerPixel(ImageKind kind) { return kind == kRGB ? 3 : kind == kRGBA ? 4 : 1; }

FlashBitmapInfo::FlashBitmapInfo(FlashRenderHandler* owner, const flinta::BitmapDescriptor& request)
    : BitmapInfo(request.width, request.height), owner_(owner), kind_(request.kind), name_(request.name) {
  using Descriptor = flinta::BitmapDescriptor;
  switch (request.kind) {
    case Descriptor::kImage:
    case Descriptor::kNamedImage:
    case Descriptor::kNamedImageB:
      if (const flinta::ImageBase* image = request.image) {
        imageKind_ = KindOf(*image);
        // The source rows may be padded to pitch, while pixels_ holds them without gaps. An RGB
        // image 3 pixels wide with a pitch of 12 has rowBytes 9, so row 1 is read at byte 12 and
        // stored at byte 9.
        const int rowBytes = image->width() * BytesPerPixel(imageKind_);
        setSize(image->width(), image->height());
        pixels_.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(image->height()));
        for (int y = 0; y < image->height(); ++y) {
          std::memcpy(pixels_.data() + static_cast<size_t>(y) * rowBytes,
                      image->pixels() + static_cast<int64_t>(y) * image->pitch(), static_cast<size_t>(rowBytes));
        }
      }
      break;
    case Descriptor::kFileImage:
      if (auto* handle = static_cast<FlashBitmapHandle*>(request.object)) {
        texture_ = std::move(handle->texture);
        delete handle;
        // The texture's own size replaces the requested one. imageKind_ stays kNoImage here, which
        // makes getTexture return this texture without trying to fill it.
        if (texture_ != nullptr) setSize(texture_->GetWidth(), texture_->GetHeight());
      }
      break;
    case Descriptor::kObject:
      // The buffer the request points at lives only for the call.
      if (const auto* buffer = static_cast<const flinta::membuf*>(request.object); buffer != nullptr && buffer->size() > 0) {
        buffer_.assign(buffer->data(), buffer->data() + buffer->size());
      }
      break;
    default:
      break;
  }
}

FlashBitmapInfo::FlashBitmapInfo(FlashRenderHandler* owner, int width, int height, const uint8_t* rgba, const char* name)
    : BitmapInfo(width, height), owner_(owner), kind_(flinta::BitmapDescriptor::kImage), name_(name), imageKind_(kRGBA) {
  // Reads width * height * 4 bytes, so rgba must hold that many.
  pixels_.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

FlashBitmapInfo::~FlashBitmapInfo() = default;

void FlashBitmapInfo::releaseImage() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity. The
  // image kind and the texture stay, so drawing can go on.
  std::vector<uint8_t>().swap(pixels_);
  std::vector<uint8_t>().swap(buffer_);
}

bool FlashBitmapInfo::isAlphaOnly() const { return texture_ != nullptr && texture_->GetFormat() == video::kTexA8; }

void FlashBitmapInfo::upload(const uint8_t* pixels, int width, int height, int bytesPerPixel) {
  // Raised before the checks, because the glyph atlas returns early and still needs getTexture to
  // look at it again.
  uploadPending_ = true;
  // The first vector glyph atlas is read from the atlas itself, by region.
  if (owner_ != nullptr && owner_->IsGlyphAtlasBitmap(this)) return;
  if (pixels == nullptr || width <= 0 || height <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 4)) return;
  imageKind_ = bytesPerPixel == 1 ? kAlpha : kRGBA;
  setSize(width, height);
  pixels_.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel);
}

bool FlashBitmapInfo::DecodeNative() {
  video::DecodedImage decoded;
  if (!decoded.Decode(buffer_.data(), buffer_.size())) return false;
  const int components = decoded.GetComponents();
  imageKind_ = components == 3 ? kRGB : components == 4 ? kRGBA : components == 1 ? kAlpha : kNoImage;
  // Two components, for example, match no image kind. The buffer is then kept, so the next
  // getTexture tries to decode again; after a success it is freed and the decoding never repeats.
  if (imageKind_ == kNoImage) return false;
  setSize(decoded.GetWidth(), decoded.GetHeight());
  pixels_.assign(decoded.GetPixels(), decoded.GetPixels() + static_cast<size_t>(decoded.GetWidth()) *
                                                              static_cast<size_t>(decoded.GetHeight()) * components);
  std::vector<uint8_t>().swap(buffer_);
  return true;
}

video::TextureResourcePtr FlashBitmapInfo::MakeTexture() const {
  video::TextureResourcePtr texture = video::CreateTextureResource();
  if (texture == nullptr) return nullptr;
  const ImageKind kind = imageKind_ == kNoImage ? kAlpha : imageKind_;
  if (!texture->CreateByFormatName(String(TextureName(kind)), FormatText(kind), getWidth(), getHeight())) return nullptr;
  return texture;
}

video::TexturePtr FlashBitmapInfo::getTexture() {
  // Decoding has to come first, since it sets the imageKind_, size and pixels_ that the steps
  // below test.
  if (imageKind_ == kNoImage && !buffer_.empty() && std::strcmp(name_.c_str(), kNativeName) == 0) DecodeNative();
  const bool glyphAtlas = owner_ != nullptr && owner_->IsGlyphAtlasBitmap(this);
  const uint8_t* pixels = glyphAtlas ? owner_->GlyphAtlasPixels() : (pixels_.empty() ? nullptr : pixels_.data());
  if (glyphAtlas && imageKind_ == kNoImage) imageKind_ = owner_->GlyphAtlasBytesPerPixel() == 1 ? kAlpha : kRGBA;
  if ((texture_ != nullptr && !uploadPending_) || (imageKind_ == kNoImage && !glyphAtlas)) return texture_;
  if (texture_ == nullptr) {
    if (getWidth() <= 0 || getHeight() <= 0) return nullptr;
    texture_ = MakeTexture();
    if (texture_ == nullptr) return nullptr;
    uploadPending_ = true;
  }
  // Without pixels the flag stays raised, so a later call fills the texture once there are some.
  if (pixels == nullptr) return texture_;
  if (glyphAtlas) {
    // With both textures in place a full upload is skipped. Only the first fill writes the whole
    // atlas, to both textures, so that they start out equal.
    if (secondTexture_ != nullptr) {
      uploadPending_ = false;
      return texture_;
    }
    secondTexture_ = MakeTexture();
    if (secondTexture_ != nullptr) secondTexture_->UploadLevel(0, pixels);
  }
  texture_->UploadLevel(0, pixels);
  uploadPending_ = false;
  return texture_;
}

void FlashBitmapInfo::swapGlyphTextures() {
  // Each stamp tells how far its own texture is complete, so the stamps must move together with
  // the textures.
  std::swap(texture_, secondTexture_);
  std::swap(drawnStamp, uploadStamp);
}

}  // namespace kovo::ui
