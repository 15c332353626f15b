/*
 * Turns the words of a command line, or of a line typed at the prompt, into fields of the shared
 * settings object. parse_options first answers --help and --version, then walks the words from
 * left to right, sorts each into a DVI name, an option with a value or a plain flag, and hands it
 * to the function for that kind. Where two options write the same field, the later one wins. -P
 * reads a configuration file in the middle of the walk, before the words behind it are applied,
 * while -pp adds to a linked list instead of overwriting.
 */
#include "driver/options.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/dimensions.h"
#include "base/messages.h"
#include "base/numbers.h"
#include "driver/run.h"
#include "base/settings.h"

const char banner[] = "This is kolmo " KOLMO_VERSION "\n";

OptionState option_state;

namespace {

const char* const usage_lines[] = {
    "    Usage: kolmo [options] filename[.dvi]",
    "a*  Conserve memory, not time      y # Multiply by dvi magnification",
    "b # Page copies, for posters e.g.  A   Print only odd (TeX) pages",
    "c # Uncollated copies              B   Print only even (TeX) pages",
    "d # Debugging                      C # Collated copies",
    "e # Maxdrift value                 D # Resolution",
    "f*  Run as filter                  E*  Try to create EPSF",
    "h f Add header file                F*  Send control-D at end",
    "i*  Separate file per section      K*  Pull comments from inclusions",
    "k*  Print crop marks               M*  Don't make fonts",
    "l # Last page                      N*  No structured comments",
    "m*  Manual feed                    O c Set/change paper offset",
    "n # Maximum number of pages        P s Load config.$s",
    "o f Output file                    R   Run securely",
    "p # First page                     S # Max section size in pages",
    "q*  Run quietly                    T c Specify desired page size",
    "r*  Reverse order of pages         U*  Disable string param trick",
    "s*  Enclose output in save/restore X # Horizontal resolution",
    "t s Paper format                   Y # Vertical resolution",
    "x # Override dvi magnification     Z*  Compress bitmap fonts",
    "    # = number   f = file   s = string  * = suffix, `0' to turn off",
    "    c = comma-separated dimension pair (e.g., 3.2in,-32.1cm)",
};

// The options the usage text leaves out, which --help lists after it.
const char* const more_usage_lines[] = {
    "pp l Pages to print (e.g. 3-5,9)   pj=f Font generation job file",
    "?    Banner and this text          --   Ask for more options",
    "j*   Only the Type 1 glyphs used   --help This text",
    "--version The version",
};

constexpr int32_t short_min = -32768, short_max = 32767;
constexpr int32_t long_min = INT32_MIN, long_max = INT32_MAX;

const char landscape_conflict[] = "both landscape and papersize specified; ignoring landscape";

// A suffix flag: "0" right after the letter turns it off, anything else on.
bool suffix_flag(const char* arg) { return arg[2] != '0'; }

// The callers pass bounds inside -32768 to 32767, so the narrowing cast keeps the value. A wider
// bound would let 40000 come back as -25536.
int16_t number16(const char* value, int32_t low, int32_t high, const char* message) {
  int32_t v = 0;
  if (!read_number(value, low, high, &v)) report(message);
  return static_cast<int16_t>(v);
}

int32_t number32(const char* value, int32_t low, int32_t high, const char* message) {
  int32_t v = 0;
  if (!read_number(value, low, high, &v)) report(message);
  return v;
}

// "[=]page[.occurrence]" for -p and -l; an occurrence that cannot be read
// counts as 0.
void read_page(const char* value, int32_t* page, int32_t* seq, const char* message) {
  // One flag serves both -p and -l, so "=" on either of them switches the page numbering for both.
  if (*value == '=') {
    settings.absolute_page_numbers = true;
    value++;
  }
  // The address of value is passed so that it can move past the digits. For "=12.3" the page
  // becomes 12, value then stands at ".", and the text behind it gives occurrence 3.
  if (!read_number_at(&value, long_min, long_max, page)) report(message);
  *seq = 0;
  if (*value == '.') {
    const char* rest = value + 1;
    if (!read_number(rest, long_min, long_max, seq)) *seq = 0;
  }
}

// The suffix is added even to a name that has one, so "paper.dvi" is stored as "paper.dvi.dvi".
// open_dvi_file relies on this and cuts exactly four characters when the longer name does not
// open. A name that is not empty also marks that a file was given, including on an earlier prompt
// line.
void set_dvi_name(const char* word) {
  if (run.dvi_name[0] != '\0') report("! Two input file names specified.");
  run.dvi_name = pool_store((std::string(word) + ".dvi").c_str());
}

// -x passes mode 1 and -y passes mode -1. Both share these two fields, so the last of them decides
// the number and its meaning together.
void set_magnification(const char* value, int16_t mode) {
  settings.magnification = number32(value, 10, 100000, "! Bad magnification parameter (-x).");
  settings.mag_mode = mode;
}

void select_landscape() {
  if (settings.paper_size_given)
    report(landscape_conflict);
  else
    settings.landscape = true;
}

// An explicit paper size beats landscape in either order: here a landscape flag set earlier is
// cleared, and select_landscape declines to set it once paper_size_given is true.
void select_paper_size(const char* value) {
  parse_dimension_pair(value, &settings.paper_width, &settings.paper_height);
  settings.paper_size_given = true;
  if (settings.landscape) {
    report(landscape_conflict);
    settings.landscape = false;
  }
}

void add_header(const char* value) {
  if (strcmp(value, "-") == 0)
    settings.no_headers = true;
  else
    settings.header_files.push_back(pool_store(value));
}

void select_printer(const char* value) {
  settings.printer_name = pool_store(value);
  // Marks the destination as settled, which keeps read_printer_from_environment from reading a
  // configuration file for PRINTER as well.
  settings.output_chosen = true;
  read_config_file(settings.printer_name);
}

// Options whose letter is followed by a value, in the same argument or the next.
bool takes_value(char letter) { return strchr("bcCdDehHlnOPStTxyXY", letter) != nullptr; }

// The -p family: -pj, -pp and -p itself.
void page_option(const char* arg, const char* value) {
  // The job file name must stand in the same word, so value is not used here. "-pj=fonts.job" and
  // "-pjfonts.job" both give "fonts.job".
  if (arg[2] == 'j') {
    const char* name = arg + 3;
    if (*name == '=') name++;
    settings.font_job_file = pool_store(name);
  } else if (arg[2] == 'p') {
    if (parse_page_ranges(value) < 0) report("! Bad page list specifier (-pp).");
    settings.page_ranges_given = true;
  } else {
    read_page(value, &settings.first_page, &settings.first_page_seq, "! Bad first page option (-p).");
    settings.first_page_given = true;
  }
}

// The cases must match the letters in takes_value. A letter listed only there would be swallowed
// together with its value and do nothing, and a case added only here would not be reached from
// parse_options.
void apply_value_option(char letter, const char* value) {
  switch (letter) {
    case 'b': {
      // The number is read with the full 32-bit range first, so that -b 0 or -b 2000 gets the
      // message about the limit rather than the one about a bad number.
      int32_t v = number32(value, long_min, long_max, "! Bad number of page copies option (-b).");
      if (v < 1 || v > 1000) report("! can only print one to a thousand page copies");
      settings.page_copies = v;
      break;
    }
    // At least one copy: none or fewer would print nothing and count
    // negative pages.
    case 'c': settings.uncollated_copies = number16(value, 1, short_max, "! Bad number of copies option (-c)."); break;
    case 'C': settings.collated_copies = number16(value, 1, short_max, "! Bad number of collated copies option (-C)."); break;
    // Only the low 16 bits are kept, so -d -1 gives 65535, which sets all sixteen of them.
    case 'd': settings.debug_flags = number32(value, long_min, long_max, "! Bad debug option (-d).") & 0xFFFF; break;
    case 'D':
      // Sets both directions, so order matters: "-D600 -X300" ends with 300 by 600, while "-X300
      // -D600" ends with 600 by 600.
      settings.hres = settings.vres = number16(value, 10, 10000, "! Bad dpi parameter (-D).");
      break;
    case 'e':
      // Zero is a valid drift. The lower bound keeps out negative numbers because
      // set_maxdrift_defaults takes them to mean that nothing was chosen.
      settings.maxdrift_h = settings.maxdrift_v = number16(value, 0, short_max, "! Bad maxdrift option (-e).");
      break;
    case 'h': case 'H': add_header(value); break;
    case 'l':
      read_page(value, &settings.last_page, &settings.last_page_seq, "! Bad last page option (-p).");
      settings.last_page_given = true;
      break;
    case 'n':
      settings.max_pages = number32(value, long_min, long_max, "! Bad number of pages option (-n).");
      settings.max_pages_given = true;
      break;
    case 'O': parse_dimension_pair(value, &settings.offset_h, &settings.offset_v); break;
    case 'P': select_printer(value); break;
    case 'S': settings.max_section_pages = number16(value, short_min, short_max, "! Bad section size arg (-S)."); break;
    case 't':
      if (strcmp(value, "landscape") == 0)
        select_landscape();
      else
        settings.paper_format = pool_store(value);
      break;
    case 'T': select_paper_size(value); break;
    case 'x': set_magnification(value, 1); break;
    case 'y': set_magnification(value, -1); break;
    case 'X': settings.hres = number16(value, 10, 10000, "! Bad dpi parameter (-D)."); break;
    case 'Y': settings.vres = number16(value, 10, 10000, "! Bad dpi parameter (-D)."); break;
  }
}

// Options without a value; false when the letter is not an option.
bool apply_flag_option(const char* arg) {
  // Needs a letter at arg[1], which parse_options checks, so that arg[2] is at worst the
  // terminator: "-q" is on and "-q0" is off. A, B and R ignore the suffix and can only be switched
  // on.
  bool on = suffix_flag(arg);
  switch (arg[1]) {
    case '-': settings.ask_more_options = true; break;
    case '?':
      write_banner();
      write_usage();
      option_state.usage_written = true;
      break;
    case 'a': settings.conserve_memory = on; break;
    case 'A': settings.odd_pages_only = true; break;
    case 'B': settings.even_pages_only = true; break;
    case 'E': settings.try_epsf = on; break;
    case 'f':
      settings.filter_mode = on;
      // An empty name stands for standard output, and choose_output_name leaves it empty only
      // while filter_mode is set. Because -f also clears the control-D flag, -F has an effect only
      // when it comes after -f.
      if (on) settings.output_name = "";
      settings.output_chosen = true;
      settings.send_ctrl_d = false;
      break;
    case 'F': settings.send_ctrl_d = on; break;
    case 'i': settings.separate_sections = on; break;
    case 'j': settings.partial_downloads = on; break;
    case 'k': settings.crop_marks = on; break;
    case 'K': settings.remove_comments = on; break;
    case 'm': settings.manual_feed = on; break;
    case 'M': settings.no_font_making = on; break;
    case 'N': settings.no_structured_comments = on; break;
    case 'q': case 'Q': settings.quiet = on; break;
    case 'r': settings.reverse_order = on; break;
    case 'R': settings.secure = true; break;
    case 's': settings.safety_enclosure = on; break;
    case 'U': settings.no_string_trick = on; break;
    case 'Z': settings.compress_fonts = on; break;
    default: return false;
  }
  return true;
}

}  // namespace

void write_banner() {
  // A column above zero means that standard error is in the middle of a progress line, which is
  // ended first so that the banner starts at the left margin.
  if (messages.progress_column > 0) fputc('\n', stderr);
  messages.progress_column = 0;
  fputs(banner, stderr);
}

void write_usage(FILE* stream) {
  for (const char* line : usage_lines) fprintf(stream, " %s\n", line);
}

void answer_help_and_version(int argc, char** argv) {
  // Each word is compared without regard to its neighbours, so "--help" counts even where an
  // option would take it as its value. The first match ends the process.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--help") == 0) {
      write_usage(stdout);
      for (const char* line : more_usage_lines) fprintf(stdout, " %s\n", line);
      end_run(0);
    }
    if (strcmp(argv[i], "--version") == 0) {
      fputs("kolmo " KOLMO_VERSION "\n", stdout);
      end_run(0);
    }
  }
}

void parse_options(int argc, char** argv) {
  answer_help_and_version(argc, argv);  // also on a line typed after "--"
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (arg[0] != '-') {
      set_dvi_name(arg);
      continue;
    }
    // A lone "-" gives '\0' here. strchr in takes_value would find the terminator of its own list,
    // which is why the branches below test for '\0' before calling it and send that word to the
    // bad option message.
    char letter = arg[1];
    if (letter == 'o') {
      const char* value = arg + 2;
      // Unlike the other value options, -o does not take a next word that starts with "-". In "-o
      // -q" the name stays empty and -q is read as an option of its own.
      if (*value == '\0' && i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
      settings.output_name = pool_store(value);
      settings.output_chosen = true;
      settings.send_ctrl_d = false;
    } else if (letter == 'p') {
      // For -pp the value starts behind the second "p". An empty one is taken from the next word,
      // so "-pp3-5" and "-pp 3-5" are equal; -pj is kept out of that step.
      const char* value = arg + (arg[2] == 'p' ? 3 : 2);
      if (arg[2] != 'j' && *value == '\0' && i + 1 < argc) value = argv[++i];
      page_option(arg, value);
    } else if (letter != '\0' && takes_value(letter)) {
      const char* value = arg + 2;
      // The next word is taken whatever it starts with, so that negative numbers work, as in "-p
      // -2". At the end of the line the value stays an empty string.
      if (*value == '\0' && i + 1 < argc) value = argv[++i];
      apply_value_option(letter, value);
    } else if (letter == '\0' || !apply_flag_option(arg)) {
      report("! Bad option, not one of abcdefhijklmnopqrstxyABCDEFHKMNOPQRSTUXYZ?");
    }
  }
}

// Reads character by character, one item for each pass of the outer loop. New nodes go to the
// front, so "3-5,9" leaves 9 to 9 ahead of 3 to 5. On a bad item the ranges stored before it
// remain in the list.
int parse_page_ranges(const char* text) {
  const char* p = text;
  for (;;) {
    // One item: a page, or a range "low-high" / "low:high" with optional ends.
    bool have_number = false, have_separator = false, negative = false;
    int32_t number = 0, low = 0;
    for (;; p++) {
      char c = *p;
      bool ends_item = c == '\0' || c == ' ' || c == '\t' || c == ',';
      if (!have_number && !have_separator && !negative && ends_item) {
        if (c == '\0') return 0;
        continue;
      }
      // A minus with no digit before it is a sign, otherwise it is a separator. "-3--1" therefore
      // means -3 to -1, and "-5" is the single page -5; a range with an open start is written
      // ":5".
      if (c == '-' && !have_number && !negative) {
        negative = true;
        number = 0;
      } else if (c >= '0' && c <= '9') {
        // Wraps as 32-bit arithmetic does.
        uint32_t u = static_cast<uint32_t>(number) * 10u;
        // Digits of a negative number are subtracted, so "-12" goes from 0 to -1 to -12 and no
        // final change of sign is needed.
        u = negative ? u - static_cast<uint32_t>(c - '0') : u + static_cast<uint32_t>(c - '0');
        number = static_cast<int32_t>(u);
        have_number = true;
      } else if (c == ':' || c == '-') {
        // An item may hold one separator, so "1-2-3" is refused at its second minus.
        if (have_separator) return -1;
        have_separator = true;
        low = have_number ? number : -1000000000;
        number = 0;
        have_number = false;
        negative = false;
      } else if (ends_item) {
        // An open end becomes a billion, so "5:" runs from 5 to 1000000000. Without a separator
        // the next step copies the number into low, making "9" the range 9 to 9.
        int32_t high = have_number ? number : 1000000000;
        if (!have_separator) low = high;
        PageRange* range = static_cast<PageRange*>(allocate(sizeof(PageRange)));
        *range = PageRange{settings.page_ranges, low, high};
        settings.page_ranges = range;
        if (c == '\0') return 0;
        p++;
        break;
      } else {
        return -1;
      }
    }
  }
}
