// em:graph images printed by Ghostscript from kolmo's output: every image,
// in each format and depth, prints pixel for pixel as its one-bit form
// (pure white stays white, every other colour is black), one dot per pixel
// and at two and three dots per pixel. The expected page is made by the test
// from the pixels it wrote. Fixtures come from the test kit's image writer
// and from ImageMagick, which converts the test's own PPM pictures.
// Damaged, truncated and oversized images give their messages and a
// complete output.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "image_writer.h"

using namespace e2e;
using testkit::BmpForm;
using testkit::DviWriter;
using testkit::IndexedImage;
using testkit::PcxForm;
using testkit::Rgb;
using Bytes = std::vector<uint8_t>;

namespace {

const Rgb white{255, 255, 255};
const Rgb black{0, 0, 0};

// Colours close to white that must print black, and a few others. When
// ImageMagick makes a palette it takes colours one step from white for white,
// so its palette fixtures get near-whites a few steps further off.
std::vector<Rgb> colours(size_t n, bool one_step = true) {
  std::vector<Rgb> p = {white, black};
  if (one_step)
    p.insert(p.end(), {{255, 255, 254}, {254, 255, 255}});
  else
    p.insert(p.end(), {{250, 250, 250}, {255, 255, 245}});
  p.insert(p.end(), {{255, 0, 0}, {0, 0, 255}});
  for (int i = 0; p.size() < n; i++)
    p.push_back(Rgb{uint8_t((40 + 37 * i) % 200), uint8_t((200 + 23 * i) % 220),
                    uint8_t((90 + 51 * i) % 230)});
  p.resize(n);
  return p;
}

// The display colours that version 3 PCX files with planes assume.
std::vector<Rgb> display_colours() {
  return {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {128, 128, 128},
          {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
}

constexpr int picture_width = 37;  // not a multiple of 8: rows end in padding bits
constexpr int picture_height = 23;

// One fixture: a picture and the file that holds it. `make` writes the file
// into the scratch directory; false (with a reason) when it cannot.
struct Fixture {
  std::string name;
  IndexedImage picture;
  std::function<bool(const Fixture&, std::string&)> make;
};

bool write_fixture(const std::string& name, const Bytes& bytes, std::string& why) {
  if (write_bytes(in_scratch(name), bytes)) return true;
  why = "cannot write " + name;
  return false;
}

bool have_imagemagick() {
  static int have = -1;
  if (have < 0) {
    RunResult r = run("convert", {"-version"});
    have = r.exit_code == 0 && r.out.find("Version: ImageMagick") != std::string::npos;
  }
  return have == 1;
}

// Bytes of a file in the scratch directory.
Bytes file_bytes(const std::string& name) {
  std::string text = read_file(in_scratch(name));
  return Bytes(text.begin(), text.end());
}

uint32_t le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--) v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
  return v;
}

// Converts the picture with ImageMagick into `format` ("BMP3", "BMP2",
// "BMP", "PCX") and checks that the file has the form asked for: the BMP
// info header size, bits per pixel and compression, or the PCX bits per pixel.
std::function<bool(const Fixture&, std::string&)> imagemagick(std::string format,
                                                              std::vector<std::string> options,
                                                              uint32_t info_size, uint32_t bits,
                                                              uint32_t compression) {
  return [=](const Fixture& f, std::string& why) {
    if (!have_imagemagick()) {
      why = "ImageMagick's convert is not installed";
      return false;
    }
    std::string ppm = f.name + ".ppm";
    if (!write_file(in_scratch(ppm), testkit::ppm_file(f.picture))) return false;
    std::vector<std::string> args = {ppm};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(format + ":" + f.name);
    RunResult r = run("convert", args);
    if (r.exit_code != 0) {
      why = "convert failed: " + r.err;
      return false;
    }
    Bytes b = file_bytes(f.name);
    std::string got;
    if (format == "PCX") {
      if (b.size() > 3 && b[3] == bits) return true;
      got = "PCX of " + std::to_string(b.size() > 3 ? b[3] : 0) + " bits";
    } else {
      uint32_t size = le(b, 14, 4);
      uint32_t depth = size == 12 ? le(b, 24, 2) : le(b, 28, 2);
      uint32_t coding = size == 12 ? 0 : le(b, 30, 4);
      if (size == info_size && depth == bits && coding == compression) return true;
      got = "BMP info " + std::to_string(size) + ", " + std::to_string(depth) +
            " bits, compression " + std::to_string(coding);
    }
    ADD_FAILURE() << f.name << ": ImageMagick wrote " << got;
    return false;
  };
}

std::function<bool(const Fixture&, std::string&)> written(
    std::function<Bytes(const IndexedImage&)> writer) {
  return [=](const Fixture& f, std::string& why) {
    return write_fixture(f.name, writer(f.picture), why);
  };
}

IndexedImage picture(size_t n, uint32_t seed, bool one_step = true) {
  return testkit::pattern_image(picture_width, picture_height, colours(n, one_step), seed);
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> all;
  auto add = [&](std::string name, IndexedImage p,
                 std::function<bool(const Fixture&, std::string&)> make) {
    all.push_back(Fixture{std::move(name), std::move(p), std::move(make)});
  };
  uint32_t seed = 1;
  // The test kit's writer.
  add("msp1.msp", picture(2, seed++),
      written([](const IndexedImage& p) { return testkit::msp_file(p, 1); }));
  add("msp2.msp", picture(2, seed++),
      written([](const IndexedImage& p) { return testkit::msp_file(p, 2); }));
  add("one-plane.pcx", picture(2, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{5, 1, 1, false});
      }));
  add("four-planes.pcx", picture(16, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{5, 1, 4, false});
      }));
  add("four-bits.pcx", picture(16, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{5, 4, 1, false});
      }));
  add("version0.pcx", picture(16, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{0, 1, 4, false});
      }));
  add("version2.pcx", picture(16, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{2, 4, 1, false});
      }));
  // Version 3 files carry no palette of their own: the header's entries,
  // all white here, are not read.
  IndexedImage bw = testkit::pattern_image(picture_width, picture_height, {black, white}, seed++);
  add("version3-bw.pcx", bw, written([](const IndexedImage& p) {
        IndexedImage none = p;
        none.palette = {white, white};
        return pcx_file(none, PcxForm{3, 1, 1, false});
      }));
  IndexedImage display =
      testkit::pattern_image(picture_width, picture_height, display_colours(), seed++);
  add("version3-planes.pcx", display, written([](const IndexedImage& p) {
        IndexedImage none = p;
        none.palette.assign(16, white);
        return pcx_file(none, PcxForm{3, 1, 4, false});
      }));
  add("eight-bits.pcx", picture(40, seed++), written([](const IndexedImage& p) {
        return pcx_file(p, PcxForm{5, 8, 1, true});
      }));
  add("rle4.bmp", picture(16, seed++), written([](const IndexedImage& p) {
        return bmp_file(p, BmpForm{40, 4, 2});
      }));
  add("rle4-short-palette.bmp", picture(5, seed++), written([](const IndexedImage& p) {
        return bmp_file(p, BmpForm{40, 4, 2});
      }));
  add("header108.bmp", picture(40, seed++), written([](const IndexedImage& p) {
        return bmp_file(p, BmpForm{108, 8, 0, 0, 10});
      }));
  add("header124.bmp", picture(16, seed++), written([](const IndexedImage& p) {
        return bmp_file(p, BmpForm{124, 4, 2});
      }));
  // ImageMagick's forms: BMP3 (40-byte header), BMP2 (12-byte header), its
  // default BMP (124-byte header) and 8-bit PCX.
  add("im3-1.bmp", picture(2, seed++, false), imagemagick("BMP3", {"-type", "Palette"}, 40, 1, 0));
  add("im3-4.bmp", picture(9, seed++, false),
      imagemagick("BMP3", {"-type", "Palette", "-compress", "None"}, 40, 4, 0));
  add("im3-8.bmp", picture(40, seed++, false),
      imagemagick("BMP3", {"-type", "Palette", "-compress", "None"}, 40, 8, 0));
  add("im3-24.bmp", picture(40, seed++), imagemagick("BMP3", {"-type", "TrueColor"}, 40, 24, 0));
  add("im3-rle8.bmp", picture(40, seed++, false),
      imagemagick("BMP3", {"-type", "Palette", "-compress", "RLE"}, 40, 8, 1));
  add("im2-1.bmp", picture(2, seed++, false), imagemagick("BMP2", {"-type", "Palette"}, 12, 1, 0));
  add("im2-4.bmp", picture(9, seed++, false), imagemagick("BMP2", {"-type", "Palette"}, 12, 4, 0));
  add("im2-8.bmp", picture(40, seed++, false), imagemagick("BMP2", {"-type", "Palette"}, 12, 8, 0));
  add("im2-24.bmp", picture(40, seed++), imagemagick("BMP2", {"-type", "TrueColor"}, 12, 24, 0));
  add("im-124.bmp", picture(40, seed++), imagemagick("BMP", {"-type", "TrueColor"}, 124, 24, 0));
  add("im-8.pcx", picture(40, seed++, false), imagemagick("PCX", {"-type", "Palette"}, 0, 8, 0));
  return all;
}

// Where a fixture's three copies go, in milli-inches from the DVI origin:
// one row of the page per fixture, the copies side by side.
constexpr int row_height = 300;
constexpr int copy_left[3] = {0, 200, 500};

int to_pixels(int milli_inches, int dpi) { return milli_inches * dpi / 1000; }

// The size special of `scale` dots per pixel, in big points (exact in
// two decimals at 300 and 600 dpi).
std::string size_words(int scale, int dpi) {
  char text[64];
  snprintf(text, sizeof text, " %.2fbp %.2fbp", scale * picture_width * 72.0 / dpi,
           scale * picture_height * 72.0 / dpi);
  return text;
}

class ImagesRender : public ::testing::TestWithParam<int> {};

TEST_P(ImagesRender, EachImagePrintsPixelForPixel) {
  E2E_NEED("gs");
  const int dpi = GetParam();
  std::vector<Fixture> all = fixtures();
  std::vector<const Fixture*> made;
  for (const Fixture& f : all) {
    std::string why;
    if (f.make(f, why))
      made.push_back(&f);
    else
      std::printf("skipped %s: %s\n", f.name.c_str(), why.c_str());
  }
  ASSERT_FALSE(made.empty());
  DviWriter d;
  d.num = 254;
  d.den = 1;
  d.bop({1});
  for (size_t i = 0; i < made.size(); i++) {
    for (int k = 1; k <= 3; k++) {
      d.push();
      d.right(copy_left[k - 1]);
      d.down(int32_t(i) * row_height);
      d.special("em:graph " + made[i]->name + (k == 1 ? "" : size_words(k, dpi)));
      d.pop();
    }
  }
  d.eop();
  Converted c = convert(d, {"-D", std::to_string(dpi)});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  EXPECT_EQ(c.run.err.find("em:graph:"), std::string::npos) << c.run.err;
  EXPECT_EQ(c.run.err.find("kolmo:"), std::string::npos) << c.run.err;
  Render r = render(c.ps_path, dpi, dpi);
  ASSERT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.pages.size(), 1u);
  // The PDF writer takes the images without a word.
  if (have_program("ps2pdf")) {
    EXPECT_EQ(ps2pdf_messages(c.ps_path), "");
  }
  const Bitmap& page = r.pages[0];

  Bitmap want;
  want.resize(page.width, page.height);
  for (size_t i = 0; i < made.size(); i++) {
    std::vector<uint8_t> ink = testkit::black_pixels(made[i]->picture);
    for (int k = 1; k <= 3; k++) {
      int x0 = dpi + to_pixels(copy_left[k - 1], dpi);
      int y0 = dpi + to_pixels(int(i) * row_height, dpi);
      for (int y = 0; y < picture_height; y++)
        for (int x = 0; x < picture_width; x++)
          if (ink[size_t(y * picture_width + x)] != 0)
            want.fill(x0 + k * x, y0 + k * y, x0 + k * (x + 1), y0 + k * (y + 1));
    }
  }
  EXPECT_TRUE(page == want) << describe_difference(page, want);
  // Each fixture on its own, so that a failure names the image.
  if (page == want) return;
  for (size_t i = 0; i < made.size(); i++) {
    int y0 = dpi + to_pixels(int(i) * row_height, dpi);
    int y1 = y0 + 3 * picture_height;
    bool same = true;
    for (int y = y0; y < y1 && same; y++)
      for (int x = 0; x < page.width && same; x++) same = page.at(x, y) == want.at(x, y);
    EXPECT_TRUE(same) << made[i]->name << " does not print as its pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ImagesRender, ::testing::Values(300, 600));

Bytes cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A damaged image on the page: its file, what it says, and how many of its
// top rows print as the picture (the rest print white); -1 when the image
// writes nothing.
struct Damaged {
  std::string name;
  Bytes file;
  const char* message;  // empty: says nothing
  int rows_shown;
};

// Each image is followed by a rule, which prints only when the image left
// the PostScript around it intact; a truncated image still prints the rows
// it has, and white rows for the rest.
TEST(ImagesDamaged, MessagesAndACompleteOutput) {
  E2E_NEED("gs");
  IndexedImage p = testkit::pattern_image(picture_width, picture_height, colours(6), 7);
  IndexedImage bw = testkit::pattern_image(picture_width, picture_height, {white, black}, 8);
  Bytes pcx2 = pcx_file(bw, PcxForm{5, 2, 1, false});
  Bytes planes5 = pcx_file(bw, PcxForm{5, 1, 1, false});
  planes5[65] = 5;
  IndexedImage wide{2000, 1, {white, black}, Bytes(2000, 1)};
  const size_t bmp_row = (picture_width * 3 + 3) / 4 * 4;
  const size_t msp_row = (picture_width + 7) / 8;
  const std::vector<Damaged> images = {
      {"header.pcx", cut(pcx_file(bw, PcxForm{}), 60), "em:graph: Unable to Read Valid PCX Header",
       -1},
      {"planes.pcx", planes5, "em:graph: Unable to Read Valid PCX Header", -1},
      {"depth.pcx", pcx2, "em:graph: Unable to Decode this PCX file", -1},
      {"header.msp", cut(testkit::msp_file(bw, 1), 20), "em:graph: Unable to Read Valid MSP Header",
       -1},
      {"rle4.bmp", bmp_file(p, BmpForm{40, 8, 2}),
       "em:graph: Can't do BMP RLE4 with 8 bits per pixel", -1},
      {"wide.bmp", bmp_file(wide, BmpForm{40, 24, 0}), "is too wide", -1},
      {"text.pcx", {'t', 'e', 'x', 't'}, "em:graph: text.pcx: File not found", -1},
      // Plainly stored rows: up to 8 missing print white, more refuse the image.
      {"half.bmp", cut(bmp_file(p, BmpForm{40, 24, 0}), 54 + 16 * bmp_row), "", 0},
      {"half.msp", cut(testkit::msp_file(bw, 1), 32 + 15 * msp_row), "", 15},
      {"short.bmp", cut(bmp_file(p, BmpForm{40, 24, 0}), 54 + 14 * bmp_row),
       "em:graph: short.bmp: the file holds 14 of the image's 23 rows; image ignored", -1},
      {"short.msp", cut(testkit::msp_file(bw, 1), 32 + 14 * msp_row),
       "em:graph: short.msp: the file holds 14 of the image's 23 rows; image ignored", -1},
      {"map.msp", cut(testkit::msp_file(bw, 2), 40), "", 0},
  };
  DviWriter d;
  d.num = 254;
  d.den = 1;
  d.bop({1});
  for (size_t i = 0; i < images.size(); i++) {
    ASSERT_TRUE(write_bytes(in_scratch(images[i].name), images[i].file));
    d.push();
    d.down(int32_t(i) * row_height);
    d.special("em:graph " + images[i].name);
    d.right(200);
    d.put_rule(50, 100);
    d.pop();
  }
  d.eop();
  Converted c = convert(d, {"-D", "300"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.err;
  for (const Damaged& image : images) {
    if (*image.message != '\0') {
      EXPECT_NE(c.run.err.find(image.message), std::string::npos) << c.run.err;
    }
  }
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  Render r = render(c.ps_path, 300, 300);
  ASSERT_TRUE(r.ok) << r.messages;
  ASSERT_EQ(r.pages.size(), 1u);

  Bitmap want;
  want.resize(r.pages[0].width, r.pages[0].height);
  for (size_t i = 0; i < images.size(); i++) {
    int y0 = 300 + to_pixels(int(i) * row_height, 300);
    want.fill(300 + 60, y0 - 15, 300 + 90,
              y0);  // the rule, 100 by 50 milli-inches, up from the baseline
    const Damaged& image = images[i];
    if (image.rows_shown < 0) continue;
    const IndexedImage& shown = image.name == "half.bmp" ? p : bw;
    std::vector<uint8_t> ink = testkit::black_pixels(shown);
    // BMP rows come bottom first: those read are at the bottom.
    int first = image.name == "half.bmp" ? picture_height - 16 : 0;
    int last = image.name == "half.bmp" ? picture_height : image.rows_shown;
    for (int y = first; y < last; y++)
      for (int x = 0; x < picture_width; x++)
        if (ink[size_t(y * picture_width + x)] != 0)
          want.fill(300 + x, y0 + y, 301 + x, y0 + y + 1);
  }
  EXPECT_EQ(strays(r.pages[0], want), 0) << describe_difference(r.pages[0], want);
  EXPECT_EQ(strays(want, r.pages[0]), 0) << describe_difference(r.pages[0], want);
}

// A buffer larger than the allocator gives (here the lines of a PCX of four
// planes of 20000 bytes) ends the run before the image is begun.
TEST(ImagesDamaged, OversizedImageEndsTheRunWithACompleteOutput) {
  IndexedImage bw = testkit::pattern_image(picture_width, picture_height, {white, black}, 9);
  Bytes huge = cut(pcx_file(bw, PcxForm{5, 1, 4, false}), 128);
  huge[66] = 20000 & 0xFF;
  huge[67] = 20000 >> 8;
  ASSERT_TRUE(write_bytes(in_scratch("huge.pcx"), huge));
  DviWriter d;
  d.bop({1});
  d.special("em:graph huge.pcx");
  d.eop();
  Converted c = convert(d, {});
  EXPECT_EQ(c.run.exit_code, 1);
  EXPECT_NE(c.run.err.find("! can't allocate more than 64K!"), std::string::npos) << c.run.err;
  EXPECT_TRUE(ends_with(c.ps, kClosingLines));
  EXPECT_EQ(c.ps.find("%%BeginDocument: em:graph"), std::string::npos);
}

}  // namespace
