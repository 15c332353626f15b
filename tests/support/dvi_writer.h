// A DVI writer for test fixtures. Fixtures are built from readable calls
// (or from a text description, see parse_dvi_description) instead of being
// committed as opaque bytes. The writer fills in what a correct file needs
// (bop back pointers, the postamble with its font definitions, maximum stack
// depth, page count, post_post and the 223 padding) and has switches to
// break the file on purpose for bad-input tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct DviFont {
  int32_t number = 0;
  std::string name;
  std::string area;
  uint32_t checksum = 0;
  int32_t scaled_size = 655360;  // 10pt
  int32_t design_size = 655360;
};

class DviWriter {
 public:
  // Units of the usual TeX output: 10^-7 m per DVI unit scaled so that one
  // unit is a scaled point (2^-16 pt).
  int32_t num = 25400000;
  int32_t den = 473628672;
  int32_t mag = 1000;
  std::string comment = " kolmo test fixture";
  uint8_t id = 2;  // identification byte of pre and post_post

  // Values for the postamble; 0 means "computed from what was written".
  int32_t max_height = 0;  // l
  int32_t max_width = 0;   // u
  int32_t max_stack = -1;  // s; -1 means the deepest push level seen
  int32_t page_count = -1; // t; -1 means the number of pages written

  DviWriter();

  // Preamble is written on the first call of anything else (or explicitly).
  void preamble();

  void bop(std::vector<int32_t> counts = {});  // \count0..9, missing ones 0
  void eop();

  // Commands. width 0 picks the smallest byte width that holds the value;
  // 1..4 forces that width (the value is truncated to it).
  void set_char(int32_t code, int width = 0);  // codes 0..127 use set_char_n
  void put_char(int32_t code, int width = 0);
  void set_rule(int32_t height, int32_t width);
  void put_rule(int32_t height, int32_t width);
  void right(int32_t amount, int width = 0);
  void down(int32_t amount, int width = 0);
  void w(int32_t amount, int width = 0);  // sets w and moves
  void x(int32_t amount, int width = 0);
  void y(int32_t amount, int width = 0);
  void z(int32_t amount, int width = 0);
  void w0();
  void x0();
  void y0();
  void z0();
  void push();
  void pop();
  void nop();
  // Declares a font for the postamble; with write_here a fnt_def is
  // also written at the current place.
  void define_font(const DviFont& font, bool write_here = false, int width = 0);
  void fnt_def(int32_t number, int width = 0);  // writes a known font's definition here
  void fnt(int32_t number, int width = 0);       // fnt_num_n for 0..63
  void special(const std::string& text, int width = 0);
  void raw(std::initializer_list<uint8_t> bytes);
  void raw_bytes(const std::vector<uint8_t>& bytes);

  // Postamble with every defined font, post_post and 4..7 bytes of 223 so
  // the file length is a multiple of 4.
  void postamble();

  // The finished bytes (writes the postamble first unless already written
  // or suppressed with no_postamble()).
  const std::vector<uint8_t>& bytes();
  void no_postamble() { postamble_done_ = true; }

  size_t size() const { return out_.size(); }
  int32_t last_bop() const { return last_bop_; }

  bool save(const std::string& path);

 private:
  void ensure_preamble();
  void u8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void be(uint32_t v, int width);
  void sized(uint8_t base, int32_t value, int width, bool is_signed);
  void write_font_def(const DviFont& f, int width);

  std::vector<uint8_t> out_;
  std::vector<DviFont> fonts_;
  int32_t last_bop_ = -1;
  int32_t pages_ = 0;
  int32_t depth_ = 0;
  int32_t deepest_ = 0;
  bool preamble_done_ = false;
  bool postamble_done_ = false;
};

// Ways to break a finished file.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t length);
std::vector<uint8_t> poked(std::vector<uint8_t> bytes, size_t offset, uint8_t value);

// Smallest byte width (1..4) that holds the value, signed or unsigned.
int byte_width(int32_t value, bool is_signed);

// Builds a DVI from a text description; on error returns false and puts a
// message with the line number into error. The format, one command a line,
// "#" starts a comment:
//   pre [num N] [den N] [mag N] [comment TEXT] [id N]
//   font K NAME [checksum C] [scale S] [design D] [area A]  (postamble only)
//   fnt_def K [width]        writes a declared font's definition here
//   bop [c0 .. c9]     eop
//   set_char C | set C [width] | put C [width]
//   set_rule H W | put_rule H W
//   right|down|w|x|y|z V [width]    w0 x0 y0 z0   push pop nop
//   fnt K [width]      xxx TEXT [width]   (TEXT may be "quoted")
//   byte N ...         raw bytes
//   post               write the postamble now
//   nopost             end without a postamble
//   maxstack N | pages N | maxsize L U     postamble overrides
//   truncate N         cut the finished file to N bytes (negative: drop -N)
//   poke OFFSET VALUE  overwrite one byte of the finished file (negative
//                      offsets count from the end)
bool parse_dvi_description(const std::string& text, std::vector<uint8_t>& out,
                           std::string& error);

}  // namespace testkit
