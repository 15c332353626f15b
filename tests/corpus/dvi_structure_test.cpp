// Structural check of every DVI file of the corpus and of the examples:
// the preamble, each page from bop to eop (valid commands, balanced
// push/pop, fonts defined before use, the back pointer to the previous
// bop), the postamble (pointer to the last page, page count, stack depth,
// the same font definitions as in the pages) and the closing post_post
// with its padding. The checker is written here, apart from kolmo's DVI
// reader, so that both are not wrong the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Where a command comes in several sizes, the first one is named and the others are reached by
// adding: SET1 + 3 is 131, just below SET_RULE. The range tests in page() rely on this numeric
// order.
enum Op : int {
  SET1 = 128, SET_RULE = 132, PUT1 = 133, PUT_RULE = 137, NOP = 138, BOP = 139, EOP = 140,
  PUSH = 141, POP = 142, RIGHT1 = 143, W0 = 147, W1 = 148, X0 = 152, X1 = 153, DOWN1 = 157,
  Y0 = 161, Y1 = 162, Z0 = 166, Z1 = 167, FNT_NUM_0 = 171, FNT1 = 235, XXX1 = 239,
  FNT_DEF1 = 243, PRE = 247, POST = 248, POST_POST = 249
};

// name holds the font's area and name joined, and the defaulted comparison covers all four fields.
// That is how a repeated definition is told from a conflicting one.
struct FontDef {
  uint32_t checksum = 0, scale = 0, design = 0;
  std::string name;
  bool operator==(const FontDef&) const = default;
};

// Reads big-endian numbers and reports running past the end of the file.
struct Cursor {
  // The bytes are referenced, not copied, so they must outlive the cursor.
  const Bytes& data;
  size_t pos = 0;
  bool overrun = false;

  // Reads n bytes, at most 4. When too few are left it returns 0 and moves to the end, so the next
  // opcode read overruns as well; callers can therefore read several operands and test overrun
  // once afterwards.
  uint32_t unsigned_n(int n) {
    if (pos + n > data.size()) {
      overrun = true;
      pos = data.size();
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | data[pos++];
    return v;
  }
  int32_t signed_n(int n) {
    uint32_t v = unsigned_n(n);
    // Extends the sign of short values: for n = 2, 0xfffe has bit 15 set and becomes 0xfffffffe,
    // which is -2. Four bytes need no extension, and a shift by 32 would be undefined.
    if (n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
    return static_cast<int32_t>(v);
  }
  void skip(size_t n) {
    if (pos + n > data.size()) {
      overrun = true;
      pos = data.size();
    } else {
      pos += n;
    }
  }
};

struct Report {
  std::vector<std::string> faults;
  uint32_t pages = 0;
  void fault(const std::string& text, size_t at) {
    // Faults past the twentieth are dropped, so a badly broken file can't flood the test output.
    if (faults.size() < 20) faults.push_back(text + " at byte " + std::to_string(at));
  }
};

// Walks the file once from front to back. pages() hands each bop to page() and the post command to
// postamble(), which ends in post_post(); what the pages gather in fonts_, max_depth_, last_bop_
// and the page count is compared there.
class Checker {
 public:
  explicit Checker(const Bytes& data) : c_{data} {}

  Report run() {
    if (!preamble()) return r_;
    pages();
    return r_;
  }

 private:
  Cursor c_;
  Report r_;
  uint32_t num_ = 0, den_ = 0, mag_ = 0;
  std::map<uint32_t, FontDef> fonts_;     // defined in the preamble/pages part
  std::map<uint32_t, FontDef> post_fonts_;
  // The deepest push level over the pages read so far, which the postamble's stack depth must
  // cover.
  int max_depth_ = 0;
  // Starts at -1 because that is the back pointer a DVI file gives its first bop.
  int64_t last_bop_ = -1;

  bool preamble() {
    // The comma expression records the fault and yields false, which makes run() stop. A wrong id
    // or magnification is recorded too, but reading goes on.
    if (c_.unsigned_n(1) != PRE) return r_.fault("no preamble", 0), false;
    if (c_.unsigned_n(1) != 2) r_.fault("DVI id is not 2", 1);
    num_ = c_.unsigned_n(4);
    den_ = c_.unsigned_n(4);
    mag_ = c_.unsigned_n(4);
    if (num_ == 0 || den_ == 0 || mag_ == 0 || num_ > 0x7fffffff || den_ > 0x7fffffff ||
        mag_ > 0x7fffffff)
      r_.fault("num, den or mag not positive", 2);
    // A length byte k, then k bytes of comment text.
    c_.skip(c_.unsigned_n(1));
    if (c_.overrun) return r_.fault("preamble cut short", c_.pos), false;
    return true;
  }

  // A fnt_def with k bytes of font number; records it in `into`.
  void font_def(int k, std::map<uint32_t, FontDef>& into, size_t at) {
    uint32_t number = c_.unsigned_n(k);
    FontDef f;
    f.checksum = c_.unsigned_n(4);
    f.scale = c_.unsigned_n(4);
    f.design = c_.unsigned_n(4);
    size_t a = c_.unsigned_n(1), l = c_.unsigned_n(1);
    // Must come before the assign below, which would otherwise run its iterators past the end of
    // the data.
    if (c_.pos + a + l > c_.data.size()) return r_.fault("font definition cut short", at);
    f.name.assign(c_.data.begin() + c_.pos, c_.data.begin() + c_.pos + a + l);
    c_.skip(a + l);
    // Both sizes must lie between 1 and 2^27 - 1 = 134217727.
    if (f.scale == 0 || f.scale >= (1u << 27) || f.design == 0 || f.design >= (1u << 27))
      r_.fault("font " + f.name + " has an impossible size", at);
    if (f.name.empty()) r_.fault("font without a name", at);
    // emplace keeps the first definition of a number. Repeating it unchanged is accepted, while a
    // different one is reported and not stored.
    auto [it, fresh] = into.emplace(number, f);
    if (!fresh && !(it->second == f)) r_.fault("font " + std::to_string(number) + " redefined differently", at);
  }

  void pages() {
    for (;;) {
      size_t at = c_.pos;
      int op = static_cast<int>(c_.unsigned_n(1));
      if (c_.overrun) return r_.fault("file ends before the postamble", at);
      if (op == NOP) continue;
      if (op >= FNT_DEF1 && op <= FNT_DEF1 + 3) {
        font_def(op - FNT_DEF1 + 1, fonts_, at);
        continue;
      }
      if (op == BOP) {
        page(at);
        // A page given up at a fault leaves the cursor in its middle, where operand bytes would be
        // taken for commands. Reading stops here, so the postamble is then not checked.
        if (!r_.faults.empty()) return;
        continue;
      }
      if (op == POST) return postamble(at);
      return r_.fault("command " + std::to_string(op) + " between pages", at);
    }
  }

  void page(size_t at) {
    // The ten four-byte count values. With the opcode and the back pointer a bop takes 1 + 40 + 4
    // = 45 bytes.
    c_.skip(40);
    int32_t back = c_.signed_n(4);
    if (back != last_bop_) r_.fault("bop back pointer " + std::to_string(back) + " should be " +
                                    std::to_string(last_bop_), at);
    // Set after the comparison above: the next bop, or the postamble, must point to this one.
    last_bop_ = static_cast<int64_t>(at);
    r_.pages++;
    int depth = 0;
    bool font_selected = false;
    for (;;) {
      size_t here = c_.pos;
      int op = static_cast<int>(c_.unsigned_n(1));
      // Also catches an operand of the previous command that ran past the end, since skip() then
      // left the cursor there.
      if (c_.overrun) return r_.fault("file ends inside a page", here);
      if (op < SET1) {
        if (!font_selected) return r_.fault("character before any font", here);
        continue;
      }
      if (op <= SET1 + 3 || (op >= PUT1 && op <= PUT1 + 3)) {
        // The operand length follows from the opcode: 128 has one byte and 131 four, likewise 133
        // and 136.
        c_.skip(op <= SET1 + 3 ? op - SET1 + 1 : op - PUT1 + 1);
        if (!font_selected) return r_.fault("character before any font", here);
        continue;
      }
      if (op == SET_RULE || op == PUT_RULE) { c_.skip(8); continue; }
      if (op == NOP) continue;
      if (op == EOP) {
        // depth can only be too high here, as a pop below zero has already ended the page.
        if (depth != 0) r_.fault("push and pop unbalanced on a page", here);
        return;
      }
      if (op == PUSH) { max_depth_ = std::max(max_depth_, ++depth); continue; }
      if (op == POP) {
        if (--depth < 0) return r_.fault("pop without push", here);
        continue;
      }
      if (op >= RIGHT1 && op <= Z1 + 3) {
        // right, w, x, down, y, z: the 0-forms have no operand.
        if (op == W0 || op == X0 || op == Y0 || op == Z0) continue;
        // Finds the first command of the family, so that the distance from it gives the operand
        // size. Opcode 149 is below X0, so base is W1 = 148 and 2 bytes are skipped. The chain
        // works because the 0-forms were taken out above.
        int base = op < W0 ? RIGHT1 : op < X0 ? W1 : op < DOWN1 ? X1 : op < Y0 ? DOWN1 : op < Z0 ? Y1 : Z1;
        c_.skip(op - base + 1);
        continue;
      }
      if (op >= FNT_NUM_0 && op < FNT1 + 4) {
        // Opcodes 171 to 234 hold font numbers 0 to 63 themselves; the four from FNT1 on read 1 to
        // 4 bytes. The number is read unsigned, as in font_def(), so both give the same map key.
        uint32_t f = op < FNT1 ? static_cast<uint32_t>(op - FNT_NUM_0) : c_.unsigned_n(op - FNT1 + 1);
        // fonts_ is filled in file order, so a definition that comes later in the file doesn't
        // count.
        if (!fonts_.count(f)) return r_.fault("font " + std::to_string(f) + " used before its definition", here);
        font_selected = true;
        continue;
      }
      if (op >= XXX1 && op <= XXX1 + 3) {
        uint32_t k = c_.unsigned_n(op - XXX1 + 1);
        // Tested before skipping, so that the fault names the special rather than a later end of
        // file.
        if (c_.pos + k > c_.data.size()) return r_.fault("special runs past the end", here);
        c_.skip(k);
        continue;
      }
      if (op >= FNT_DEF1 && op <= FNT_DEF1 + 3) {
        font_def(op - FNT_DEF1 + 1, fonts_, here);
        continue;
      }
      return r_.fault("command " + std::to_string(op) + " inside a page", here);
    }
  }

  void postamble(size_t at) {
    int32_t last = c_.signed_n(4);
    if (last != last_bop_) r_.fault("postamble points to " + std::to_string(last) + ", not the last bop", at);
    uint32_t num = c_.unsigned_n(4), den = c_.unsigned_n(4), mag = c_.unsigned_n(4);
    if (num != num_ || den != den_ || mag != mag_)
      r_.fault("postamble num, den or mag differ from the preamble", at);
    c_.skip(8);  // l and u: the tallest and widest page
    uint32_t depth = c_.unsigned_n(2), total = c_.unsigned_n(2);
    // A depth larger than needed passes; one that is too small is a fault.
    if (depth < static_cast<uint32_t>(max_depth_)) r_.fault("postamble stack depth too small", at);
    // The field has two bytes, so the count is compared modulo 65536: 65537 pages are stored as 1.
    if (total != (r_.pages & 0xffff)) r_.fault("postamble page count " + std::to_string(total) + " but " +
                                            std::to_string(r_.pages) + " pages", at);
    for (;;) {
      size_t here = c_.pos;
      int op = static_cast<int>(c_.unsigned_n(1));
      if (c_.overrun) return r_.fault("file ends inside the postamble", here);
      if (op == NOP) continue;
      if (op >= FNT_DEF1 && op <= FNT_DEF1 + 3) {
        // Kept apart from fonts_, so that post_post() can compare the two sets.
        font_def(op - FNT_DEF1 + 1, post_fonts_, here);
        continue;
      }
      if (op != POST_POST) return r_.fault("command " + std::to_string(op) + " in the postamble", here);
      return post_post(at, here);
    }
  }

  void post_post(size_t post_at, size_t at) {
    // A pointer cut off by the end of the file reads as 0, which can't match, as the postamble
    // never starts at byte 0.
    if (c_.unsigned_n(4) != post_at) r_.fault("post_post does not point to the postamble", at);
    if (c_.unsigned_n(1) != 2) r_.fault("closing DVI id is not 2", at);
    size_t pad = 0;
    while (c_.pos < c_.data.size() && c_.data[c_.pos] == 223) c_.pos++, pad++;
    if (c_.pos != c_.data.size()) r_.fault("bytes other than 223 after post_post", c_.pos);
    if (pad < 4) r_.fault("fewer than four 223 bytes at the end", at);
    if (c_.data.size() % 4 != 0) r_.fault("file length is not a multiple of four", at);
    // Compared in one direction: a font of the pages must be in the postamble with equal values,
    // but a font defined in the postamble alone is accepted.
    for (auto& [n, f] : fonts_) {
      auto it = post_fonts_.find(n);
      if (it == post_fonts_.end()) r_.fault("font " + f.name + " missing from the postamble", post_at);
      else if (!(it->second == f)) r_.fault("font " + f.name + " defined differently in the postamble", post_at);
    }
  }
};

Report check(const Bytes& data) { return Checker(data).run(); }

// A file that can't be opened gives an empty vector, which the tests must reject themselves.
Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::filesystem::path> dvi_files() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {KOLMO_CORPUS_DVI_DIR, KOLMO_EXAMPLES_DIR}) {
    std::error_code ec;
    // With the error code, a directory that can't be opened gives an empty range instead of
    // throwing while the tests are being registered.
    for (auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.path().extension() == ".dvi") files.push_back(e.path());
  }
  // Directory order is unspecified; sorting gives the tests a steady order.
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusFile : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(CorpusFile, IsWellFormed) {
  Bytes data = read_file(GetParam());
  ASSERT_FALSE(data.empty()) << GetParam();
  Report r = check(data);
  for (auto& f : r.faults) ADD_FAILURE() << GetParam().filename().string() << ": " << f;
  // A file without pages can pass the checker, since its postamble pointer of -1 equals the
  // initial last_bop_, so the count is tested here.
  EXPECT_GT(r.pages, 0u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFile, testing::ValuesIn(dvi_files()),
                         [](const testing::TestParamInfo<std::filesystem::path>& param_info) {
                           // The directory name keeps files with the same stem in the two
                           // directories apart. Test names may not hold punctuation, so page-1.dvi
                           // in dvi becomes dvi_page_1.
                           std::string n = param_info.param.parent_path().filename().string() + "_" +
                                           param_info.param.stem().string();
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The checker itself must see the faults it is there for: each planted
// into a copy of a small corpus file that passes.
TEST(DviChecker, FindsPlantedFaults) {
  Bytes good = read_file(std::filesystem::path(KOLMO_CORPUS_DVI_DIR) / "pagenums.dvi");
  ASSERT_TRUE(check(good).faults.empty());
  // Offsets found from the file itself: the second bop's back pointer, the
  // postamble and the page count.
  size_t end = good.size();
  while (good[end - 1] == 223) end--;
  // After the padding is stripped, end - 1 is the id byte and the four bytes before it are the
  // pointer to the postamble. The cast keeps the shift by 24 out of the sign bit of int.
  size_t post = (size_t(good[end - 5]) << 24) | (good[end - 4] << 16) | (good[end - 3] << 8) | good[end - 2];
  ASSERT_EQ(good[post], POST);
  size_t last_bop = (size_t(good[post + 1]) << 24) | (good[post + 2] << 16) | (good[post + 3] << 8) | good[post + 4];
  ASSERT_EQ(good[last_bop], BOP);

  // The lambdas capture nothing, so they convert to plain function pointers and get the offsets as
  // arguments. From the bop, byte 44 ends the back pointer and byte 45 is the page's first
  // command; from the postamble, bytes 4, 16 and 28 end the last-page pointer, the magnification
  // and the page count.
  struct Plant {
    const char* what;
    void (*apply)(Bytes&, size_t post, size_t last_bop);
    const char* expect;
  } plants[] = {
      {"back pointer", [](Bytes& b, size_t, size_t bop) { b[bop + 44] ^= 1; }, "back pointer"},
      {"page count", [](Bytes& b, size_t p, size_t) { b[p + 28] ^= 1; }, "page count"},
      {"last page pointer", [](Bytes& b, size_t p, size_t) { b[p + 4] ^= 1; }, "not the last bop"},
      {"cut padding", [](Bytes& b, size_t, size_t) { b.resize(b.size() - 4); }, "223"},
      {"truncated", [](Bytes& b, size_t p, size_t) { b.resize(p); }, "before the postamble"},
      {"extra pop", [](Bytes& b, size_t, size_t bop) { b[bop + 45] = POP; }, "pop without push"},
      {"unknown command", [](Bytes& b, size_t, size_t bop) { b[bop + 45] = 250; }, "inside a page"},
      {"magnification", [](Bytes& b, size_t p, size_t) { b[p + 16] ^= 1; }, "differ from the preamble"},
  };
  for (auto& plant : plants) {
    // A fresh copy for each plant, so that the faults don't add up.
    Bytes bad = good;
    plant.apply(bad, post, last_bop);
    Report r = check(bad);
    std::string all;
    for (auto& f : r.faults) all += f + "\n";
    EXPECT_NE(all.find(plant.expect), std::string::npos) << plant.what << ": got\n" << all;
  }
}

}  // namespace
