// JPEG pixels through libjpeg-turbo. The general image library's JPEG decoder shifts by more than a
// word when a damaged file runs out of entropy-coded bits after a marker; libjpeg checks every read,
// so the engine decodes JPEG files with it and keeps the general library for the other formats.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "engine/core/memory.h"
#include "engine/video/image_jpeg.h"

namespace kovo::video {
namespace {

// More scans than any encoder writes: a damaged progressive file can repeat them without end.
constexpr int kMaxScans = 500;

thread_local char t_jpegError[JMSG_LENGTH_MAX];

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void ExitWithError(j_common_ptr info) {
  (*info->err->format_message)(info, t_jpegError);
  longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (a truncated file, stray bytes) leave a decodable image: the pixels libjpeg fills stay.
void IgnoreMessage(j_common_ptr, int) {}

void LimitScans(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) {
    std::snprintf(t_jpegError, sizeof t_jpegError, "too many scans");
    longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
  }
}

// CMYK as libjpeg gives it (Adobe's inverted ink, YCCK already turned into it) to RGB.
uint8_t Ink(uint8_t value, uint8_t black) {
  const unsigned t = unsigned(value) * black + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

}  // namespace

bool IsJpegData(const uint8_t* bytes, size_t length) {
  size_t at = 0;
  while (at < length && bytes[at] == 0xFF) ++at;
  return at > 0 && at < length && bytes[at] == 0xD8;
}

namespace {

// One decode's state, in memory the jump leaves intact: everything libjpeg's error exit must
// release is read back from here after the jump.
struct JpegJob {
  jpeg_decompress_struct info;
  JpegErrors errors;
  jpeg_progress_mgr progress;
  uint8_t* pixels = nullptr;
  uint8_t* row = nullptr;
  int32_t width = 0, height = 0, components = 0;
};

[[noreturn]] void Fail(JpegJob* job, const char* reason) {
  std::snprintf(t_jpegError, sizeof t_jpegError, "%s", reason);
  longjmp(job->errors.jump, 1);
}

// Runs after the jump point is set: any libjpeg error comes back there.
void RunJob(JpegJob* job, const uint8_t* bytes, size_t length) {
  jpeg_decompress_struct& info = job->info;
  jpeg_create_decompress(&info);
  job->progress.progress_monitor = LimitScans;
  info.progress = &job->progress;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
  jpeg_read_header(&info, TRUE);
  const bool ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool grey = info.num_components == 1;
  info.out_color_space = grey ? JCS_GRAYSCALE : ink ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  const int32_t w = int32_t(info.output_width);
  const int32_t h = int32_t(info.output_height);
  const int32_t c = grey ? 1 : 3;
  if (w < 1 || h < 1 || int32_t(info.output_components) != (ink ? 4 : c)) Fail(job, "unsupported JPEG layout");
  const size_t stride = size_t(w) * size_t(c);
  job->pixels = static_cast<uint8_t*>(AllocUninitialized(stride * size_t(h)));
  if (ink) job->row = static_cast<uint8_t*>(AllocUninitialized(size_t(w) * 4));
  if (!job->pixels || (ink && !job->row)) Fail(job, "out of memory");
  while (info.output_scanline < info.output_height) {
    uint8_t* out = job->pixels + stride * info.output_scanline;
    JSAMPROW target = ink ? job->row : out;
    jpeg_read_scanlines(&info, &target, 1);
    if (!ink) continue;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = job->row + 4 * x;
      out[3 * x] = Ink(p[0], p[3]);
      out[3 * x + 1] = Ink(p[1], p[3]);
      out[3 * x + 2] = Ink(p[2], p[3]);
    }
  }
  jpeg_finish_decompress(&info);
  job->width = w;
  job->height = h;
  job->components = c;
}

}  // namespace

uint8_t* DecodeJpegPixels(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                          int32_t* components) {
  JpegJob job;
  std::memset(&job.info, 0, sizeof job.info);
  job.info.err = jpeg_std_error(&job.errors.manager);
  job.errors.manager.error_exit = ExitWithError;
  job.errors.manager.emit_message = IgnoreMessage;
  if (setjmp(job.errors.jump)) {
    jpeg_destroy_decompress(&job.info);
    Free(job.pixels);
    Free(job.row);
    return nullptr;
  }
  RunJob(&job, bytes, length);
  jpeg_destroy_decompress(&job.info);
  Free(job.row);
  *width = job.width;
  *height = job.height;
  *components = job.components;
  return job.pixels;
}

const char* GetJpegError() { return t_jpegError; }

}  // namespace kovo::video
