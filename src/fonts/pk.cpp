// PK font loading: the standard resolutions, the file search with its
// neighbouring and last-resort sizes, and reading the character packets into
// the raster pool. Each stored packet keeps its length, which bounds the
// unpacking of its raster when the character is first used.
#include "fonts/pk.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "base/messages.h"
#include "base/settings.h"
#include "fonts/bytes.h"
#include "fonts/records.h"
#include "fonts/library.h"
#include "fonts/not_made.h"
#include "fonts/requests.h"
#include "fonts/tfm.h"
#include "platform/platform.h"

PkState pk;

namespace {

// A request of up to 240 bytes that does not fit starts a new block, so fewer than 240 bytes are
// given up at the end of the old one.
constexpr int32_t pool_block = 8192;
constexpr int32_t alone_above = 240;

// Keeps the table ascending and free of duplicates, which the scan in snap_dpi relies on. The
// builder makes 13 insertions at most, well within the 24 entries.
void insert_resolution(uint32_t r) {
  int16_t& n = pk.standard_count;
  int16_t i = 0;
  while (i < n && pk.standard_resolutions[i] < r) ++i;
  if (i < n && pk.standard_resolutions[i] == r) return;
  for (int16_t j = n; j > i; --j) pk.standard_resolutions[j] = pk.standard_resolutions[j - 1];
  pk.standard_resolutions[i] = r;
  ++n;
}

// The entries 0 and 99999999 bound the table so that a scan always stops inside it. Between them
// go the printer resolution, a half step of about the square root of 1.2, and nine successive
// steps of 1.2. For 300 dpi the half step gives 329, and the steps begin 360, 432, 518, 622.
void build_standard_resolutions() {
  uint64_t b = settings.hres > 0 ? static_cast<uint64_t>(settings.hres) : 0;
  insert_resolution(0);
  insert_resolution(99999999);
  insert_resolution(static_cast<uint32_t>(b));
  insert_resolution(static_cast<uint32_t>((b * 116161 + 53020) / 106040));
  // The running size is held exactly as m + f/d, so rounding errors do not build up from step to
  // step. From 432 the next step has m = 518, f = 50, d = 125, that is 518.4; 2 * 50 is below 125,
  // so 518 is entered, but the fraction is carried on.
  uint64_t m = b, f = 0, d = 1;
  for (int i = 0; i < 9; ++i) {
    f = 6 * f + (m % 5) * d;
    m = m + m / 5;
    d = 5 * d;
    if (f > d) {
      f -= d;
      ++m;
    }
    insert_resolution(static_cast<uint32_t>(2 * f >= d ? m + 1 : m));
  }
}

const char* form_pk_name(const char* name, int32_t dpi) {
  std::snprintf(pk.pk_name, sizeof pk.pk_name, "%s.%dpk", name, static_cast<int>(dpi));
  return pk.pk_name;
}

// The range check must come before the narrowing: the search around 65535 reaches 65667, which
// would wrap to 131 and find a font of quite another size.
FILE* try_library(const char* name, int32_t dpi) {
  if (dpi < 0 || dpi > 65535) return nullptr;
  return find_in_libraries(name, static_cast<uint16_t>(dpi));
}

// A font's own area is the one directory its PK files are looked for in;
// other fonts are looked for along the PK path and its format characters.
FILE* try_path(const FontRecord* font, const char* path, int32_t dpi) {
  form_pk_name(font->name, dpi);
  if (font->area && font->area[0]) return search_directory(font->area, pk.pk_name, "rb");
  return search_pk(path, pk.pk_name, "rb", font->name, dpi);
}

// Offsets 0, +1, -1, ..., +L, -L around the wanted resolution.
int32_t offset_at(int32_t i) { return i == 0 ? 0 : (i % 2 ? (i + 1) / 2 : -(i / 2)); }

// Expects the configured sizes in ascending order; a first entry of 0 means there are none, and an
// entry of 30000 or more ends the list. The nearest smaller sizes are tried first, going down,
// then the larger ones going up: with 300, 400 and 600 configured, a font at 500 dpi tries 400,
// 300, 600. A font at 30000 or above is turned away because the end entry would otherwise count as
// a smaller size.
bool try_last_resort(FontRecord* font, const char* path) {
  const int16_t* sizes = config.last_resort_sizes;
  constexpr int32_t count = sizeof config.last_resort_sizes / sizeof config.last_resort_sizes[0];
  if (sizes[0] == 0 || font->dpi >= 30000) return false;
  int32_t e = 0;
  while (e < count && sizes[e] < font->dpi) ++e;
  auto attempt = [&](int32_t s) {
    form_pk_name(font->name, s);
    pk.pk_file = try_library(font->name, s);
    if (!pk.pk_file) pk.pk_file = try_path(font, path, s);
    if (!pk.pk_file) return false;
    // Only loaded_dpi changes; dpi keeps the wanted value, and the difference between the two
    // tells later code that the font is scaled.
    font->loaded_dpi = static_cast<uint16_t>(s);
    font->widths_rescaled = 0;
    reportf("Font %s at %d not found; scaling %d instead.", shown_text(pk.pk_name).c_str(),
            font->dpi, s);
    if (!pk.scaling_warned) report("Such scaling will generate extremely poor output.");
    pk.scaling_warned = true;
    return true;
  };
  for (int32_t i = e - 1; i >= 0; --i)
    if (attempt(sizes[i])) return true;
  for (int32_t i = e; i < count && sizes[i] < 30000; ++i)
    if (attempt(sizes[i])) return true;
  return false;
}

// The first line is given for each affected font, the explanation only once until the state is
// reset.
void warn_zero_escapements(const FontRecord* font, int32_t repaired) {
  reportf("Font %s at %d dpi has most likely been made improperly;", shown_text(font->name).c_str(),
          font->dpi);
  if (pk.zero_escapement_warned) return;
  pk.zero_escapement_warned = true;
  reportf("%d characters have 0 escapements but non-trivial TFM widths.", repaired);
  report("I'm stumbling along as best I can, but I recommend regenerating");
  report("these fonts; the problem is probably that they are non-CM fonts");
  report("(such as circle10 or line10) created with a MF with the CM base");
  report("preloaded .");
}

// Size in bytes of the glyph fields of each packet form.
int32_t glyph_field_size(uint8_t flag) {
  if ((flag & 7) == 7) return 16;
  return (flag & 4) ? 8 : 4;
}

}  // namespace

// Moves a resolution to a standard one within dpi / 500 + 1, trying the entry at or above it
// before the one below. On a 300 dpi printer 330 has tolerance 1: 360 is too far, 329 is close
// enough and is returned. A value with no near neighbour comes back unchanged.
uint16_t snap_dpi(uint16_t dpi) {
  if (pk.standard_count == 0) build_standard_resolutions();
  uint32_t a = dpi, tolerance = a / 500 + 1;
  int16_t i = 0;
  while (pk.standard_resolutions[i] < a) ++i;  // the last entry exceeds any 16-bit value
  uint32_t u = pk.standard_resolutions[i];
  if (u - a <= tolerance) return static_cast<uint16_t>(u);
  // Resolution 1 can land on the table's 0 here, so create_font_record applies its minimum of 1
  // after snapping, not before.
  if (i > 0 && a - pk.standard_resolutions[i - 1] <= tolerance)
    return static_cast<uint16_t>(pk.standard_resolutions[i - 1]);
  return dpi;
}

namespace {

// What a missing font's message says was looked for and where.
std::string where_looked(const FontRecord* font, bool generated) {
  if (font->area && font->area[0]) {
    std::string area = shown_text(font->area);
    return "no PK file or virtual font (looked in " + area + "); the font's files are missing.";
  }
  std::string text = "no PK file (" + searched_places(config.pk_path) + "), no virtual font (" +
                     searched_places(config.vf_path) + "), ";
  const char* maps = resident_map.files_read;
  if (maps == nullptr || maps[0] == '\0') {
    text += "no font map was read";
  } else {
    int count = 1;
    for (const char* p = maps; *p != '\0'; p++) count += *p == ';';
    text += "no line in the " + std::to_string(count) + (count == 1 ? " font map" : " font maps") + " read";
  }
  if (generated) text += ", and the font generator made none";
  return text + "; a map line or the font's files are missing.";
}

}  // namespace

bool find_pk_file(FontRecord* font) {
  const bool has_area = font->area && font->area[0];
  const char* path = config.pk_path ? config.pk_path : "";  // for fonts without an area
  const int32_t tries = 2 * (font->dpi / 500 + 1) + 1;
  bool generated = false;
  pk.pk_file = nullptr;
  pk.pk_file_is_library = false;
  if (!has_area)
    for (int32_t i = 0; i < tries && !pk.pk_file; ++i)
      pk.pk_file = try_library(font->name, font->dpi + offset_at(i));
  for (int32_t i = 0; i < tries && !pk.pk_file; ++i)
    pk.pk_file = try_path(font, path, font->dpi + offset_at(i));
  if (!pk.pk_file && !has_area) {
    form_pk_name(font->name, font->dpi);
    generated = request_font(font->name, font->dpi, settings.hres);
    if (!settings.no_font_making) pk.pk_file = try_path(font, path, font->dpi);
    if (generated && !pk.pk_file) remember_font_not_made(font->name, font->dpi);
  }
  if (pk.pk_file || try_last_resort(font, path)) return true;
  form_pk_name(font->name, font->dpi);
  report(("Font " + shown_text(font->area) + shown_text(pk.pk_name) + " not found, characters will be left blank: " +
          where_looked(font, generated))
             .c_str());
  return false;
}

// With compress_fonts set, requests above 240 bytes always get an allocation of their own;
// otherwise they do so only when the current block is too small, and that block stays in use. A
// request for 150 bytes with 100 left starts a new block and leaves 8042 bytes in it.
uint8_t* pool_raster(int32_t n) {
  RasterPool& p = pk.raster_pool;
  if (p.left >= n && (!settings.compress_fonts || n <= alone_above)) {
    uint8_t* at = p.current;
    p.current += n;
    p.left -= n;
    return at;
  }
  if (debugging(D_FONTS))
    std::fprintf(stderr, "Allocating new raster memory (%ld req, %ld left)\n",
                 static_cast<long>(n), static_cast<long>(p.left));
  if (n > alone_above) return static_cast<uint8_t*>(allocate(n));
  p.current = static_cast<uint8_t*>(allocate(pool_block));
  p.left = pool_block - n;
  uint8_t* at = p.current;
  p.current += n;
  return at;
}

// Does no bounds check: read_char_packet has made sure the fields are present before it sets a
// record's packet. Widths and heights are read as unsigned, offsets as signed, so a one-byte
// offset of 254 becomes -2. The long form's four-byte values are cut to 16 bits.
GlyphFields glyph_fields(const uint8_t* packet) {
  const uint8_t flag = packet[0];
  const uint8_t* q = packet + 1;
  auto be = [&](int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | *q++;
    return v;
  };
  GlyphFields g;
  if ((flag & 7) == 7) {
    g.w = static_cast<uint16_t>(be(4));
    g.h = static_cast<uint16_t>(be(4));
    g.hoff = static_cast<int16_t>(be(4));
    g.voff = static_cast<int16_t>(be(4));
  } else if (flag & 4) {
    g.w = static_cast<uint16_t>(be(2));
    g.h = static_cast<uint16_t>(be(2));
    g.hoff = static_cast<int16_t>(be(2));
    g.voff = static_cast<int16_t>(be(2));
  } else {
    g.w = static_cast<uint8_t>(be(1));
    g.h = static_cast<uint8_t>(be(1));
    g.hoff = static_cast<int8_t>(be(1));
    g.voff = static_cast<int8_t>(be(1));
  }
  g.raster = q;
  return g;
}

int32_t unpack_char(const CharRecord* record, const GlyphFields& g, uint8_t* out) {
  const uint8_t* packet = record->packet;
  const int32_t passed = unpack_pk_raster(g.raster, packet + record->packet_length, out,
                                          static_cast<uint16_t>(g.w), static_cast<uint16_t>(g.h),
                                          packet[0]);
  if (passed < 0) {
    // A character record has no link to its font, so the font is found from the record's address;
    // pk.pk_name serves when there is no font or no stored file name.
    const FontRecord* font = font_holding(record);
    const char* file = font && font->pk_file_name ? font->pk_file_name : pk.pk_name;
    reportf("! Bad PK file %s: %s", shown_text(file).c_str(), "packet length too small");
  }
  return passed;
}

// One character packet whose flag byte has been read. Returns an error text
// or null.
static const char* read_char_packet(ByteSource& in, FontRecord* font, uint8_t flag,
                                    int32_t* highest, int32_t* repaired) {
  int32_t pl, code, tfm;
  // Held in 64 bits because the long form's length is any 32-bit value, and subtracting from a
  // very negative one would overflow.
  int64_t n;  // stored size, flag byte included
  int16_t escapement;
  bool long_metrics = true;
  if ((flag & 7) == 7) {
    pl = in.quad();
    code = in.quad();
    tfm = in.quad();
    int64_t dx = in.quad();
    in.quad();  // dy
    if (in.ended) return "unexpected eof";
    // Only this form can hold a code above 255, the others read a single byte; the check guards
    // the index into font->chars.
    if (code < 0 || code > 255) return "character code out of range";
    // Rounds 16.16 fixed point to whole pixels: 2.5 is 163840, plus 32768 gives 196608, which
    // shifts down to 3.
    escapement = static_cast<int16_t>((dx + 32768) >> 16);
    // The packet length counts the bytes after the character code. TFM width, dx and dy take 12 of
    // them and are not stored, while the flag byte is added, hence 11; the other forms drop 5 and
    // 4 bytes in the same way. A length of 60 here stores 49 bytes.
    n = static_cast<int64_t>(pl) - 11;
  } else if (flag & 4) {
    pl = (flag & 3) * 65536 + in.pair();
    code = in.byte();
    tfm = in.trio();
    escapement = static_cast<int16_t>(in.pair());
    n = pl - 4;
  } else {
    // The flag's two low bits extend the length: bits of 2 and a byte of 10 give 2 * 256 + 10 =
    // 522.
    pl = (flag & 3) * 256 + in.byte();
    code = in.byte();
    tfm = in.trio();
    escapement = static_cast<int16_t>(in.byte());
    n = pl - 3;
    long_metrics = settings.no_string_trick || font->dpi != font->loaded_dpi;
  }
  if (in.ended) return "unexpected eof";
  CharRecord& r = font->chars[code];
  r.tfm_width = scale_fix_word(tfm, font->scaled_size);
  r.pixel_width = escapement;
  if (long_metrics) r.flags |= CHAR_LONG;
  // A zero escapement with a real TFM width is replaced by that width in pixels and counted for
  // the warning. A width that itself rounds to 0 pixels is left alone and not counted.
  if (r.pixel_width == 0 && r.tfm_width != 0) {
    int16_t p = width_to_pixels(r.tfm_width);
    if (p != 0) {
      r.pixel_width = p;
      ++*repaired;
    }
  }
  if (n <= 0) return "packet length too small";
  // Only a font the prescan marked has its unused rasters left out; a font
  // first met later (one an included figure declares) has no marks.
  if (settings.conserve_memory && font->state == FONT_PRESCANNED && !(r.flags & CHAR_PRESENT)) {
    // The metrics set above stay valid while packet remains null. One byte less is skipped because
    // the flag has already been read.
    in.skip(n - 1);
    return in.ended ? "unexpected eof" : nullptr;
  }
  // Checked before the pool is asked for memory, so a damaged length cannot cause a huge
  // allocation.
  if (n - 1 > in.remaining()) return "unexpected eof";
  uint8_t* stored = pool_raster(static_cast<int32_t>(n));
  stored[0] = flag;
  in.read(stored + 1, static_cast<int32_t>(n - 1));
  if (in.ended) return "unexpected eof";
  // The record gets its packet only after this test, as glyph_fields reads that many bytes
  // unchecked.
  if (n - 1 < glyph_field_size(flag)) return "packet length too small";
  r.packet = stored;
  r.packet_length = static_cast<int32_t>(n);
  if (code > *highest) *highest = code;
  return nullptr;
}

const char* read_pk(ByteSource& in, FontRecord* font, const char* file_name,
                    int32_t* repaired) {
  int32_t highest = -1;
  *repaired = 0;
  if (in.byte() != 247) return in.ended ? "unexpected eof" : "expected pre";
  if (in.byte() != 89) return in.ended ? "unexpected eof" : "wrong id byte";
  in.skip(in.byte());
  int32_t design = in.quad();
  uint32_t checksum = static_cast<uint32_t>(in.quad());
  in.skip(8);  // hppp, vppp
  if (in.ended) return "unexpected eof";
  if (design_size_differs(design, font->design_size))
    reportf("Design size mismatch in font %s", shown_text(file_name).c_str());
  if (checksum != 0 && font->checksum != 0 && checksum != font->checksum)
    reportf("Checksum mismatch in font %s", shown_text(file_name).c_str());
  for (;;) {
    int32_t flag = in.byte();
    if (in.ended) return "unexpected eof";
    if (flag < 240) {
      const char* error = read_char_packet(in, font, static_cast<uint8_t>(flag), &highest, repaired);
      if (error) return error;
      continue;
    }
    switch (flag) {
      case 240: in.skip(in.byte()); break;
      case 241: in.skip(in.pair()); break;
      case 242: in.skip(in.trio()); break;
      case 243: in.skip(in.quad()); break;
      case 244: in.skip(4); break;
      case 245: font->char_limit = static_cast<int16_t>((highest < 0 ? 0 : highest) + 1); return nullptr;
      case 246: break;
      default: return "unexpected command";
    }
    if (in.ended) return "unexpected eof";
  }
}

// The whole file, freshly opened, into pk.file_bytes: one read of the
// file's size and a little more, straight from the system (no stream buffer
// to fill, and the short read shows the end). A read that stops short of
// the size the file had when opened (a network or user-space file system
// may give less) is followed by more. Returns the number of bytes.
static size_t read_whole_file(FILE* file) {
  const int64_t opened_size = open_file_size(file);
  size_t length = 0;
  for (int64_t size = opened_size;;) {
    // Room for what the size says and a little more, which shows the end.
    size_t wanted = length + (size > 0 ? static_cast<size_t>(size) : 0) + 4096;
    if (wanted > pk.file_room) {
      std::unique_ptr<uint8_t[]> bigger = std::make_unique_for_overwrite<uint8_t[]>(wanted);
      if (length > 0) std::memcpy(bigger.get(), pk.file_bytes.get(), length);
      pk.file_bytes = std::move(bigger);
      pk.file_room = wanted;
    }
    size_t got = read_unbuffered(file, pk.file_bytes.get() + length, pk.file_room - length);
    length += got;
    if (got == 0) return length;
    bool short_of_size = opened_size > 0 && length < static_cast<size_t>(opened_size);
    if (length < pk.file_room && !short_of_size) return length;
    size = 0;
  }
}

// The prescan marks every character its pages set; one the font turns out
// to lack has nothing to download and must be dropped from the page as it
// is without -a, not shown in a font that is never defined.
static void drop_marks_without_raster(FontRecord* font) {
  for (CharRecord& r : font->chars)
    if (r.packet == nullptr) r.flags &= static_cast<uint8_t>(~CHAR_PRESENT);
}

void load_pk_font(FontRecord* font) {
  const uint8_t keep = font->state == FONT_PRESCANNED ? CHAR_PRESENT : 0;
  for (CharRecord& r : font->chars) {
    r.tfm_width = 0;
    r.packet = nullptr;
    r.pixel_width = 0;
    r.flags &= keep;
    r.packet_length = 0;
  }
  font->char_limit = 256;
  if (!find_pk_file(font)) {
    load_tfm(font);
    drop_marks_without_raster(font);
    return;
  }
  char name[sizeof pk.pk_name];
  std::memcpy(name, pk.pk_name, sizeof name);
  if (debugging(D_FONTS))
    std::fprintf(stderr, "Loading pk font %s at %.1fpt\n", name,
                 font->scaled_size / (dvi_units.fix_to_dvi * 1048576.0));
  // A PK file of its own is read whole, in one call, and its bytes taken
  // from memory; one inside a font library is read where it stands.
  ByteSource in;
  if (pk.pk_file_is_library) {
    in.open_file(pk.pk_file);
  } else {
    size_t length = read_whole_file(pk.pk_file);
    in.pos = pk.file_bytes.get();
    in.end = in.pos + length;
  }
  font->pk_file_name = pool_store(name);
  int32_t repaired = 0;
  const char* error = read_pk(in, font, name, &repaired);
  if (error) reportf("! Bad PK file %s: %s", shown_text(name).c_str(), error);
  if (pk.pk_file_is_library)
    pk.pk_file_is_library = false;
  else
    std::fclose(pk.pk_file);
  pk.pk_file = nullptr;
  font->state = FONT_LOADED;
  drop_marks_without_raster(font);
  if (repaired > 0) warn_zero_escapements(font, repaired);
}
