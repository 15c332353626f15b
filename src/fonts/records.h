// Font and character records: every font of the run at one scaled size is a
// FontRecord carrying its 256 CharRecords inline; a FontRef binds a DVI or
// virtual-font font number to a record. Records last until the run is reset.
#pragma once
#include <cstdint>
#include <cstdio>

struct ResidentFont;
struct FontRef;

// Bits of CharRecord::flags. The two high bits are never used.
enum CharFlags : uint8_t {
  CHAR_PRESENT = 0x01,     // can be typeset in the current section (see loaders)
  CHAR_IN_SECTION = 0x02,  // needed by the section being built
  CHAR_ON_PAGE = 0x04,     // already charged on the page being scanned
  CHAR_LEFT_OUT = 0x08,    // a virtual character that expands past the limit
  CHAR_COMPRESSED = 0x10,  // packet holds the compressed form
  CHAR_LONG = 0x20,        // metrics are sent as numbers, not in the string
};
// Bits a character keeps at the start of each section scan.
constexpr uint8_t CHAR_KEEP_BITS = 0x39;

struct CharRecord {
  int32_t tfm_width;      // DVI units
  uint8_t* packet;        // stored PK packet (flag byte first) or VF packet; null if none
  int16_t pixel_width;    // escapement in pixels
  uint8_t flags;          // CharFlags
  // Bitmap fonts: bytes of the stored packet, flag byte included (also once
  // compression has replaced it); the unpacking reads no byte past them.
  int32_t packet_length;
};
// The length fills what was padding: 256 of these are in every FontRecord.
static_assert(sizeof(CharRecord) == 24, "CharRecord grew");

// Values of FontRecord::state.
enum FontState : int16_t {
  FONT_DEFINED = 0,    // nothing loaded
  FONT_LOADED = 1,     // PK bitmaps, TFM metrics only, or resident with metrics
  FONT_VIRTUAL = 2,    // chars hold DVI packets, local_fonts set
  FONT_PRESCANNED = 3, // marked by the conserve-memory prescan, not yet loaded
};

// Bits of FontRecord::figure_marks: where an included figure uses the font.
enum FigureMarks : uint8_t {
  FIGURE_BEING_OUTPUT = 1,  // its section is being output
  FIGURE_IN_SECTION = 2,    // a figure of the section being built
  FIGURE_ON_PAGE = 4,       // a figure of the page being scanned
};

struct FontRecord {
  uint32_t checksum;           // 0: no checksum comparison
  int32_t scaled_size;         // DVI units
  int32_t design_size;         // DVI units
  int32_t motion_threshold;    // scaled_size / 6
  uint16_t dpi;                // wanted resolution, snapped
  uint16_t loaded_dpi;         // resolution of the PK file loaded
  int16_t widths_rescaled;     // 1 once pixel widths were rescaled to dpi
  int16_t section_font_number; // 0 unused, 1 used, n at download
  FontState state;
  int16_t char_limit;          // one more than the highest kept raster code
  const char* name;            // pool string
  const char* area;            // pool string, "" when none
  ResidentFont* resident;
  FontRef* local_fonts;        // virtual fonts: fonts it defines, in order
  FontRecord* next;            // next in font_list
  FontRecord* figure_next;     // included-figure font table link
  const char* figure_size_text;
  uint8_t figure_marks;        // FigureMarks
  // Pool string: the PK file the bitmaps came from, as its messages name
  // it; null until a PK file is loaded.
  const char* pk_file_name;
  // Bitmap fonts: 0 until looked up, k + 1 for glyph_encodings[k] (the
  // names its characters get), -1 when its encoding is not known.
  int8_t glyph_encoding;
  CharRecord chars[256];
};

// One font a section uses, with the characters it needs.
struct SectionFont {
  FontRecord* font;        // a loaded font used in the section
  int16_t figure_flag;     // FIGURE_IN_SECTION when an included figure of the section needs it
  uint16_t char_bits[16];  // character 16 j + k: bit (0x8000 >> k) of word j
};

// Whether the section needs character `code` of the font.
inline bool section_uses(const SectionFont* entry, int code) {
  return (entry->char_bits[code / 16] & (0x8000u >> (code % 16))) != 0;
}

struct FontRef {
  int32_t number;
  FontRecord* font;
  FontRef* next;
};

// Conversion values the DVI preamble fixes (the preamble reader sets them once;
// the font loaders, the interpreter and the bounding box read them).
struct DviUnits {
  int32_t magnification = 0;   // times 1000: the value in force after the preamble
  double dvi_to_pixels = 0;    // horizontal pixels per DVI unit
  double dvi_to_pixels_v = 0;  // vertical pixels per DVI unit
  double fix_to_dvi = 0;       // DVI units per 2^-20 point
  int32_t size_tolerance = 0;  // about 0.001pt in DVI units
};
extern DviUnits dvi_units;

struct FontTables {
  FontRecord* font_list = nullptr;       // all records, newest first
  FontRef* dvi_fonts = nullptr;          // DVI file's definitions, newest first
  FontRecord* dvi_font_table[256] = {};  // DVI font numbers 0..255
  FontRecord* current_font = nullptr;    // record being worked on
  FILE* vf_file = nullptr;               // the VF file being read; a fatal error leaves it open
};
extern FontTables fonts;

// Closes the font libraries and the files of font requests, and puts the
// font records, the preamble's units, loading, compression and download
// back to their start.
void reset_font_state();

// Identity rule. For DVI and VF definitions pass figure_size_text null; a
// figure's definition passes the size text as the figure wrote it. Returns the
// matching record (its checksum replaced by `checksum`) or null; prints the
// "(Already known.)" debug line when found.
FontRecord* find_font_record(const char* name, const char* area, int32_t scaled_size,
                             uint32_t checksum, const char* figure_size_text);
// Creates a record in state 0 for a definition and pushes it on font_list.
// Needs the preamble's conversion values (dpi, debug line).
FontRecord* create_font_record(const char* name, const char* area, uint32_t checksum,
                               int32_t scaled_size, int32_t design_size);
// With -R, a font whose area would leave the directories searched, or whose
// name is not a plain word, is refused: it is reported and treated as a font
// that cannot be found (no characters, nothing opened). Returns whether it
// was refused.
bool refuse_insecure_font(FontRecord* font);
// Whether refuse_insecure_font refuses the font (nothing is reported).
bool insecure_font(const FontRecord* font);
// The record whose chars hold r, or null.
FontRecord* font_holding(const CharRecord* r);
// find_font_record, else create_font_record.
FontRecord* find_or_create_font(const char* name, const char* area, uint32_t checksum,
                                int32_t scaled_size, int32_t design_size,
                                const char* figure_size_text);
