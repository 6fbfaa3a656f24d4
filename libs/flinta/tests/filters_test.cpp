/*
 * Checks reading filter lists, the Gaussian kernel and the blur built on it. Lists made by
 * FilterListWriter are read back through a memory file and compared as short text records,
 * together with the bytes consumed. The kernel is held against a separate evaluation in python3.
 * The blur tests then use makeGaussianKernel themselves to work out the expected bytes, so they
 * rest on the kernel test. Exact blurs are compared with a plain windowed sum, on four lanes and
 * on eight.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tests/filter_writer.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::FilterListWriter;

struct Read {
  Effect effect;
  int consumed = 0;
  bool ok = false;
};

// The position after reading equals the bytes consumed, as the stream starts at the front of the
// file.
Read readList(const Bytes& bytes) {
  Read r;
  File* file = createMemoryFile(bytes.data(), static_cast<int>(bytes.size()));
  {
    // The stream lives in a block of its own so that it is gone before the file it reads from is
    // deleted.
    Stream stream(file, false);
    stream.setDataEnd(static_cast<int>(bytes.size()));
    r.ok = readFilterList(&stream, &r.effect);
    r.consumed = stream.getPosition();
  }
  delete file;
  return r;
}

// Turns a filter into one line of text, so that a whole list compares as strings and a failure
// prints readable fields. Strength is shown to six digits: 0x80 and 2 give 2 + 128 / 255 =
// 2.50196.
std::string describe(const Filter& f) {
  char text[160];
  switch (f.type) {
    case Filter::kDropShadow:
    case Filter::kGlow:
      std::snprintf(text, sizeof text, "%d c%d,%d,%d,%d b%g,%g a%g d%g s%.6g f%d,%d,%d,%d p%d", f.type, f.color.r,
                    f.color.g, f.color.b, f.color.a, f.blurX, f.blurY, f.angle, f.distance, f.strength,
                    f.flagBytes[0], f.flagBytes[1], f.flagBytes[2], f.flags, f.passes);
      break;
    case Filter::kBlur:
      std::snprintf(text, sizeof text, "1 b%g,%g p%d", f.blurX, f.blurY, f.passes);
      break;
    case Filter::kColorMatrix:
      // The entries are picked to show the storage order. The list holds the matrix by rows, 1, 2
      // in the first and 3 starting the second; in the record the 2 is at index 4 and the 3 at
      // index 1, so it is kept by columns.
      std::snprintf(text, sizeof text, "6 m%g,%g,%g o%g,%g", f.matrix[0], f.matrix[4], f.matrix[1], f.offsets[0],
                    f.offsets[3]);
      break;
    default:
      std::snprintf(text, sizeof text, "%d", f.type);
  }
  return text;
}

TEST(FilterList, WrittenListsToRecordsAndConsumedBytes) {
  // Every fifth value is an offset and is divided by 256 when read: 255 becomes 0.996094 and 512
  // becomes 2.
  const float matrix[20] = {1, 2, 0, 0, 255, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 512};
  struct Case {
    const char* why;
    Bytes bytes;
    std::vector<std::string> records;
    // Written as sums of the parts. The first drop shadow has 1 byte of count, 1 of type, 4 of
    // colour, 16 for four fixed numbers and 3 for strength and flags, 25 in all.
    int consumed;
    // False when an unknown type is met. Its length cannot be known, so the blur behind it is not
    // read, but the record before it is kept. Running out of data is no failure: the missing bytes
    // read as 0, so the second filter of the short list gets type 0 and comes out as an empty drop
    // shadow.
    bool ok;
  };
  const Case cases[] = {
      {"a drop shadow of strength 1.0 (0x00, 0x01)",
       FilterListWriter().dropShadow({10, 20, 30, 40}, 4, 4, 0.5, 2, 0x00, 1, true, false, 0x80).bytes(),
       {"0 c10,20,30,40 b4,4 a0.5 d2 s1 f1,0,1,128 p0"}, 1 + 1 + 4 + 16 + 3, true},
      {"strength 2.5 stored as 0x80, 0x02",
       FilterListWriter().dropShadow({0, 0, 0, 255}, 1, 1, 0, 0, 0x80, 2, false, true, 0).bytes(),
       {"0 c0,0,0,255 b1,1 a0 d0 s2.50196 f0,1,0,0 p0"}, 25, true},
      {"a blur keeps its passes",
       FilterListWriter().blur(0, 4, 3).bytes(), {"1 b0,4 p3"}, 1 + 1 + 9, true},
      {"a glow stores the marker 1",
       FilterListWriter().glow({1, 2, 3, 4}, 2, 2, 0, 1, false, false, 0).bytes(),
       {"2 c1,2,3,4 b2,2 a0 d0 s1 f0,0,0,0 p1"}, 1 + 1 + 4 + 8 + 3, true},
      {"a colour matrix offset of 255 reads 255/256",
       FilterListWriter().colorMatrix(matrix).bytes(), {"6 m1,2,3 o0.996094,2"}, 1 + 1 + 80, true},
      {"bevel, gradients and convolution are consumed and dropped: the blur after them reads",
       FilterListWriter().bevel().gradient(4, 3).gradient(7, 2).convolution(3, 2).blur(1, 2, 1).bytes(),
       {"1 b1,2 p1"}, 1 + (1 + 8 + 16 + 3) + (1 + 1 + 12 + 3 + 16 + 3) + (1 + 1 + 8 + 2 + 16 + 3) +
                           (1 + 2 + 8 + 24 + 4 + 1) + 10,
       true},
      {"an unknown type ends the list", FilterListWriter().blur(1, 1, 1).rawType(9).blur(2, 2, 2).bytes(),
       {"1 b1,1 p1"}, 1 + 10 + 1, false},
      {"a list cut short reads zeros, and stops at the data end", Bytes{2, 1, 0, 0}, {"1 b0,0 p0", "0 c0,0,0,0 b0,0 a0 d0 s0 f0,0,0,0 p0"}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Read r = readList(c.bytes);
    std::vector<std::string> records;
    for (const Filter& f : r.effect.filters) records.push_back(describe(f));
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.ok, c.ok);
  }
}

// The kernel as python3 evaluates the formula, or empty when python3 is not there.
std::vector<double> pythonKernel(int radius) {
  // The kernel has a deviation of half the radius and is divided by its sum, so the factor in
  // front cancels out. Radius 1 gives exp(-2) = 0.135 on each side of 1, and after the division
  // 0.107, 0.787, 0.107.
  char command[400];
  std::snprintf(command, sizeof command,
                "python3 -c \"import math\nr=%d\ns=r/2\nw=[(1/(s*2.5066283))*math.exp(-k*k/(2*s*s)) for k in "
                "range(-r,r+1)]\nt=sum(w)\nprint(' '.join(repr(x/t) for x in w))\" 2>/dev/null",
                radius);
  std::vector<double> weights;
  FILE* pipe = popen(command, "r");
  // A shell without python3 still opens the pipe but writes nothing to it, so both kinds of
  // failure end in an empty vector.
  if (!pipe) return weights;
  char line[8192];
  std::string text;
  while (std::fgets(line, sizeof line, pipe)) text += line;
  pclose(pipe);
  std::istringstream in(text);
  double w;
  while (in >> w) weights.push_back(w);
  return weights;
}

TEST(GaussianKernel, MatchesAnIndependentEvaluation) {
  for (int radius = 1; radius <= 16; ++radius) {
    const std::vector<double> expected = pythonKernel(radius);
    if (expected.empty()) GTEST_SKIP() << "python3 is not installed";
    // Has to stop the test on failure, because the loop below indexes expected by the kernel's
    // length.
    ASSERT_EQ(expected.size(), static_cast<size_t>(2 * radius + 1));
    std::vector<float> weights(2 * radius + 1);
    makeGaussianKernel(weights.data(), radius);
    for (int k = 0; k <= 2 * radius; ++k) EXPECT_NEAR(weights[k], expected[k], 1e-6) << radius << " " << k;
  }
}

// Pixels packed without gaps between rows. A view points into the vector, so the image must
// outlive it.
struct Image {
  Image(int w, int h, int bpp) : width(w), height(h), bpp(bpp), pixels(static_cast<size_t>(w) * h * bpp) {}
  ImageView view() { return ImageView{pixels.data(), 0, 0, width, height, width * bpp, bpp}; }
  uint8_t& at(int x, int y, int c = 0) { return pixels[(static_cast<size_t>(y) * width + x) * bpp + c]; }
  int width, height, bpp;
  std::vector<uint8_t> pixels;
};

TEST(Blur, PassesOnOneAndFourBytePixels) {
  // A vertical one-pixel line blurred horizontally: its neighbourhood holds the weights x 255.
  const int radius = 4;
  // The line at 10 with radius 4 reaches from 6 to 14, clear of both edges, and each window holds
  // just one lit pixel. The result is thus a single weight times 255.
  Image source(21, 3, 1);
  for (int y = 0; y < 3; ++y) source.at(10, y) = 255;
  Image target(21, 3, 1);
  Filter blur;
  blur.type = Filter::kBlur;
  blur.blurX = radius;
  ImageView s = source.view();
  ImageView d = target.view();
  applyFilter(blur, &s, &d);
  float weights[2 * radius + 1];
  makeGaussianKernel(weights, radius);
  for (int k = -radius; k <= radius; ++k) {
    // The cast drops the fraction, as the blur does; rounding would differ by one in places.
    EXPECT_EQ(target.at(10 + k, 1), static_cast<uint8_t>(weights[k + radius] * 255)) << k;
  }
  EXPECT_EQ(target.at(10 + radius + 1, 1), 0);

  struct Case {
    const char* why;
    float blurX, blurY;
    bool changes;
  };
  const Case cases[] = {
      {"blur x 0 and blur y 4 runs only the vertical pass", 0, 4, true},
      {"radius 0 leaves the buffers unchanged", 0, 0, false},
      {"radius 0.5 is no pass (its kernel would be NaN)", 0.5f, 0.5f, false},
      {"radius 40000 is clamped to 255", 40000, 40000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Image dot(9, 9, 1);
    dot.at(4, 4) = 200;
    Image out(9, 9, 1);
    // A fill of 7 makes an untouched target recognisable. A pass that ran would write over it,
    // with 0 where nothing spreads.
    std::fill(out.pixels.begin(), out.pixels.end(), 7);
    const std::vector<uint8_t> before = out.pixels;
    Filter f;
    f.type = Filter::kBlur;
    f.blurX = c.blurX;
    f.blurY = c.blurY;
    ImageView sv = dot.view();
    ImageView dv = out.view();
    applyFilter(f, &sv, &dv);
    EXPECT_EQ(out.pixels != before, c.changes);
    if (c.blurX == 0 && c.blurY > 0) {
      EXPECT_EQ(out.at(3, 4), 0) << "nothing spread sideways";
      EXPECT_GT(out.at(4, 3), 0) << "spread vertically";
    }
    // The weights add up to 1, so no sum can be brighter than the single 200 in the source.
    for (uint8_t v : out.pixels) EXPECT_LE(v, 200);
  }

  // Four bytes: colour channels come out premultiplied by alpha.
  Image colour(1, 1, 4);
  colour.at(0, 0, 0) = 200;
  colour.at(0, 0, 1) = 100;
  colour.at(0, 0, 2) = 50;
  colour.at(0, 0, 3) = 128;
  Image colourOut(1, 1, 4);
  Filter wide;
  wide.type = Filter::kBlur;
  wide.blurX = 2;
  ImageView cs = colour.view();
  ImageView cd = colourOut.view();
  applyFilter(wide, &cs, &cd);
  // With one pixel only the middle weight, 0.4026, applies, and the part of the window outside the
  // image adds nothing. Alpha becomes 0.4026 * 128 = 51; red is first scaled by 128 / 255 to 100.4
  // and becomes 40.
  float w2[5];
  makeGaussianKernel(w2, 2);
  EXPECT_EQ(colourOut.at(0, 0, 3), static_cast<uint8_t>(w2[2] * 128));
  EXPECT_EQ(colourOut.at(0, 0, 0), static_cast<uint8_t>(w2[2] * 128 / 255.0f * 200));
}

// The windowed sum written out pixel by pixel, on 1-byte pixels: the blur must give exactly these
// bytes however it is computed.
void referencePass(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, int width, int height, int radius,
                   bool horizontal) {
  std::vector<float> weights(2 * radius + 1);
  makeGaussianKernel(weights.data(), radius);
  const int lines = horizontal ? height : width;
  const int n = horizontal ? width : height;
  for (int line = 0; line < lines; ++line) {
    for (int j = 0; j < n; ++j) {
      float sum = 0;
      // The window is cut at the image's edges: with j = 1 and radius 3, k starts at -1. The
      // weights left are not scaled up again, so edges come out darker.
      for (int k = -std::min(j, radius); k <= std::min(radius, n - 1 - j); ++k) {
        const int x = horizontal ? j + k : line;
        const int y = horizontal ? line : j + k;
        sum += weights[k + radius] * in[static_cast<size_t>(y) * width + x];
      }
      // The sum is held at 255 before the cast, because converting a larger float to a byte is
      // undefined.
      const int x = horizontal ? j : line;
      const int y = horizontal ? line : j;
      (*out)[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::min(sum, 255.0f));
    }
  }
}

TEST(Blur, OneBytePixelsMatchTheWindowedSumExactly) {
  struct Case {
    int width, height;
    float blurX, blurY;
  };
  // Widths off and on the blocks the blur works in, radii past the image, one pass or both, and
  // images taller than the vertical pass's window of rows.
  const Case cases[] = {{256, 256, 8, 8}, {37, 19, 3, 5}, {5, 40, 12, 1}, {33, 2, 255, 255}, {1, 1, 2, 2},
                        {64, 7, 0, 6},    {17, 64, 9, 0}, {70, 300, 1, 30}};
  // Four lanes at a time, then eight where the processor has them: the same bytes. The blur goes
  // back to its own choice at the end, whatever fails.
  struct Restore {
    // A failed ASSERT returns from the middle of the test, and the destructor runs on that way out
    // too.
    ~Restore() { useWideBlurLanes(true); }
  } restore;
  for (const bool wide : {false, true}) {
    // The call answers with the setting now in force. Where eight lanes cannot be had, that is not
    // the one asked for, and the round is skipped.
    if (useWideBlurLanes(wide) != wide) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " blur " + std::to_string(c.blurX) +
                   "," + std::to_string(c.blurY) + (wide ? " on eight lanes" : " on four lanes"));
      // The images sit inside larger buffers (an offset view with a wider pitch); the frame around
      // them must stay as it was.
      const int border = 3;
      const int pitch = c.width + 2 * border;
      const int rows = c.height + 2 * border;
      std::vector<uint8_t> source(static_cast<size_t>(pitch) * rows), target(source.size());
      for (size_t i = 0; i < source.size(); ++i) {
        // The same scattered bytes on every run, with every seventh raised to at least 240 so that
        // bright values are covered.
        source[i] = static_cast<uint8_t>(((i * 2654435761u) >> 24) | ((i % 7) == 0 ? 0xF0 : 0));
        target[i] = static_cast<uint8_t>(i * 31);
      }
      // The reference gets the image without its frame, so a blur that read frame pixels into its
      // windows would give other bytes.
      std::vector<uint8_t> image(static_cast<size_t>(c.width) * c.height);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          image[static_cast<size_t>(y) * c.width + x] = source[static_cast<size_t>(y + border) * pitch + x + border];
      std::vector<uint8_t> expected = image;
      // The horizontal pass comes first and its result is cut to bytes before the vertical one
      // reads it. Swapping the two could change the last digit.
      if (c.blurX > 0) {
        std::vector<uint8_t> pass(expected.size());
        referencePass(expected, &pass, c.width, c.height, static_cast<int>(c.blurX), true);
        expected = pass;
      }
      if (c.blurY > 0) {
        std::vector<uint8_t> pass(expected.size());
        referencePass(expected, &pass, c.width, c.height, static_cast<int>(c.blurY), false);
        expected = pass;
      }
      const std::vector<uint8_t> targetBefore = target;
      Filter f;
      f.type = Filter::kBlur;
      f.blurX = c.blurX;
      f.blurY = c.blurY;
      ImageView s{source.data(), border, border, c.width, c.height, pitch, 1};
      ImageView d{target.data(), border, border, c.width, c.height, pitch, 1};
      applyFilter(f, &s, &d);
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < pitch; ++x) {
          const size_t at = static_cast<size_t>(y) * pitch + x;
          const bool inside = x >= border && x < border + c.width && y >= border && y < border + c.height;
          const uint8_t want =
              inside ? expected[static_cast<size_t>(y - border) * c.width + x - border] : targetBefore[at];
          // Positions are given relative to the image, so a negative one, or one past its size,
          // means that the frame was written to.
          ASSERT_EQ(target[at], want) << "at " << x - border << "," << y - border;
        }
      }
    }
  }
}

TEST(Blur, ShadowCopiesAndGlowClears) {
  Image source(4, 2, 1);
  for (size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = static_cast<uint8_t>(i * 9);
  Image target(4, 2, 1);
  Filter shadow;
  shadow.type = Filter::kDropShadow;
  ImageView s = source.view();
  ImageView d = target.view();
  applyFilter(shadow, &s, &d);
  EXPECT_EQ(target.pixels, source.pixels);
  Filter glow;
  glow.type = Filter::kGlow;
  // The target still holds the shadow's copy here, so the zeros must have been written by the
  // glow.
  applyFilter(glow, &s, &d);
  EXPECT_EQ(target.pixels, std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace flinta
