// The special streams of LaTeX's drawing and link packages, printed: DVI
// files written here with specials of the forms a picture package (pgf), a
// PostScript drawing package (PSTricks), a hyperlink package (hyperref) and
// LaTeX's own back-end write, calling the prologue names they call. The
// procedures in the "!" headers and header files are small ones of our own.
// Ghostscript renders kolmo's output at 150 dpi; the expectation is a plain
// PostScript page that draws each shape where the stream means it, at the
// positions the DVI walk computes, with the text of the DVI without its
// specials; the two agree within 2 pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "figure_support.h"
#include "fixtures.h"

using namespace e2e;
using namespace figures;
using testkit::DviFont;
using testkit::DviWriter;

namespace {

const int dpi = 150;
const int32_t pt = 65536;

DviFont cmr10() {
  DviFont f;
  f.name = "cmr10";
  f.scaled_size = 10 * pt;
  f.design_size = 10 * pt;
  return f;
}

void word(DviWriter& d, const std::string& text) {
  for (char c : text) d.set_char(static_cast<uint8_t>(c));
}

// A shape of the expectation: PostScript drawn with its origin at a device
// pixel position of the page (DVI origin one inch in, y down), scaled.
struct Shape {
  double h = 0, v = 0;  // device pixels
  double scale = 1;     // PostScript points per unit
  std::string code;
};

std::string shapes_ps(const std::vector<Shape>& shapes) {
  std::ostringstream ps;
  ps.precision(10);
  ps << "%!PS\n";
  for (const Shape& s : shapes) {
    double x = 72 + s.h * 72.0 / dpi, y = 792 - 72 - s.v * 72.0 / dpi;
    ps << "gsave " << x << " " << y << " translate " << s.scale << " dup scale\n" << s.code << "\ngrestore\n";
  }
  ps << "showpage\n";
  return ps.str();
}

// The first special of the page whose text begins with `prefix`.
const PlacedSpecial& special_at(const WalkedPage& page, const std::string& prefix) {
  for (const PlacedSpecial& s : page.specials) {
    if (s.text.rfind(prefix, 0) == 0) return s;
  }
  ADD_FAILURE() << "no special " << prefix;
  static PlacedSpecial none;
  return none;
}

Shape shape_at(const PlacedSpecial& s, double scale, const std::string& code) {
  return {static_cast<double>(s.pixel_h), static_cast<double>(s.pixel_v), scale, code};
}

// Converts the DVI at 150 dpi and renders it beside the expectation: the
// DVI's text without its specials, the figures the walk found and the
// shapes. Returns kolmo's rendering of page `index`.
struct Printed {
  Converted kolmo;
  Render got;
};

Printed expect_printed(const std::vector<uint8_t>& dvi, const WalkedPage& walked,
                       const std::vector<Shape>& shapes, const std::vector<std::string>& args = {}) {
  Printed p;
  std::vector<std::string> options = {"-q", "-D", std::to_string(dpi)};
  options.insert(options.end(), args.begin(), args.end());
  RunOptions run_options = font_options(corpus_dir + "/figures");
  p.kolmo = convert_bytes(dvi, options, run_options);
  EXPECT_EQ(p.kolmo.run.exit_code, 0) << p.kolmo.run.err;
  EXPECT_EQ(p.kolmo.run.err, "");
  write_file(in_scratch("with.ps"), p.kolmo.ps);
  Converted text = convert_bytes(walked.without_specials, options, run_options);
  write_file(in_scratch("text.ps"), text.ps);
  write_file(in_scratch("figures.ps"), expected_figures_ps(walked.figures, dpi, corpus_dir + "/figures"));
  write_file(in_scratch("shapes.ps"), shapes_ps(shapes));
  p.got = render(in_scratch("with.ps"), dpi, dpi);
  Render t = render(in_scratch("text.ps"), dpi, dpi);
  Render f = render(in_scratch("figures.ps"), dpi, dpi);
  Render s = render(in_scratch("shapes.ps"), dpi, dpi);
  EXPECT_TRUE(p.got.ok) << p.got.messages;
  if (!p.got.ok || !t.ok || !f.ok || !s.ok || p.got.pages.empty() || t.pages.empty()) {
    ADD_FAILURE() << t.messages << f.messages << s.messages;
    return p;
  }
  Bitmap want = ink_of_both(ink_of_both(t.pages[0], f.pages[0]), s.pages[0]);
  EXPECT_EQ(compare_within(p.got.pages[0], want, 2), "");
  return p;
}

// The picture package's procedures, our own: kpo opens a picture at the
// current point in the figure bracket and divides out the magnification,
// kpc closes it (both in TeXDict, called from the page); kpw sets the line
// width, kps and kpr bracket a text node with save and restore, setting the
// page's own matrix so that the node's characters land where the DVI puts
// them, and carrying the running delta across the restore in globaldict
// (all three in SDict, called inside the picture).
const char* const kPictureProcedures =
    "! TeXDict begin /kpo { SDict /kppm matrix currentmatrix put @beginspecial "
    "magscale { 1 DVImag div dup scale } if } def "
    "/kpc { @endspecial } def end "
    "/kpw { setlinewidth } def "
    "/kps { save SDict /ksv 3 -1 roll put kppm setmatrix } def "
    "/kpr { globaldict /kdelta /delta load put ksv restore /delta globaldict /kdelta get def } def";

const char* const kFilledPath =
    "newpath 0 0 moveto 40 0 lineto 40 24 lineto closepath gsave 0.5 setgray fill grestore 1 setlinewidth stroke";
const char* const kCurve = "newpath 50 0 moveto 60 30 80 -30 90 0 curveto 2 setlinewidth stroke";
const char* const kCurveWithKpw = "newpath 50 0 moveto 60 30 80 -30 90 0 curveto 2 kpw stroke";
const char* const kColouredBox = "0.1 0.3 0.1 setrgbcolor 100 -10 20 30 rectfill";
const char* const kNodeSquare = "newpath 0 0 moveto 8 0 rlineto 0 8 rlineto -8 0 rlineto closepath fill";

// One line: words, a picture with a path, a curve, a coloured box and a
// text node (an EPS figure, a " literal, then words with gaps), then more
// words whose first gap is within 4 pixels of the node's last gap but not
// of the gap before the picture: a restore in the node rolled the
// prologue's delta back to the one before the picture.
std::vector<uint8_t> picture_line(int32_t mag) {
  DviWriter d;
  d.mag = mag;
  d.bop({1});
  d.define_font(cmr10(), true);
  d.special(kPictureProcedures);
  d.down(60 * pt);
  d.fnt(0);
  word(d, "Before");
  d.right(10 * pt);
  word(d, "it");
  d.right(4 * pt);
  d.special("ps::[begin]");
  d.special("ps:: kpo");
  d.special(std::string("ps:: ") + kFilledPath);
  d.special(std::string("ps:: ") + kCurveWithKpw);
  d.special(std::string("ps:: gsave ") + kColouredBox + " grestore");
  d.push();
  d.down(60 * pt);
  d.special("ps:: kps");
  d.special("ps::[end]");
  d.special("psfile=box.eps hscale=40 vscale=40");
  d.right(45 * pt);
  d.special(std::string("\" ") + kNodeSquare);
  d.right(12 * pt);
  word(d, "a");
  d.right(25 * pt);
  word(d, "b");
  d.right(25 * pt);
  word(d, "c");
  d.special("ps::[begin]");
  d.special("ps:: kpr");
  d.pop();
  d.special("ps:: kpc");
  d.special("ps::[end]");
  d.right(130 * pt);
  word(d, "after");
  d.right(26 * pt);
  word(d, "more");
  d.right(24 * pt);
  word(d, "words");
  d.eop();
  return d.bytes();
}

TEST(Packages, APictureWithATextNodePrintsWhereTheStreamMeansIt) {
  E2E_NEED("gs");
  for (int32_t mag : {1000, 1500}) {
    SCOPED_TRACE("mag " + std::to_string(mag));
    std::vector<uint8_t> dvi = picture_line(mag);
    WalkedPage walked = walk_page(dvi, 0, dpi);
    ASSERT_EQ(walked.figures.size(), 1u);
    // The figure inside the node is magnified as figures are.
    double m = mag / 1000.0;
    FigureUse& fig = walked.figures[0];
    fig.around = Affine::translate(fig.h, fig.v).then_inner(Affine::scale(m, m)).then_inner(
        Affine::translate(-fig.h, -fig.v));
    const PlacedSpecial& picture = special_at(walked, "ps::[begin]");
    // The picture's units are plain points: its code divided out DVImag.
    std::vector<Shape> shapes = {shape_at(picture, 1, kFilledPath), shape_at(picture, 1, kCurve),
                                 shape_at(picture, 1, kColouredBox),
                                 shape_at(special_at(walked, "\""), m, kNodeSquare)};
    Printed p = expect_printed(dvi, walked, shapes);
    // Each piece left its mark: the page is not the text alone.
    EXPECT_NE(p.kolmo.ps.find("kpo"), std::string::npos);
  }
}

// The drawing package's forms: " specials in the figure's coordinates, one
// with a procedure of its "!" header that scales to TeX points, and ps:
// code that turns the page's coordinates into points with normalscale.
TEST(Packages, DrawingPackageLinesAndCirclesWithNormalscale) {
  E2E_NEED("gs");
  const char* line = "newpath 0 0 moveto 60 0 lineto 30 20 lineto 1.5 setlinewidth stroke";
  const char* circle = "newpath 0 0 12 0 360 arc 1 setlinewidth stroke";
  for (int32_t mag : {1000, 2000}) {
    SCOPED_TRACE("mag " + std::to_string(mag));
    DviWriter d;
    d.mag = mag;
    d.bop({1});
    d.special("! /kSTP { 72 72.27 div dup scale } def");
    d.down(100 * pt);
    d.right(30 * pt);
    d.special(std::string("\" kSTP ") + line);
    d.right(100 * pt);
    d.special(std::string("\" ") + circle);
    d.right(50 * pt);
    d.special(std::string("ps: gsave currentpoint translate SDict begin normalscale end ") + circle + " grestore");
    d.eop();
    std::vector<uint8_t> dvi = d.bytes();
    WalkedPage walked = walk_page(dvi, 0, dpi);
    double m = mag / 1000.0;
    std::vector<Shape> shapes = {shape_at(special_at(walked, "\" kSTP"), m * 72 / 72.27, line),
                                 shape_at(special_at(walked, "\" newpath"), m, circle),
                                 shape_at(special_at(walked, "ps:"), m, circle)};
    expect_printed(dvi, walked, shapes);
  }
}

// LaTeX's back-end: a header file of its own (named by header=, and using
// SDict while it runs), a stroke colour set with ps:SDict begin ... end and
// used inside the figure bracket opened by @beginspecial alone, a box turned
// 90 degrees about its reference point, and its hooks on a and x.
TEST(Packages, LatexBackEndHeaderLiteralsAndATurnedBox) {
  E2E_NEED("gs");
  write_file(in_scratch("kback.pro"),
             "%!PS\n% our own back-end header\n"
             "TeXDict begin /kb.begin { @beginspecial magscale { 1 DVImag div dup scale } if } def end\n"
             "SDict begin\n"
             "/kb.stroke { gsave color.sc stroke grestore } def\n"
             "/kb.track { currentpoint SDict /kb.y 3 -1 roll put SDict /kb.x 3 -1 roll put } def\n"
             "end\n");
  const char* stroke = "newpath 0 0 moveto 50 0 lineto 50 -20 lineto";
  DviWriter d;
  d.bop({1});
  d.define_font(cmr10(), true);
  d.special("header=kback.pro");
  d.special("ps:SDict begin /color.sc { 0 setgray 3 setlinewidth } def end");
  d.down(80 * pt);
  d.right(20 * pt);
  d.special("ps::[begin] kb.begin");
  d.special(std::string("ps:: ") + stroke + " kb.stroke");
  d.special("ps::[end] @endspecial");
  d.right(100 * pt);
  d.special("ps:: [begin] gsave currentpoint currentpoint translate -90 rotate neg exch neg exch translate");
  d.put_rule(5 * pt, 60 * pt);
  d.special("ps:: [end] currentpoint grestore moveto");
  d.right(40 * pt);
  // A hook on a records where the next absolute move went.
  d.special("ps:: TeXDict begin /a { moveto SDict /kb.track get exec } def end");
  d.fnt(0);
  word(d, "Hook");
  d.special("ps:: gsave newpath SDict begin kb.x kb.y end moveto 0 10 rmoveto 6 0 rlineto 0 6 rlineto "
            "-6 0 rlineto closepath fill grestore");
  d.eop();
  std::vector<uint8_t> dvi = d.bytes();
  WalkedPage walked = walk_page(dvi, 0, dpi);
  const PlacedSpecial& turned = special_at(walked, "ps:: [begin] gsave");
  const PlacedSpecial& hook = special_at(walked, "ps:: TeXDict");
  double rule_w = std::ceil(60 * pt * dpi / 4736286.72), rule_h = std::ceil(5 * pt * dpi / 4736286.72);
  std::ostringstream rule;
  rule << "90 rotate 0 0 " << rule_w * 72 / dpi << " " << rule_h * 72 / dpi << " rectfill";
  std::vector<Shape> shapes = {
      shape_at(special_at(walked, "ps::[begin] kb.begin"), 1, std::string(stroke) + " 3 setlinewidth stroke"),
      shape_at(turned, 1, rule.str()),
      // The square stands 10 pixels below where "Hook" begins, 6 by 6.
      shape_at(hook, 72.0 / dpi, "0 -10 moveto 6 0 rlineto 0 -6 rlineto -6 0 rlineto closepath fill")};
  // The rule drawn in the turned box is not in the plain text's rendering.
  walked.without_specials = [&] {
    DviWriter t;
    t.bop({1});
    t.define_font(cmr10(), true);
    t.down(80 * pt);
    t.right(160 * pt);
    t.fnt(0);
    word(t, "Hook");
    t.eop();
    return t.bytes();
  }();
  Printed p = expect_printed(dvi, walked, shapes);
  // SDict exists before the header file runs.
  size_t special_pro = p.kolmo.ps.find("%%BeginProcSet: special.pro");
  size_t header = p.kolmo.ps.find("%%BeginProcSet: kback.pro");
  ASSERT_NE(header, std::string::npos);
  EXPECT_LT(special_pro, header);
}

// hyperref's forms: its "!" header defines the link procedures (ours:
// kl.S records the start of the link, kl.L its end and the rectangle, kl.A
// gives the link), a destination on the second page and a bookmark with a
// UTF-16BE title.
const char* const kLinkProcedures =
    "! /pdfmark where { pop } { userdict /pdfmark /cleartomark load put } ifelse "
    "/kl.pt { exch 72 mul Resolution div 72 add exch 72 mul VResolution div 72 add vsize exch sub } def "
    "/kl.S { currentpoint /kl.v exch def /kl.h exch def } def "
    "/kl.L { /kl.skip exch def currentpoint pop /kl.r exch def "
    "/kl.rect [ kl.h kl.v 3 add kl.pt kl.r kl.v kl.skip Resolution mul 72.27 div sub kl.pt ] def } def "
    "/kl.A { gsave matrix defaultmatrix setmatrix [ /Rect [ kl.rect aload pop ] /Border [0 0 0] "
    "/Subtype /Link /Dest /chapter.one /ANN pdfmark grestore } def";

std::string utf16_hex(const std::u16string& text) {
  std::string hex = "FEFF";
  char b[8];
  for (char16_t c : text) {
    snprintf(b, sizeof b, "%04X", static_cast<unsigned>(c));
    hex += b;
  }
  return hex;
}

// The bytes of the PDF string that follows `key`: a hexadecimal string or a
// literal one with its escapes.
std::string pdf_string_after(const std::string& pdf, const std::string& key) {
  size_t at = pdf.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  while (at < pdf.size() && (pdf[at] == ' ' || pdf[at] == '\n')) at++;
  std::string out;
  if (at < pdf.size() && pdf[at] == '<') {
    for (at++; at + 1 < pdf.size() && pdf[at] != '>'; at += 2) out += static_cast<char>(std::stoi(pdf.substr(at, 2), nullptr, 16));
    return out;
  }
  int depth = 0;
  for (; at < pdf.size(); at++) {
    char c = pdf[at];
    if (c == '\\' && at + 1 < pdf.size()) {
      char e = pdf[++at];
      if (e >= '0' && e <= '7') {
        int v = 0, n = 0;
        while (n < 3 && at < pdf.size() && pdf[at] >= '0' && pdf[at] <= '7') v = v * 8 + (pdf[at++] - '0'), n++;
        at--;
        out += static_cast<char>(v);
      } else {
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
      continue;
    }
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) break;
    out += c;
  }
  return out;
}

TEST(Packages, HyperlinkPackageLinkDestinationAndUtf16Bookmark) {
  E2E_NEED("ps2pdf");
  E2E_NEED("pdfinfo");
  const std::u16string title = u"Über π and ∑";
  DviWriter d;
  d.bop({1});
  d.define_font(cmr10(), true);
  d.special(kLinkProcedures);
  d.special("ps:SDict begin [ /Title <" + utf16_hex(title) + "> /Count 0 /Dest /chapter.one /OUT pdfmark end");
  d.down(100 * pt);
  d.right(30 * pt);
  d.fnt(0);
  word(d, "See");
  d.right(3 * pt);
  d.special("ps:SDict begin kl.S end");
  word(d, "chapter");
  d.special("ps:SDict begin 12 kl.L end");
  d.special("ps:SDict begin kl.A end");
  d.eop();
  d.bop({2});
  d.down(200 * pt);
  d.special("ps:SDict begin [ /Dest /chapter.one /View [ /Fit ] /DEST pdfmark end");
  d.set_rule(pt, 10 * pt);
  d.eop();
  std::vector<uint8_t> dvi = d.bytes();
  WalkedPage walked = walk_page(dvi, 0, 600);
  Converted k = convert_bytes(dvi, {"-q", "-D", "600"}, font_options(scratch()));
  ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
  EXPECT_EQ(ps2pdf_messages(k.ps_path), "");
  std::string pdf = read_file(k.ps_path + ".pdf");
  // The rectangle the procedures compute from the DVI positions, in points
  // of the PDF's page: from the link's start to its end, 3 pixels below the
  // baseline to 12 TeX points above it.
  const PlacedSpecial& start = special_at(walked, "ps:SDict begin kl.S");
  const PlacedSpecial& end = special_at(walked, "ps:SDict begin 12 kl.L");
  auto x_pt = [](double h) { return 72 + h * 72 / 600; };
  auto y_pt = [](double v) { return 792 - 72 - v * 72 / 600; };
  const double want[4] = {x_pt(start.pixel_h), y_pt(start.pixel_v + 3), x_pt(end.pixel_h),
                          y_pt(start.pixel_v) + 12 * 72 / 72.27};
  size_t at = pdf.find("/Rect");
  ASSERT_NE(at, std::string::npos) << pdf.substr(0, 2000);
  const char* p = pdf.c_str() + at + 5;
  while (*p == ' ' || *p == '[') p++;
  for (double w : want) {
    char* stop = nullptr;
    double got = strtod(p, &stop);
    ASSERT_NE(stop, p);
    EXPECT_NEAR(got, w, 2);
    p = stop;
  }
  // The link's destination is a named destination of the second page.
  RunResult dests = run("pdfinfo", {"-dests", k.ps_path + ".pdf"});
  EXPECT_NE(dests.out.find("chapter.one"), std::string::npos) << dests.out;
  std::vector<std::string> lines = lines_of(dests.out);
  bool on_page_two = false;
  for (const std::string& l : lines) {
    if (l.find("chapter.one") != std::string::npos && l.find_first_not_of(' ') != std::string::npos &&
        l.substr(l.find_first_not_of(' '), 2) == "2 ")
      on_page_two = true;
  }
  EXPECT_TRUE(on_page_two) << dests.out;
  size_t link_dest = pdf.find("/Dest", at);
  ASSERT_NE(link_dest, std::string::npos);
  EXPECT_NE(pdf.substr(link_dest, 20).find("chapter.one"), std::string::npos) << pdf.substr(link_dest, 20);
  // The bookmark's title reads back as the same UTF-16BE text.
  std::string bytes = pdf_string_after(pdf, "/Title");
  std::string expected_bytes;
  std::string hex = utf16_hex(title);
  for (size_t i = 0; i < hex.size(); i += 2) expected_bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(bytes, expected_bytes);
}

// A " special with an error ends that literal only: the pages before and
// after it print, Ghostscript says which special failed on which page, and
// ps2pdf goes on to the end. A "!" definition is found from ", from the
// figure bracket and from ps: code that begins SDict itself; a literal that
// reads its data with currentfile reads it as it stands; bop-hook and
// eop-hook draw on every page. A literal that ends the dictionaries it runs
// in leaves the rest of the page as it was.
TEST(Packages, ABadLiteralEndsOnlyItselfAndHeaderNamesAreFoundEverywhere) {
  E2E_NEED("gs");
  E2E_NEED("ps2pdf");
  const char* kstar = "newpath 0 0 moveto 10 0 rlineto 0 10 rlineto -10 0 rlineto closepath fill";
  const char* read_data = "20 20 scale 8 1 true [8 0 0 1 0 0] { currentfile 1 string readhexstring pop } imagemask";
  std::vector<std::vector<Shape>> shapes(3);
  DviWriter d;
  for (int page = 1; page <= 3; page++) {
    d.bop({page});
    if (page == 1) {
      d.special(std::string("! /kstar { ") + kstar + " } def");
      // The page hooks draw in the page's coordinates, at the DVI origin
      // and 30 pixels right of it.
      d.special(std::string("! userdict /bop-hook { ") + kstar + " } put");
      d.special(std::string("! userdict /eop-hook { 30 0 translate ") + kstar + " } put");
    }
    d.down(inches(1));
    d.right(inches(0.5));
    d.special("\" kstar");
    d.right(inches(0.5));
    if (page == 2) d.special("\" 1 0 div");
    // Literals that end the dictionaries they run in, with an error (ending
    // past the permanent ones) and without one: the rest of the page needs
    // them back.
    if (page == 2) d.special("\" end end end end end end end end");
    if (page == 3) d.special("\" end end");
    d.special("ps::[begin] @beginspecial kstar @endspecial");
    d.right(inches(0.5));
    d.special("ps:gsave currentpoint translate SDict begin kstar end grestore");
    d.right(inches(0.5));
    d.special(std::string("\" ") + read_data + " F0");
    d.eop();
  }
  std::vector<uint8_t> dvi = d.bytes();
  Converted k = convert_bytes(dvi, {"-q", "-D", std::to_string(dpi)}, font_options(scratch()));
  ASSERT_EQ(k.run.exit_code, 0) << k.run.err;
  Render got = render(k.ps_path, dpi, dpi);
  ASSERT_EQ(got.pages.size(), 3u) << got.messages;
  EXPECT_EQ(got.run.exit_code, 0);
  EXPECT_NE(got.messages.find("PostScript error undefinedresult in div in \\special{\" 1 0 div} on page 2"),
            std::string::npos)
      << got.messages;
  EXPECT_NE(got.messages.find("PostScript error dictstackunderflow in end in \\special{\" end end end end end end...} on page 2"),
            std::string::npos)
      << got.messages;
  EXPECT_EQ(got.messages.find("Error"), std::string::npos) << got.messages;
  for (int page = 0; page < 3; page++) {
    WalkedPage walked = walk_page(dvi, page, dpi);
    std::vector<Shape> s = {shape_at(special_at(walked, "\" kstar"), 1, kstar),
                            shape_at(special_at(walked, "ps::[begin]"), 1, kstar),
                            shape_at(special_at(walked, "ps:gsave"), 72.0 / dpi, std::string("1 -1 scale ") + kstar),
                            shape_at(special_at(walked, "\" 20"), 1, "20 20 scale 0 0 0.5 1 rectfill"),
                            Shape{0, 0, 72.0 / dpi, std::string("1 -1 scale ") + kstar},
                            Shape{30, 0, 72.0 / dpi, std::string("1 -1 scale ") + kstar}};
    write_file(in_scratch("shapes.ps"), shapes_ps(s));
    Render want = render(in_scratch("shapes.ps"), dpi, dpi);
    ASSERT_TRUE(want.ok) << want.messages;
    EXPECT_EQ(compare_within(got.pages[static_cast<size_t>(page)], want.pages[0], 2), "") << "page " << page + 1;
  }
  std::string said = ps2pdf_messages(k.ps_path);
  EXPECT_NE(said.find("\\special{\" 1 0 div} on page 2"), std::string::npos) << said;
  EXPECT_EQ(said.find("exit code"), std::string::npos) << said;
  RunResult info = run("pdfinfo", {k.ps_path + ".pdf"});
  EXPECT_NE(info.out.find("Pages:           3"), std::string::npos) << info.out;
}

}  // namespace
