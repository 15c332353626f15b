/*
 * Builds a small TeX installation in a scratch directory and runs kolmo-machine against it. The
 * constructor links the packaged fonts, writes the generated PostScript-font files and adds
 * Computer Modern; tests then choose the maps, through an updmap.cfg-DEBIAN or a psfonts.map,
 * before they call kolmo. kolmo_explicit renders the same document from a directory where each
 * path is spelled out, which gives the expected result. The two free functions at the end supply
 * the test page: one reads the codes a TFM file holds, the other sets them on a fixed grid.
 */
#include "machine.h"

#include <filesystem>
#include <fstream>

#include "files.h"
#include "vf_writer.h"

namespace fs = std::filesystem;

namespace machine {

// The first four letters of raw_font (pncr, pcrr) name a family's directories. kolmo_explicit
// spells those directories out by hand, so another family needs an entry there as well as a new
// array size here and in the header.
const PostScriptFamily postscript_families[2] = {
    {"pncr7t", "pncr8r", "uncr8r", "C059-Roman", "C059-Roman.t1", "unc.map"},
    {"pcrr7t", "pcrr8r", "ucrr8r", "NimbusMonoPS-Regular", "NimbusMonoPS-Regular.t1", "ucr.map"},
};

namespace {

const std::string fonts = KOLMO_FONT_DIR;
const std::string packages = KOLMO_PACKAGE_TEXMF;
// Relative, because root() puts the machine's directory and KOLMO_MACHINE_ROOT in front of it; the
// two paths above are used as they are.
const std::string dist = "usr/share/texlive/texmf-dist";

// Writes the low `bytes` bytes of v, highest first, as TFM files need: 107 in two bytes gives 0x00
// 0x6b.
void put_be(std::string& out, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A TFM file of characters 33 to 126, all half an em wide.
std::string half_em_tfm() {
  const int bc = 33, ec = 126, lh = 2, nw = 2, nh = 1, nd = 1, ni = 1;
  std::string t;
  // The length in words: 6 for the header counts, 2 + 94 + 2 + 1 + 1 + 1 for the tables, 107 in
  // all, or 428 bytes. It has to agree with what is written below.
  int lf = 6 + lh + (ec - bc + 1) + nw + nh + nd + ni;
  for (int v : {lf, lh, bc, ec, nw, nh, nd, ni, 0, 0, 0, 0}) put_be(t, static_cast<uint32_t>(v), 2);
  put_be(t, 0, 4);        // checksum
  put_be(t, 10 << 20, 4); // design size 10pt
  for (int c = bc; c <= ec; c++) put_be(t, 0x01000000, 4);  // width index 1
  // Width 0 has to be zero in a TFM file, so the real width sits at index 1. As a fix_word has 20
  // fraction bits, 1 << 19 is half the design size.
  put_be(t, 0, 4);
  put_be(t, 1 << 19, 4);  // 0.5
  for (int i = 0; i < nh + nd + ni; i++) put_be(t, 0, 4);
  return t;
}

// The ASCII glyph names, codes 32 to 126.
const char* const ascii_names[] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one",
    "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less",
    "equal", "greater", "question", "at"};

// An encoding file in the form of 8r.enc: the ASCII glyphs, the rest .notdef.
std::string base1_encoding() {
  std::string e = "% the TeX base 1 encoding of the tests: ASCII only\n/TeXBase1Encoding [\n";
  for (int c = 0; c < 256; c++) {
    std::string name = ".notdef";
    // The name table has 33 entries and ends at code 64; letters are their own names, and the two
    // small tables below cover 91 to 96 and 123 to 126.
    if (c >= 32 && c <= 64) name = ascii_names[c - 32];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name = std::string(1, static_cast<char>(c));
    const char* punctuation[] = {"bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
                                 "quoteleft"};
    if (c >= 91 && c <= 96) name = punctuation[c - 91];
    const char* braces[] = {"braceleft", "bar", "braceright", "asciitilde"};
    if (c >= 123 && c <= 126) name = braces[c - 123];
    e += "/" + name + (c % 8 == 7 ? "\n" : " ");
  }
  return e + "] def\n";
}

// create_symlink makes no parent directories and throws if the link already exists, so each link
// can be made only once in a machine. A relative target would be resolved from the link's own
// directory.
void link(const std::string& target, const std::string& link_name) {
  fs::create_directories(fs::path(link_name).parent_path());
  fs::create_symlink(target, link_name);
}

}  // namespace

Machine::Machine() : dir_(MACHINE_WORK_DIR) {
  fs::create_directories(file("home"));
  link_packages();
  make_postscript_fonts();
  add_computer_modern();
}

std::string Machine::root(const std::string& name) const { return file(std::string(KOLMO_MACHINE_ROOT) + "/" + name); }

// Where Debian's lmodern and tex-gyre packages put their files.
void Machine::link_packages() const {
  for (const char* kind : {"tfm/public", "type1/public", "enc/dvips", "map/dvips"})
    for (const char* package : {"lm", "tex-gyre"})
      link(packages + "/fonts/" + kind + "/" + package,
           root("usr/share/texmf/fonts/" + std::string(kind) + "/" + package));
}

// As LaTeX's PostScript-font packages and a map of the URW clones lay them out.
void Machine::make_postscript_fonts() const {
  std::string tfm = half_em_tfm();
  write(std::string(KOLMO_MACHINE_ROOT) + "/" + dist + "/fonts/enc/dvips/base/8r.enc", base1_encoding());
  for (const PostScriptFamily& f : postscript_families) {
    std::string family = std::string(f.raw_font).substr(0, 4);
    std::string d = std::string(KOLMO_MACHINE_ROOT) + "/" + dist;
    write(d + "/fonts/tfm/adobe/" + family + "/" + f.raw_font + ".tfm", tfm);
    write(d + "/fonts/tfm/adobe/" + family + "/" + f.virtual_font + ".tfm", tfm);
    testkit::VfFile vf;
    // Font 0 of the virtual font is the raw font. Each packet sets the same code in it, with the
    // half-em width the TFM file gives.
    vf.fonts.push_back(testkit::vf_font(0, f.raw_font));
    for (int c = 33; c <= 126; c++) {
      testkit::VfChar ch = testkit::vf_char(c, 1 << 19);
      ch.packet.set_char(c);
      vf.chars.push_back(ch);
    }
    fs::create_directories(root(dist + "/fonts/vf/adobe/" + family));
    testkit::save_vf(vf, root(dist + "/fonts/vf/adobe/" + family + "/" + f.virtual_font + ".vf"));
    // The line is filed under the URW name (uncr8r), not the raw font's name (pncr8r) that the
    // virtual font asks for. Only generate_psfonts_map writes lines under the raw names.
    write(d + "/fonts/map/dvips/" + family + "/" + f.map,
          std::string(f.urw_font) + " " + f.ps_name + " \"TeXBase1Encoding ReEncodeFont\" <8r.enc <" + f.outline +
              "\n");
    link(std::string(KOLMO_URW_FONTS) + "/" + f.outline, root(dist + "/fonts/type1/urw/" + family + "/" + f.outline));
  }
}

void Machine::add_computer_modern() const {
  link(fonts + "/tfm/cmr10.tfm", root(dist + "/fonts/tfm/public/cm/cmr10.tfm"));
  // The file is renamed to fit the dpi%d/%f.pk pattern in kolmo_explicit: cmr10 at 600 dpi is
  // dpi600/cmr10.pk.
  link(fonts + "/pk/600dpi/cmr10.600pk", root("var/lib/texmf/fonts/pk/ljfour/public/cm/dpi600/cmr10.pk"));
}

void Machine::enable_maps(const std::vector<std::string>& maps) const {
  // The "#!" entry is a disabled map, there so that tests can check that it is not taken as
  // enabled. The maps that follow keep the caller's order.
  std::string cfg = "# updmap.cfg-DEBIAN of the test machine\n#! Map lm-rep-cmtext.map\n";
  for (const std::string& m : maps) cfg += "Map " + m + "\n";
  write(std::string(KOLMO_MACHINE_ROOT) + "/var/lib/texmf/updmap.cfg-DEBIAN", cfg);
}

// The package map directories are symbolic links, which the iterator would not enter without the
// follow option. The first match wins, with usr/share/texmf searched before the distribution tree;
// an unknown name gives an empty string.
std::string Machine::map_file(const std::string& name) const {
  for (const std::string& tree : {std::string("usr/share/texmf"), dist})
    for (const auto& e :
         fs::recursive_directory_iterator(root(tree + "/fonts/map"), fs::directory_options::follow_directory_symlink))
      if (e.path().filename() == name) return e.path().string();
  return "";
}

void Machine::generate_psfonts_map(const std::vector<std::string>& maps) const {
  std::string text = "% psfonts.map as a map generator writes it\n";
  for (const std::string& m : maps) text += testkit::read_file(map_file(m));
  for (const PostScriptFamily& f : postscript_families)
    text += std::string(f.raw_font) + " " + f.ps_name + " \"TeXBase1Encoding ReEncodeFont\" <8r.enc <" + f.outline +
            "\n";
  write(std::string(KOLMO_MACHINE_ROOT) + "/var/lib/texmf/fonts/map/dvips/updmap/psfonts.map", text);
}

kolmotest::Outcome Machine::kolmo(const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& extra) const {
  std::map<std::string, std::string> env = {{"HOME", file("home")}};
  // Assigned after HOME is set, so `extra` can replace it too.
  for (const auto& [k, v] : extra) env[k] = v;
  return kolmotest::run_program(path(), KOLMO_MACHINE, args, env);
}

// Runs in explicit/, which has no machine-root below it, so fonts are found only through
// kolmo.ini. Output goes there too, and a DVI file from the machine's directory must be given by
// its full path.
kolmotest::Outcome Machine::kolmo_explicit(const std::vector<std::string>& args, const std::string& map_text) const {
  std::string lm = packages + "/fonts";
  std::string d = root(dist + "/fonts");
  std::string ini = "T " + d + "/tfm/adobe/pncr:" + d + "/tfm/adobe/pcrr:" + d + "/tfm/public/cm:" + lm +
                    "/tfm/public/lm:" + lm + "/tfm/public/tex-gyre\n";
  ini += "V " + d + "/vf/adobe/pncr:" + d + "/vf/adobe/pcrr\n";
  ini += "P " + root("var/lib/texmf/fonts/pk/ljfour/public/cm") + "/dpi%d/%f.pk\n";
  ini += "H " + d + "/enc/dvips/base:" + d + "/type1/urw/pncr:" + d + "/type1/urw/pcrr:" + lm + "/enc/dvips/lm:" +
         lm + "/type1/public/lm:" + lm + "/enc/dvips/tex-gyre:" + lm + "/type1/public/tex-gyre:\n";
  ini += "p explicit.map\n";
  write("explicit/kolmo.ini", ini);
  write("explicit/explicit.map", map_text);
  return kolmotest::run_program(file("explicit"), KOLMO_MACHINE, args, {{"HOME", file("explicit")}});
}

std::vector<int> tfm_characters(const std::string& tfm_path) {
  std::string t = testkit::read_file(tfm_path);
  std::vector<int> codes;
  if (t.size() < 24) return codes;
  auto word = [&t](size_t at) { return (static_cast<uint8_t>(t[at]) << 8) | static_cast<uint8_t>(t[at + 1]); };
  int lh = word(2), bc = word(4), ec = word(6);
  // The character table follows the 24 header bytes and lh words: with lh = 2 it starts at byte
  // 32. The loop also stops at the end of the data, so a truncated file gives fewer codes.
  size_t info = 24 + 4 * static_cast<size_t>(lh);
  for (int c = bc; c <= ec && info + 4 * (c - bc) + 4 <= t.size(); c++)
    if (t.compare(info + 4 * (c - bc), 4, std::string(4, '\0')) != 0) codes.push_back(c);
  return codes;
}

testkit::DviWriter every_character(const std::string& font, const std::vector<int>& codes) {
  testkit::DviWriter d;
  testkit::DviFont f;
  f.name = font;
  d.bop({1});
  d.define_font(f, true);
  d.fnt(0);
  const int32_t em = 655360;
  for (size_t i = 0; i < codes.size(); i++) {
    // The push comes after the move down, so pop returns to the start of the row just set and the
    // next down lands one row below it. Code 16 starts the second row, at the left edge again.
    if (i % 16 == 0) {
      if (i > 0) d.pop();
      d.down(2 * em);
      d.push();
    }
    d.put_char(codes[i]);
    // put_char does not move the position, so this fixed step of 20pt keeps the columns apart
    // whatever the character widths. The ink check in the tests relies on this grid.
    d.right(2 * em);
  }
  // Balances the last row's push; with no codes nothing was pushed.
  if (!codes.empty()) d.pop();
  d.eop();
  return d;
}

}  // namespace machine
