// A VF (virtual font) writer for test fixtures: font definitions and
// character packets from readable calls, with switches to break the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// DVI commands of one character packet. Values are in the virtual font's
// units (fix words: 1 << 20 is the font's size).
class VfPacket {
 public:
  VfPacket& set_char(int32_t code);  // set_char_n below 128, else set1
  VfPacket& put_char(int32_t code);
  VfPacket& set_rule(int32_t height, int32_t width);
  VfPacket& put_rule(int32_t height, int32_t width);
  VfPacket& right(int32_t amount);
  VfPacket& down(int32_t amount);
  VfPacket& w(int32_t amount);
  VfPacket& w0();
  VfPacket& push();
  VfPacket& pop();
  VfPacket& fnt(int32_t number);  // fnt_num_n for 0..63, else fnt1..fnt4
  VfPacket& special(const std::string& text);
  VfPacket& raw(std::initializer_list<uint8_t> bytes);
  const std::vector<uint8_t>& bytes() const { return out_; }

 private:
  void be(uint32_t v, int width);
  std::vector<uint8_t> out_;
};

struct VfFontDef {
  int32_t number = 0;
  std::string name;
  std::string area;
  uint32_t checksum = 0;
  int32_t scaled = 1 << 20;      // relative to the virtual font's size
  int32_t design = 10 << 20;     // points, fix word
  int number_bytes = 0;          // 0: the fewest that hold the number
};

struct VfChar {
  int32_t code = 0;
  int32_t tfm_width = 0;         // fix word
  VfPacket packet;
  bool long_form = false;        // also used when the short form cannot hold it
  int32_t length_adjust = 0;     // added to the true packet length (long form)
};

struct VfFile {
  std::string comment = "kolmo test vf";
  uint8_t pre = 247;
  uint8_t id = 202;
  uint32_t checksum = 0;
  int32_t design_size = 10 << 20;
  std::vector<VfFontDef> fonts;
  std::vector<VfChar> chars;
  std::vector<uint8_t> before_post;  // raw bytes after the packets
  bool post = true;
};

// A definition of font `number` at `scaled` times the virtual font's size.
VfFontDef vf_font(int32_t number, const std::string& name, int32_t scaled = 1 << 20,
                  uint32_t checksum = 0);
// A character with an empty packet.
VfChar vf_char(int32_t code, int32_t tfm_width);

std::vector<uint8_t> vf_bytes(const VfFile& f);
bool save_vf(const VfFile& f, const std::string& path);

}  // namespace testkit
