// The command table against the DVI writer: every command form the writer
// makes decodes to its kind and parameter, and skip_command passes over
// exactly the bytes the writer wrote for it.
#include <gtest/gtest.h>

#include <functional>

#include "dvi/position.h"
#include "dvi/reader.h"
#include "fixture.h"
#include "fonts/dvi_commands.h"

namespace {

using testkit::DviWriter;

// One row of the table test: a writer call and what its bytes must decode to. Where has_value is
// false, `value` is just a filler and is not compared.
struct CommandCase {
  const char* what;
  std::function<void(DviWriter&)> write;
  DviKind kind;
  bool has_value;  // read_parameter gives `value`
  int32_t value;
};

// Points the reader's packet window at bytes held in memory, so that read_byte() and the calls
// built on it take a single command from there and no DVI file has to be opened.
class CommandTable : public ::testing::Test {
 protected:
  void SetUp() override { dvitest::reset_run(); }
  // The bytes of one command as the writer writes it, in the packet window.
  void window(const CommandCase& c) {
    DviWriter w = dvitest::writer();
    w.preamble();
    // The preamble is written first and then cut off: `start` is its length, and only the bytes
    // after it are copied to the window.
    size_t start = w.size();
    c.write(w);
    w.no_postamble();
    bytes_.assign(w.bytes().begin() + static_cast<long>(start), w.bytes().end());
    // Since the vector really holds this extra byte, a read that goes one too far still lands in
    // its storage.
    bytes_.push_back(0x55);  // guard, outside the window
    // The window borrows from bytes_, so the pointers are set only after the last push_back, which
    // may move the storage. They hold until the next call of window() refills the vector.
    dvi_reader.packet.pos = bytes_.data();
    dvi_reader.packet.end = bytes_.data() + bytes_.size() - 1;
  }
  // Equality is wanted, not "at least": stopping short of the end and running past it both count
  // as failures.
  bool at_end() const { return dvi_reader.packet.pos == dvi_reader.packet.end; }
  std::vector<uint8_t> bytes_;
};

TEST_F(CommandTable, EveryFormDecodesAndSkipsAsWritten) {
  // Number 300 does not fit one byte, so the definition without a stated size takes the two-byte
  // form. The lambdas below hold this object by reference, so it has to outlive the loop.
  testkit::DviFont font{.number = 300, .name = "cmr10", .area = "fonts"};
  // Without a size argument the writer picks the shortest form: 200 is above 127 and needs set1,
  // 300 needs set2, and -70000 is outside 16 signed bits and needs w3. A size argument forces a
  // longer form, and the kind follows the form, not the value: 5 written by put4 is still a
  // wide_char. For a special the parameter is the length of its text, and for a font definition it
  // is the font number.
  const CommandCase cases[] = {
      {"set_char_65", [](DviWriter& w) { w.set_char(65); }, DviKind::set_char, true, 65},
      {"set1", [](DviWriter& w) { w.set_char(200); }, DviKind::set_char, true, 200},
      {"put1", [](DviWriter& w) { w.put_char(7); }, DviKind::put_char, true, 7},
      {"set2", [](DviWriter& w) { w.set_char(300); }, DviKind::wide_char, true, 300},
      {"put4", [](DviWriter& w) { w.put_char(5, 4); }, DviKind::wide_char, true, 5},
      {"set_rule", [](DviWriter& w) { w.set_rule(3, 4); }, DviKind::set_rule, false, 0},
      {"put_rule", [](DviWriter& w) { w.put_rule(3, 4); }, DviKind::put_rule, false, 0},
      {"right1", [](DviWriter& w) { w.right(-5, 1); }, DviKind::right, true, -5},
      {"right2", [](DviWriter& w) { w.right(-5, 2); }, DviKind::right, true, -5},
      {"right3", [](DviWriter& w) { w.right(-5, 3); }, DviKind::right, true, -5},
      {"right4", [](DviWriter& w) { w.right(-5, 4); }, DviKind::right, true, -5},
      {"w3", [](DviWriter& w) { w.w(-70000); }, DviKind::w, true, -70000},
      {"x2", [](DviWriter& w) { w.x(1000); }, DviKind::x, true, 1000},
      {"down4", [](DviWriter& w) { w.down(INT32_MIN); }, DviKind::down, true, INT32_MIN},
      {"y1", [](DviWriter& w) { w.y(-1); }, DviKind::y, true, -1},
      {"z2", [](DviWriter& w) { w.z(-300); }, DviKind::z, true, -300},
      {"w0", [](DviWriter& w) { w.w0(); }, DviKind::w, false, 0},
      {"x0", [](DviWriter& w) { w.x0(); }, DviKind::x, false, 0},
      {"y0", [](DviWriter& w) { w.y0(); }, DviKind::y, false, 0},
      {"z0", [](DviWriter& w) { w.z0(); }, DviKind::z, false, 0},
      {"fnt_num_63", [](DviWriter& w) { w.fnt(63); }, DviKind::font, true, 63},
      {"fnt1", [](DviWriter& w) { w.fnt(64); }, DviKind::font, true, 64},
      {"fnt3", [](DviWriter& w) { w.fnt(70000); }, DviKind::font, true, 70000},
      {"fnt4", [](DviWriter& w) { w.fnt(-1, 4); }, DviKind::font, true, -1},
      {"xxx1", [](DviWriter& w) { w.special("abc", 1); }, DviKind::special, true, 3},
      {"xxx2", [](DviWriter& w) { w.special("abc", 2); }, DviKind::special, true, 3},
      {"xxx3", [](DviWriter& w) { w.special("abc", 3); }, DviKind::special, true, 3},
      {"xxx4", [](DviWriter& w) { w.special("abc", 4); }, DviKind::special, true, 3},
      {"fnt_def2", [&](DviWriter& w) { w.define_font(font, true); }, DviKind::font_def, true, 300},
      {"fnt_def4", [&](DviWriter& w) { w.define_font(font, true, 4); }, DviKind::font_def, true, 300},
      {"push", [](DviWriter& w) { w.push(); }, DviKind::push, false, 0},
      {"pop", [](DviWriter& w) { w.pop(); }, DviKind::pop, false, 0},
      {"nop", [](DviWriter& w) { w.nop(); }, DviKind::nop, false, 0},
      {"bop", [](DviWriter& w) { w.bop({1, 2, 3}); }, DviKind::bop, false, 0},
      {"eop", [](DviWriter& w) { w.eop(); }, DviKind::eop, false, 0},
      {"post", [](DviWriter& w) { w.postamble(); }, DviKind::post, false, 0},
      {"code 250", [](DviWriter& w) { w.raw({250}); }, DviKind::undefined, false, 0},
  };
  for (const CommandCase& c : cases) {
    window(c);
    const DviCommand& command = dvi_command(read_byte());
    EXPECT_EQ(command.kind, c.kind) << c.what;
    if (c.has_value) {
      // Only the parameter is consumed here. For xxx1 that is the length byte, and the three bytes
      // of "abc" stay unread, which is why the window is set up again before the skip is tried.
      EXPECT_EQ(read_parameter(command), c.value) << c.what;
    }

    // skip_command ends where the writer's command ends (the postamble's
    // own fixed part only: its font definitions and padding follow).
    window(c);
    // The opcode is already read when skip_command starts, so it has to pass the parameter and
    // whatever follows it. For xxx1 with "abc" that is 1 + 3 bytes.
    skip_command(dvi_command(read_byte()));
    // In the expected distance the 1 stands for the opcode, and post_parameter_bytes for the fixed
    // part after it.
    if (c.kind == DviKind::post)
      EXPECT_EQ(dvi_reader.packet.pos - bytes_.data(), 1 + post_parameter_bytes) << c.what;
    else
      EXPECT_TRUE(at_end()) << c.what << " left " << (dvi_reader.packet.end - dvi_reader.packet.pos);
  }
}

// The moves keep their value in the register they name; the 0-byte forms
// move by it.
TEST_F(CommandTable, MovesKeepTheirRegisters) {
  // The distance and direction expected from the last command of a row. Rows with two commands
  // load a register first and then use its 0-byte form.
  struct MoveCase {
    const char* what;
    std::function<void(DviWriter&)> write;
    int32_t distance;
    bool vertical;
  };
  const MoveCase cases[] = {
      {"right", [](DviWriter& w) { w.right(-9); }, -9, false},
      {"w2 then w0", [](DviWriter& w) { w.w(500); w.w0(); }, 500, false},
      {"x1 then x0", [](DviWriter& w) { w.x(-3); w.x0(); }, -3, false},
      {"down", [](DviWriter& w) { w.down(7); }, 7, true},
      {"y3 then y0", [](DviWriter& w) { w.y(100000); w.y0(); }, 100000, true},
      {"z4 then z0", [](DviWriter& w) { w.z(-2, 4); w.z0(); }, -2, true},
  };
  for (const MoveCase& c : cases) {
    // window() uses only the writer call, so the kind and the value given here are fillers.
    window({c.what, c.write, DviKind::nop, false, 0});
    // Fresh registers for each row, so a 0-byte form can get its distance only from the command
    // before it in the same row.
    DviRegisters r;
    int32_t d = 0;
    bool vertical = false;
    while (!at_end()) {
      const DviCommand& command = dvi_command(read_byte());
      vertical = is_vertical(command.kind);
      // Each pass overwrites d, so the last command decides. In "w2 then w0" both give 500; a sum
      // would show up as 1000.
      d = take_move(r, command);
    }
    EXPECT_EQ(d, c.distance) << c.what;
    EXPECT_EQ(vertical, c.vertical) << c.what;
    EXPECT_EQ(r.h, 0) << c.what;  // the registers hold spacing, not the position
    EXPECT_EQ(r.v, 0) << c.what;
  }
}

}  // namespace
