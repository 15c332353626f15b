// em:graph images as text: the figure environment, the scale, the image
// header and the hexadecimal rows of each format, the file lookup, and the
// messages of damaged, truncated and oversized files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "image_writer.h"
#include "output/primitives.h"
#include "output_fixture.h"
#include "scratch.h"
#include "specials/images.h"
#include "specials/keywords.h"
#include "specials/specials.h"

namespace {

using testkit::BmpForm;
using testkit::IndexedImage;
using testkit::PcxForm;
using testkit::Rgb;
using Bytes = std::vector<uint8_t>;

const Rgb black{0, 0, 0};
const Rgb white{255, 255, 255};
const Rgb red{255, 0, 0};
const Rgb near_white{255, 255, 254};

// 10 by 2: white white black black white white white white black white,
// then a black row. As one-bit rows with white set: CF7F, 003F.
IndexedImage ten_by_two() {
  // The first row's bits are 1100 1111 01, and six unused bits set to 1 make it CF 7F. The black
  // row is ten zeros and the same six ones, 00 3F.
  return IndexedImage{
      10, 2, {black, white}, {1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
}

// 3 by 2 in four colours: white red near-white / black white white.
// Rows with white set: 9F, 7F; BMP writes them bottom first.
IndexedImage three_by_two() {
  // The top row is white, black, black and five unused ones, 1001 1111 or 9F, since neither red
  // nor near_white counts as white.
  return IndexedImage{3, 2, {white, red, near_white, black}, {0, 1, 2, 3, 0, 0}};
}

std::string environment(const std::string& name, const std::string& scale,
                        const std::string& body) {
  return "@beginspecial @setspecial\n%%BeginDocument: em:graph " + name + "\n" + scale +
         "\nscale " + body + "\n%%EndDocument\n@endspecial\n";
}

const char* const image_line = "{currentfile picstr readhexstring pop} image\n";

// Drives dospecial with em:graph specials on files put in a scratch directory and compares the
// PostScript and the messages as text. RUVEZIGRAPH is cleared before and after each test, because
// it adds a place to search and would otherwise leak in from the shell or from the lookup test.
class EmGraph : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // At 300 dots per inch and one dot per pixel, 10 by 2 pixels are 10/300*72 by 2/300*72, which
    // is the scale 2.40 0.48 seen in many of the expected texts.
    settings.hres = settings.vres = 300;
    special_errors = SpecialErrors{};
    path = dir;
    // The pointer goes into path, so a test that assigns path again has to set it again too, as
    // the lookup test does.
    config.fig_path = path.c_str();
    unsetenv("RUVEZIGRAPH");
    // The PostScript current point is already where the specials are met.
    output.last_h = output.cur_h = 0;
    output.last_v = output.cur_v = 0;
  }
  void TearDown() override { unsetenv("RUVEZIGRAPH"); }

  void put(const std::string& name, const Bytes& bytes) const {
    testkit::write_bytes(dir + "/" + name, bytes);
  }

  // What the special wrote, and (in err) what it said.
  static std::string special(std::string text, std::string* err = nullptr) {
    Capture capture;
    testing::internal::CaptureStderr();
    dospecial(text.data(), static_cast<int32_t>(text.size()));
    std::string said = testing::internal::GetCapturedStderr();
    if (err != nullptr) *err = said;
    return capture.text();
  }

  std::string path;
};

TEST_F(EmGraph, EachFormatWritesItsRows) {
  struct Case {
    const char* what;
    const char* name;
    Bytes file;
    const char* special;
    std::string written;
  };
  // Palette entry 15 is the only white one. Indices 7 and 9 differ from 15 only in some of the
  // four planes, so a plane lost in reading would change the row. The pixels 0 1 0 0 1 and three
  // unused ones give 0100 1111, 4F.
  IndexedImage four_planes{5, 1, {}, {0, 15, 7, 9, 15}};
  for (int i = 0; i < 16; i++) four_planes.palette.push_back(Rgb{uint8_t(i * 17), 0, 0});
  four_planes.palette[15] = white;
  // Entries 1 and 3 are both white, so the pixels 1 2 3 0 read white black white black, 1010 1111
  // or AF; mid grey prints black.
  IndexedImage grey{4, 1, {black, white, {128, 128, 128}, white}, {1, 2, 3, 0}};
  // The matrix 10 0 0 -2 0 0 puts the first row at the current point and the following ones below
  // it.
  const std::string pcx_body = "/picstr  2 string def 10 2 1\n[ 10 0 0 -2 0 0 ]\n";
  const std::string pcx_ten =
      environment("a.pcx", "2.40 0.48", pcx_body + image_line + "CF7F\n003F");
  // The unused bits of an MSP row are 0 here, so the first row ends in 40 where PCX and BMP write
  // 7F.
  const std::string msp_ten = environment(
      "a.msp", "2.40 0.48",
      "/picstr 2 string def 10 2 1 [ 10 0 0 -2 0 0 ]\n" + std::string(image_line) + "CF40\n0000");
  // BMP stores the bottom row first, so 7F comes before 9F. The matrix 3 0 0 2 0 2 makes the rows
  // run upwards from one unit below the current point, so the picture fills the same place as a
  // PCX would.
  const std::string bmp_three = environment(
      "a.bmp", "0.72 0.48",
      "/picstr 1 string def 3 2 1 [ 3 0 0 2 0 2 ]\n" + std::string(image_line) + "7F\n9F");
  auto bmp_ten = [](const char* rows) {
    return environment(
        "a.bmp", "2.40 0.48",
        "/picstr 2 string def 10 2 1 [ 10 0 0 2 0 2 ]\n" + std::string(image_line) + rows);
  };
  auto pcx_small = [](const char* scale, const char* head, const char* row) {
    return environment("a.pcx", scale, head + std::string(image_line) + row);
  };
  // Same indices with the palette turned round: the ten pixels flip to give 30BF and FFFF while
  // the unused bits stay 1. A reader that ignored the palette would give CF7F again.
  IndexedImage ten_inverted{10, 2, {white, black}, ten_by_two().index};
  const Case cases[] = {
      {"PCX of version 3, one plane", "a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}),
       "em:graph a.pcx", pcx_ten},
      {"PCX of version 5, header palette", "a.pcx", pcx_file(ten_by_two(), PcxForm{5, 1, 1, false}),
       "em:graph a.pcx", pcx_ten},
      {"PCX of version 0 takes the header palette, here white for index 0", "a.pcx",
       pcx_file(ten_inverted, PcxForm{0, 1, 1, false}), "em:graph a.pcx",
       environment("a.pcx", "2.40 0.48", pcx_body + image_line + "30BF\nFFFF")},
      {"PCX of version 2", "a.pcx", pcx_file(ten_by_two(), PcxForm{2, 1, 1, false}),
       "em:graph a.pcx", pcx_ten},
      {"PCX, 1 bit in 4 planes", "a.pcx", pcx_file(four_planes, PcxForm{5, 1, 4, false}),
       "em:graph a.pcx",
       pcx_small("1.20 0.24", "/picstr  1 string def 5 1 1\n[ 5 0 0 -1 0 0 ]\n", "4F")},
      {"PCX, 4 bits", "a.pcx", pcx_file(grey, PcxForm{5, 4, 1, false}), "em:graph a.pcx",
       pcx_small("0.96 0.24", "/picstr  1 string def 4 1 1\n[ 4 0 0 -1 0 0 ]\n", "AF")},
      {"PCX, 8 bits with the palette at the end", "a.pcx", pcx_file(grey, PcxForm{5, 8, 1, true}),
       "em:graph a.pcx",
       pcx_small("0.96 0.24", "/picstr  1 string def 4 1 1\n[ 4 0 0 -1 0 0 ]\n", "AF")},
      {"MSP version 1", "a.msp", msp_file(ten_by_two(), 1), "em:graph a.msp", msp_ten},
      {"MSP version 2", "a.msp", msp_file(ten_by_two(), 2), "em:graph a.msp", msp_ten},
      {"BMP of 24 bits, rows bottom first", "a.bmp", bmp_file(three_by_two(), BmpForm{40, 24, 0}),
       "em:graph a.bmp", bmp_three},
      {"BMP of 8 bits", "a.bmp", bmp_file(three_by_two(), BmpForm{40, 8, 0}), "em:graph a.bmp",
       bmp_three},
      {"BMP of 4 bits, short header", "a.bmp", bmp_file(three_by_two(), BmpForm{12, 4, 0}),
       "em:graph a.bmp", bmp_three},
      {"BMP run-length coded with 8 bits", "a.bmp", bmp_file(three_by_two(), BmpForm{40, 8, 1}),
       "em:graph a.bmp", bmp_three},
      {"BMP run-length coded with 4 bits", "a.bmp", bmp_file(three_by_two(), BmpForm{40, 4, 2}),
       "em:graph a.bmp", bmp_three},
      {"BMP of 1 bit", "a.bmp", bmp_file(ten_by_two(), BmpForm{40, 1, 0}), "em:graph a.bmp",
       bmp_ten("003F\nCF7F")},
      {"BMP of 1 bit whose entry 0 is white is written inverted", "a.bmp",
       bmp_file(ten_inverted, BmpForm{40, 1, 0}), "em:graph a.bmp", bmp_ten("FFFF\n30BF")},
      {"BMP with a 108-byte header and a gap before the rows", "a.bmp",
       bmp_file(three_by_two(), BmpForm{108, 8, 0, 0, 6}), "em:graph a.bmp", bmp_three},
      {"BMP with a 124-byte header", "a.bmp", bmp_file(three_by_two(), BmpForm{124, 4, 2}),
       "em:graph a.bmp", bmp_three},
      {"a width and a height", "a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}),
       "em:graph a.pcx, 1.5in,2in",
       environment("a.pcx", "108.00 144.00", pcx_body + image_line + "CF7F\n003F")},
      {"a width alone; an unknown unit counts as none", "a.pcx",
       pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}), "em:graph a.pcx 36bp 2furlongs",
       environment("a.pcx", "36.00 0.48", pcx_body + image_line + "CF7F\n003F")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.name, c.file);
    std::string err;
    EXPECT_EQ(special(c.special, &err), c.written);
    EXPECT_EQ(err, "");
  }
}

// A BMP of the size given whose pixel data is `data` as it stands.
Bytes bmp_with(int width, int height, const std::vector<Rgb>& palette, BmpForm form,
               const Bytes& data) {
  // The image supplies only sizes and palette for the headers; its index list is empty because
  // data is used for the pixels. The sizes may thus disagree with the data, and height may be
  // negative for a top-down file.
  IndexedImage image{width, height, palette, {}};
  return testkit::bmp_file_with_data(image, form, data);
}

Bytes truncated(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// A PCX header of a 1-bit image with its sizes as given, and no data.
Bytes pcx_header(int width, int height, int planes, int line_bytes, int bits = 1) {
  Bytes b = pcx_file(IndexedImage{1, 1, {black, white}, {0}}, PcxForm{5, 1, 1, false});
  b.resize(128);
  b[3] = static_cast<uint8_t>(bits);
  b[4] = 10;  // xmin
  // xmin is 10, so xmax is 10 + width - 1, stored low byte first. Width 10 stores 19, width -3
  // stores 6, which is below xmin, and width 65526 stores 65535, the largest 16-bit value.
  b[8] = static_cast<uint8_t>((10 + width - 1) & 0xFF);
  b[9] = static_cast<uint8_t>((10 + width - 1) >> 8);
  b[10] = static_cast<uint8_t>((height - 1) & 0xFF);
  b[11] = static_cast<uint8_t>((height - 1) >> 8);
  b[65] = static_cast<uint8_t>(planes);
  b[66] = static_cast<uint8_t>(line_bytes & 0xFF);
  b[67] = static_cast<uint8_t>(line_bytes >> 8);
  return b;
}

std::string empty_environment(const std::string& name, const std::string& scale) {
  // The result of a header that is accepted but whose pixels cannot be decoded: the scale is
  // already out, so the environment is closed around an empty body.
  return "@beginspecial @setspecial\n%%BeginDocument: em:graph " + name + "\n" + scale +
         "\nscale\n%%EndDocument\n@endspecial\n";
}

// What a BMP named x of width by height pixels writes with these rows.
std::string bmp_rows_of(const std::string& rows, int width = 4, int height = 2) {
  std::string h = std::to_string(height);
  return environment("x", height == 2 ? "0.96 0.48" : "0.96 0.24",
                     "/picstr 1 string def " + std::to_string(width) + " " + h + " 1 [ " +
                         std::to_string(width) + " 0 0 " + h + " 0 " + h + " ]\n" + image_line +
                         rows);
}

TEST_F(EmGraph, DamagedFilesAreReported) {
  struct Case {
    const char* what;
    Bytes file;
    std::string written;
    const char* message;  // on the error stream
  };
  // Cut at 130 bytes, it keeps the 128-byte header and 2 bytes of data. The first row then gets CF
  // followed by 3F, two black pixels and six unused ones, and the row never begun is white.
  Bytes pcx = pcx_file(ten_by_two(), PcxForm{3, 1, 1, false});
  // Cut at 57 bytes, it keeps 54 bytes of headers and one pixel of 3 bytes. That is the black
  // pixel at the left of the bottom row, hence 7F, and the rest is white.
  Bytes bmp = bmp_file(three_by_two(), BmpForm{40, 24, 0});
  std::vector<Rgb> two = {white, black};
  // many is white but for entries 1 and 255. Pixels that a delta skips come out black with it, yet
  // white with the two-entry palette although entry 1 is black there too, so the skipped index is
  // 255.
  std::vector<Rgb> many(256, white);
  many[1] = black;
  many[255] = black;
  // Bottom row: two pixels skipped, two of index 1; top row: one of index 0,
  // one skipped, then the end of the bitmap.
  const Bytes deltas = {0, 2, 2, 0, 2, 1, 0, 0, 1, 0, 0, 2, 1, 0, 0, 1};
  const std::string pcx_head =
      "/picstr  2 string def 10 2 1\n[ 10 0 0 -2 0 0 ]\n" + std::string(image_line);
  const std::string msp_head =
      "/picstr 2 string def 10 2 1 [ 10 0 0 -2 0 0 ]\n" + std::string(image_line);
  // A run of 9 in a row of 4 is cut at the edge, so the bottom row is 0F and nothing spills into
  // the top one. The RLE4 plain run starts at pixel 1, after one black pixel: its indices 0 1 0
  // make the row black white black white, 0101 1111 or 5F, and the message comes although the
  // pixels are right.
  const Case cases[] = {
      {"a PCX header cut short", truncated(pcx, 60), "",
       "kolmo: em:graph: Unable to Read Valid PCX Header\n"},
      {"a PCX of 5 planes", pcx_header(10, 2, 5, 2), "",
       "kolmo: em:graph: Unable to Read Valid PCX Header\n"},
      {"a PCX whose lines are too short for its width", pcx_header(20, 2, 1, 2), "",
       "kolmo: em:graph: Unable to Read Valid PCX Header\n"},
      {"a PCX whose xmax is below its xmin", pcx_header(-3, 2, 1, 2), "",
       "kolmo: em:graph: Unable to Read Valid PCX Header\n"},
      {"a PCX of 2 bits", pcx_header(10, 2, 1, 4, 2), empty_environment("x", "2.40 0.48"),
       "em:graph: Unable to Decode this PCX file\n"},
      {"a PCX whose data ends early: the rest is white", truncated(pcx, 130),
       environment("x", "2.40 0.48", pcx_head + "CF3F\nFFFF"), ""},
      {"an MSP header cut short", truncated(msp_file(ten_by_two(), 1), 20), "",
       "em:graph: Unable to Read Valid MSP Header\n"},
      {"an MSP of version 1 whose rows end early", truncated(msp_file(ten_by_two(), 1), 33),
       environment("x", "2.40 0.48", msp_head + "CFFF\nFFFF"), ""},
      {"an MSP of version 2 whose row map ends early", truncated(msp_file(ten_by_two(), 2), 33),
       environment("x", "2.40 0.48", msp_head + "FFFF\nFFFF"), ""},
      {"an MSP of version 2 whose rows end early", truncated(msp_file(ten_by_two(), 2), 39),
       environment("x", "2.40 0.48", msp_head + "CF40\nFFFF"), ""},
      {"a BMP file header cut short", truncated(bmp, 10), "",
       "kolmo: em:graph: Unable to Read Valid BMP Header\n\n"},
      {"a BMP info header cut short", truncated(bmp, 30), "",
       "kolmo: em:graph: Unable to Read Valid BMP Info\n"},
      {"a BMP whose data ends early", truncated(bmp, 57),
       environment(
           "x", "0.72 0.48",
           "/picstr 1 string def 3 2 1 [ 3 0 0 2 0 2 ]\n" + std::string(image_line) + "7F\nFF"),
       ""},
      {"RLE4 with 8 bits", bmp_with(4, 2, two, BmpForm{40, 8, 2}, {}), "",
       "kolmo: em:graph: Can't do BMP RLE4 with 8 bits per pixel\n"},
      {"RLE8 with 4 bits", bmp_with(4, 2, two, BmpForm{40, 4, 1}, {}), "",
       "kolmo: em:graph: Can't do BMP RLE8 with 4 bits per pixel\n\n"},
      {"an unknown compression", bmp_with(4, 2, two, BmpForm{40, 24, 3}, {}), "",
       "kolmo: em:graph: Unknown BMP compression\n\n"},
      {"a top-down BMP", bmp_with(4, -2, two, BmpForm{40, 24, 0}, {}), "",
       "kolmo: em:graph: Unable to Read Valid BMP Info\n"},
      {"a BMP too wide for its row buffer", bmp_with(1366, 2, two, BmpForm{40, 24, 0}, {}), "",
       "kolmo: em:graph: BMP image 1366 pixels wide at 24 bits per pixel is too wide\n"},
      {"a BMP of 0 bits per pixel and the widest width",
       bmp_with(0x7FFFFFFF, 2, {}, BmpForm{40, 0, 0}, {}), "",
       "kolmo: em:graph: BMP image 2147483647 pixels wide at 0 bits per pixel is too wide\n"},
      {"a BMP of more rows than 16 bits count", bmp_with(4, 65536, two, BmpForm{40, 24, 0}, {}),
       "", "kolmo: em:graph: BMP image 65536 pixels high is too high\n"},
      {"a delta leaves the fill index, here black", bmp_with(4, 2, many, BmpForm{40, 8, 1}, deltas),
       bmp_rows_of("0F\n8F"), ""},
      {"a fill index past the palette is white", bmp_with(4, 2, two, BmpForm{40, 8, 1}, deltas),
       bmp_rows_of("CF\nFF"), ""},
      {"a delta down to the next row",
       bmp_with(4, 2, two, BmpForm{40, 8, 1}, {1, 1, 0, 2, 1, 1, 1, 1, 0, 1}),
       bmp_rows_of("7F\nDF"), ""},
      {"runs past the end of the row are cut",
       bmp_with(4, 2, two, BmpForm{40, 8, 1}, {9, 1, 0, 5, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1}),
       bmp_rows_of("0F\nFF"), ""},
      {"an RLE4 plain run on an odd pixel",
       bmp_with(4, 1, two, BmpForm{40, 4, 2}, {1, 0x11, 0, 3, 0x01, 0x00, 0, 1}),
       bmp_rows_of("5F", 4, 1), "em:graph: RLE4 absolute is not byte aligned\n"},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}, "", "kolmo: em:graph: x: File not found\n"},
      {"too short to tell", {'B'}, "", "kolmo: em:graph: x: File not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("x", c.file);
    // Error state carries over from one special to the next; without the reset a case could depend
    // on the ones before it.
    special_errors = SpecialErrors{};
    std::string err;
    EXPECT_EQ(special("em:graph x", &err), c.written);
    EXPECT_EQ(err, c.message);
  }
}

TEST_F(EmGraph, FilesAreFoundWithAnExtensionAndAlongRuvezigraph) {
  struct Case {
    const char* what;
    std::vector<std::string>
        files;  // each holds the PCX picture; names below "pics/" are along RUVEZIGRAPH
    const char* special;
    const char* found;  // null: not found
  };
  const std::string long_name(75, 'n');
  // The name as given is tried along RUVEZIGRAPH too before .bmp is added: pics/pic wins over
  // pic.bmp, though the latter lies on the figure path. The long name has 75 characters, which
  // with the 4 of .pcx make 79, the longest name accepted.
  const Case cases[] = {
      {"the name as given", {"pic", "pic.pcx"}, "em:graph pic", "pic"},
      {"the name with .pcx", {"pic.pcx", "pic.msp"}, "em:graph pic", "pic.pcx"},
      {".msp before .bmp", {"pic.bmp", "pic.msp"}, "em:graph pic", "pic.msp"},
      {".bmp last", {"pic.bmp"}, "em:graph pic", "pic.bmp"},
      {"along RUVEZIGRAPH", {"pics/pic.pcx"}, "em:graph pic.pcx", "pic.pcx"},
      {"the figure path before RUVEZIGRAPH", {"pics/pic", "pic.bmp"}, "em:graph pic", "pic"},
      {"an extension along RUVEZIGRAPH", {"pics/pic.bmp"}, "em:graph pic", "pic.bmp"},
      {"a name of 75 characters takes an extension", {long_name + ".pcx"}, nullptr, nullptr},
      {"not there at all", {"other.pcx"}, "em:graph pic", nullptr},
  };
  Bytes picture = pcx_file(ten_by_two(), PcxForm{3, 1, 1, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new directory for each case keeps the files of one from satisfying the next.
    testkit::ScratchDir place;
    path = place.path();
    // Assigning path may move its characters, so the pointer has to be taken anew.
    config.fig_path = path.c_str();
    std::string more = place.path() + "/pics";
    mkdir(more.c_str(), 0755);
    setenv("RUVEZIGRAPH", more.c_str(), 1);
    for (const std::string& f : c.files) testkit::write_bytes(place.path() + "/" + f, picture);
    std::string text = c.special != nullptr ? c.special : "em:graph " + long_name;
    std::string found = c.found != nullptr     ? c.found
                        : c.special != nullptr ? ""
                                               : (long_name + ".pcx");
    std::string err;
    std::string written = special(text, &err);
    if (found.empty()) {
      EXPECT_EQ(written, "");
      EXPECT_NE(err.find("File not found"), std::string::npos) << err;
    } else {
      // Cutting at the scale line leaves the comment, whose name shows which file was opened. The
      // files hold the same picture, so the rows could not tell them apart.
      EXPECT_EQ(written.substr(0, written.find("\n2.40")),
                "@beginspecial @setspecial\n%%BeginDocument: em:graph " + found);
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(EmGraph, LongNamesAreRefused) {
  Bytes picture = pcx_file(ten_by_two(), PcxForm{3, 1, 1, false});
  const std::string name76(76, 'n');
  const std::string name79(79, 'n');
  // Both files exist, so a miss comes from the length rule: 76 characters and .pcx make 80, while
  // 79 characters are taken as given.
  put(name76 + ".pcx", picture);
  put(name79, picture);
  std::string err;
  // With ".pcx" the name would pass 79 characters: it is not tried.
  EXPECT_EQ(special("em:graph " + name76, &err), "");
  EXPECT_EQ(err, "kolmo: em:graph: " + name76 + ": File not found\n");
  EXPECT_NE(special("em:graph " + name79, &err), "");
  EXPECT_EQ(err, "");
  put(name79 + "x", picture);
  EXPECT_EQ(special("em:graph " + name79 + "x", &err), "");
  EXPECT_EQ(err, "kolmo: em:graph: file name " + name79 +
                     "x is longer than 79 characters; image ignored\n");
}

TEST_F(EmGraph, WithoutStructuredComments) {
  settings.no_structured_comments = true;
  put("a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  EXPECT_EQ(special("em:graph a.pcx"),
            "@beginspecial @setspecial\n2.40 0.48\nscale /picstr  2 string def 10 2 1\n"
            "[ 10 0 0 -2 0 0 ]\n{currentfile picstr readhexstring pop} image\n"
            "CF7F\n003F\n@endspecial\n");
  put("p.pcx", pcx_header(10, 2, 1, 4, 2));
  EXPECT_EQ(special("em:graph p.pcx"),
            "@beginspecial @setspecial\n2.40 0.48\nscale\n@endspecial\n");
}

// The comment that names the file stays one line, however long the name.
TEST_F(EmGraph, ALongNameStaysInItsComment) {
  // The 26 characters before the name and its own 70 make a line of 96. A break inside it would
  // end the comment and leave the rest of the name to be read as PostScript.
  const std::string name(70, 'n');
  put(name, pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  std::string written = special("em:graph " + name);
  EXPECT_NE(written.find("\n%%BeginDocument: em:graph " + name + "\n"), std::string::npos)
      << written;
}

TEST_F(EmGraph, ProgressAndDebugLines) {
  put("a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  settings.quiet = false;
  struct Case {
    int16_t column;  // progress column before
    const char* said;
    int16_t after;
  };
  // "<a.pcx>" is 7 characters long. From column 70 it ends at 77 and stays on the line; from 71 it
  // would end at 78, so a newline comes first and the column is 7 afterwards.
  for (Case c : {Case{3, "<a.pcx>", 10}, Case{70, "<a.pcx>", 77}, Case{71, "\n<a.pcx>", 7}}) {
    messages.progress_column = c.column;
    std::string err;
    special("em:graph a", &err);
    EXPECT_EQ(err, c.said) << c.column;
    EXPECT_EQ(messages.progress_column, c.after) << c.column;
  }
  settings.quiet = true;
  settings.debug_flags = D_SPECIALS;
  std::string err;
  // 20bp are 20/72*300 = 83.3 dots; no height is given, so it stays at one dot per pixel, 2.0.
  special("em:graph a.pcx 20bp", &err);
  EXPECT_NE(err.find("\nem:graph: a.pcx width  10 pixels scaled to 83.3 pixels\n"
                     "em:graph: a.pcx height 2 pixels scaled to 2.0 pixels\n"),
            std::string::npos)
      << err;
}

TEST_F(EmGraph, TheSizeInDots) {
  // Different resolutions across and down catch a mix-up of the two: 2 pixels are now 2/600*72 =
  // 0.24 high, and 10 are still 2.40 wide.
  settings.vres = 600;
  put("a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  struct Case {
    const char* special;
    const char* scale;
  };
  // A size that is zero, negative or far too large falls back to one dot per pixel on its own
  // side. Separators in a row count as one, so ", , 2in" sets the width. A tiny size such as
  // 0.001pt would round to 0.00 and is held at 0.01, because a scale of 0 gives PostScript a
  // matrix it can't invert.
  const Case cases[] = {
      {"em:graph a.pcx", "2.40 0.24"},                // one dot per pixel
      {"em:graph a.pcx,1.5in,2in", "108.00 144.00"},  // 450 by 1200 dots
      {"em:graph a.pcx 0pt 1in", "2.40 72.00"},       // 0 is no width
      {"em:graph a.pcx , , 2in", "144.00 0.24"},      // separators run together
      {"em:graph a.pcx -1in 1e30in", "2.40 0.24"},    // no sensible size
      {"em:graph a.pcx 0.001pt 0.004pt", "0.01 0.01"},  // never a scale of 0
      {"em:graph a.pcx 0.01pt 1sp", "0.01 0.01"},
  };
  for (const Case& c : cases) {
    std::string written = special(c.special);
    size_t at = written.find("a.pcx\n");
    ASSERT_NE(at, std::string::npos) << c.special;
    EXPECT_EQ(written.substr(at + 6, written.find('\n', at + 6) - at - 6), c.scale) << c.special;
  }
}

// An MSP header alone, of the key and sizes given.
Bytes msp_header(const char* key, int width, int height) {
  // The cut after 32 bytes leaves a header without rows. key is copied as 4 characters with no
  // terminator, and the sizes go in low byte first.
  Bytes b = truncated(msp_file(IndexedImage{1, 1, {white}, {0}}, 1), 32);
  memcpy(b.data(), key, 4);
  b[4] = static_cast<uint8_t>(width & 0xFF);
  b[5] = static_cast<uint8_t>(width >> 8);
  b[6] = static_cast<uint8_t>(height & 0xFF);
  b[7] = static_cast<uint8_t>(height >> 8);
  return b;
}

// Headers that claim what the file cannot hold: an image whose rows would
// print more than 64 MiB, and a plainly stored one more than 8 rows short
// of its height, are refused with nothing written. Files that are short
// within that, and run-length files that end or skip early, keep their
// white rows.
TEST_F(EmGraph, UnboundedImagesAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;  // "" when the image prints
  };
  const std::vector<Rgb> two = {white, black};
  // A row of 16 pixels takes 2 bytes, so 32 + 91 * 2 bytes hold 91 of the 100 rows, 9 short and
  // refused. With 92 rows the image is 8 short and prints.
  const IndexedImage msp_rows{16, 100, two, Bytes(1600, 1)};
  const IndexedImage bmp_rows{4, 20, two, Bytes(80, 1)};
  const Bytes bmp = bmp_file(bmp_rows, BmpForm{40, 24, 0});
  // Rows of 4 pixels at 3 bytes need no padding, so taking 20 * 12 bytes off the size gives the
  // offset of the first row.
  const size_t bmp_data = bmp.size() - 20 * 12;  // rows of 12 bytes
  // 65526 pixels take 8191 bytes or 16382 hexadecimal digits a row, and 65535 such rows pass a
  // thousand million characters. The plain MSP with a like claim is reported for its missing rows,
  // as its length can be held against the header. A coded file has no fixed length, so there the
  // print limit applies.
  const Case cases[] = {
      {"a PCX header of 65526 by 65535 pixels", pcx_header(65526, 65535, 1, 8191),
       "kolmo: em:graph: x: 65526 by 65535 pixels print more than 64 MiB; image ignored\n"},
      {"a coded MSP header of 65535 by 65535 pixels", msp_header("LinS", 65535, 65535),
       "kolmo: em:graph: x: 65535 by 65535 pixels print more than 64 MiB; image ignored\n"},
      {"a plain MSP header of 65535 by 65535 pixels", msp_header("DanM", 65535, 65535),
       "kolmo: em:graph: x: the file holds 0 of the image's 65535 rows; image ignored\n"},
      {"a plain MSP 9 rows short", truncated(msp_file(msp_rows, 1), 32 + 91 * 2),
       "kolmo: em:graph: x: the file holds 91 of the image's 100 rows; image ignored\n"},
      {"a plain MSP 8 rows short", truncated(msp_file(msp_rows, 1), 32 + 92 * 2), ""},
      {"an uncompressed BMP 9 rows short", truncated(bmp, bmp_data + 11 * 12),
       "kolmo: em:graph: x: the file holds 11 of the image's 20 rows; image ignored\n"},
      {"an uncompressed BMP 8 rows short", truncated(bmp, bmp_data + 12 * 12), ""},
      {"an RLE8 BMP that ends its bitmap at once", bmp_with(100, 100, two, BmpForm{40, 8, 1}, {0, 1}), ""},
      {"a coded MSP whose rows are all empty", truncated(msp_file(msp_rows, 2), 32 + 200), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("x", c.file);
    special_errors = SpecialErrors{};
    std::string err;
    std::string written = special("em:graph x", &err);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(written.empty(), c.message[0] != '\0');
  }
}

// The document's images together may print up to a limit (512 MiB): one
// that would pass it is refused, the ones before it print.
TEST_F(EmGraph, TheDocumentsImagesHaveALimitTogether) {
  // The running total lives in a global that outlasts a single special. It is reset here to drop
  // what earlier tests printed, and again at the end to keep the small limit away from later ones.
  em_graph_document = EmGraphDocument{};
  // Two images bring the total to 16; a third would make it 24 and pass 20. The message counts in
  // whole MiB, so this limit shows as 0.
  em_graph_document.limits.document_output = 20;  // each 10 by 2 image prints 8 digits
  put("x", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  std::string err;
  EXPECT_FALSE(special("em:graph x", &err).empty());
  EXPECT_FALSE(special("em:graph x", &err).empty());
  EXPECT_EQ(err, "");
  EXPECT_EQ(special("em:graph x", &err), "");
  EXPECT_EQ(err, "kolmo: em:graph: x: the document's images would print more than 0 MiB; image ignored\n");
  em_graph_document = EmGraphDocument{};
}

// Buffers larger than the allocator gives end the run.
TEST_F(EmGraph, OversizedImagesEndTheRun) {
  // Four planes of 20000 bytes make a line of 80000, over the 64K limit, though 125 bytes a plane
  // would do for 1000 pixels.
  put("wide.pcx", pcx_header(1000, 2, 4, 20000));
  // A row map of 40000 two-byte entries is 80000 bytes as well. The file ends after its header, so
  // it is the claimed height alone that asks for the memory.
  put("tall.msp", truncated(msp_file(IndexedImage{1, 40000, {white}, Bytes(40000, 0)}, 2), 32));
  Capture capture;
  // EXPECT_EXIT runs the call in a child process, so exit code 1 ends the child and the test goes
  // on with the next text.
  for (std::string text : {"em:graph wide.pcx", "em:graph tall.msp"})
    EXPECT_EXIT(dospecial(text.data(), static_cast<int32_t>(text.size())),
                ::testing::ExitedWithCode(1), "! can't allocate more than 64K!")
        << text;
}

// With -R a name from the document stays below the directories searched.
TEST_F(EmGraph, SecureModeRefusesNamesOutsideThePath) {
  settings.secure = true;
  put("a.pcx", pcx_file(ten_by_two(), PcxForm{3, 1, 1, false}));
  // Both names tried lead to the a.pcx just written, the second by leaving the directory and
  // coming back, so the refusal rests on the form of the name and not on a missing file.
  std::string outside = dir + "/a.pcx";
  std::string err;
  for (std::string name :
       {outside, std::string("../") + dir.substr(dir.rfind('/') + 1) + "/a.pcx"}) {
    EXPECT_EQ(special("em:graph " + name, &err), "") << name;
    EXPECT_NE(err.find("Secure mode (-R): file name"), std::string::npos) << err;
  }
  EXPECT_NE(special("em:graph a.pcx", &err), "");
  EXPECT_EQ(err, "");
}

}  // namespace
