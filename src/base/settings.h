// Run-wide settings changed by command-line options and configuration lines.
// One instance, `settings`, holds them for the whole run; each field keeps the
// width the option reads into, so bounds and overflow behave as documented in
// the usage text.
#pragma once
#include <cstdint>
#include <vector>

struct PageRange {
  PageRange* next;  // newest first
  int32_t low;
  int32_t high;
};

struct Settings {
  // Flags (off unless noted).
  bool conserve_memory = false;
  bool odd_pages_only = false;
  bool even_pages_only = false;
  bool try_epsf = false;
  bool filter_mode = false;
  bool send_ctrl_d = false;
  bool no_headers = false;
  bool separate_sections = false;
  bool crop_marks = false;
  bool manual_feed = false;
  bool no_font_making = false;
  bool no_structured_comments = false;
  bool quiet = false;
  bool reverse_order = false;
  bool secure = false;
  bool safety_enclosure = false;
  bool landscape = false;
  bool no_string_trick = false;
  bool compress_fonts = false;
  bool ask_more_options = false;
  bool absolute_page_numbers = false;
  bool first_page_given = false;
  bool last_page_given = false;
  bool page_ranges_given = false;
  bool output_chosen = false;
  bool paper_size_given = false;  // -T was given (landscape then loses)
  bool remove_comments = true;
  // Type 1 font files of resident fonts are sent with only the glyphs
  // used (-j, on by default; -j0 sends them whole).
  bool partial_downloads = true;

  int32_t page_copies = 1;
  int16_t uncollated_copies = 1;
  int16_t collated_copies = 1;
  int32_t debug_flags = 0;
  int16_t hres = 300;
  int16_t vres = 300;
  int16_t maxdrift_h = -1;
  int16_t maxdrift_v = -1;
  int32_t first_page = 0;
  int32_t last_page = 0;
  int32_t first_page_seq = 0;
  int32_t last_page_seq = 0;
  int32_t max_pages = 100000;
  bool max_pages_given = false;  // -n set max_pages: reaching it is no surprise
  int32_t max_section_pages = 0;
  int32_t magnification = 0;  // times 1000; -x or -y (the preamble gives the value in force)
  int16_t mag_mode = 0;       // 1: -x replaces the DVI value, -1: -y multiplies it

  const char* output_name = "";  // pool string; empty means derive (or stdout)
  const char* printer_name = nullptr;
  const char* paper_format = nullptr;
  const char* font_job_file = nullptr;

  int32_t paper_width = 0;   // scaled points
  int32_t paper_height = 0;
  int32_t offset_h = 0;
  int32_t offset_v = 0;

  PageRange* page_ranges = nullptr;
  // Header files named by -h and "h" lines, in the order given; queued
  // before the base header.
  std::vector<const char*> header_files;
};

extern Settings settings;

// Debug groups of settings.debug_flags.
enum DebugBits : int32_t {
  D_SPECIALS = 1,
  D_PATHS = 2,
  D_FONTS = 4,
  D_PAGES = 8,
  D_HEADERS = 16,
  D_COMPRESSION = 32,
  D_FILES = 64,
  D_MEMORY = 128,
};

inline bool debugging(int32_t bit) { return (settings.debug_flags & bit) != 0; }
