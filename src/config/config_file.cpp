// Configuration file reader: one action per line, chosen by the line's first
// character. Values are read as flags, numbers, words or texts; a line that
// does not fit its letter ends the run.
#include "config/config_file.h"

#include "config/font_maps.h"
#include "config/map_cache.h"

#include <climits>
#include <cstring>
#include <deque>
#include <string>

#include "config/config.h"
#include "config/dimensions.h"
#include "config/font_maps.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "config/directories.h"
#include "config/trees.h"
#include "base/budget.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/numbers.h"
#include "base/settings.h"

ConfigFileState config_file;

namespace {

// The code texts of the papers; each PaperSize's code points into one.
std::deque<std::string> paper_codes;
// Adding a paper must leave the earlier strings where they are, since PaperSize records already
// hold their c_str() pointers; a deque does that. Only this newest string still grows, through
// "@+" lines.
std::string* last_code = nullptr;  // the code of config_file.last_paper

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) p++;
  return p;
}

// Callers rely on this not returning: number would otherwise hand back 0, and last_resort_line
// would go on to store a size it had refused.
[[noreturn]] void bad_line(const char* line) {
  report("Error in config file:");
  fprintf(stderr, "%s\n", shown_text(line).c_str());
  end_run(1);
}

// A flag is off only when the character right after the letter is "0".
bool flag(const char* line) { return line[0] != '\0' && line[1] != '0'; }

// A decimal number after optional blanks, within [low, high].
int32_t number(const char* line, int32_t low, int32_t high) {
  int32_t v = 0;
  // Text after the digits is not looked at, so "b 3x" gives 3, while "b 0" and "b 1001" end the
  // run.
  if (!read_number(skip_blanks(line + 1), low, high, &v)) bad_line(line);
  return v;
}

// The first blank-separated word of the value.
const char* word(const char* line) {
  const char* p = skip_blanks(line + 1);
  const char* end = p;
  while (*end != '\0' && !is_blank(*end)) end++;
  if (end == p) bad_line(line);
  return pool_store(std::string(p, end).c_str());
}

const char* text(const char* line, bool empty_allowed) {
  std::string value;
  if (!config_value(line + 1, value) && !empty_allowed) bad_line(line);
  return pool_store(value.c_str());
}

void paper_line(const char* line) {
  const char* p = skip_blanks(line + 1);
  // A lone "@" drops the papers defined so far. last_paper goes too, or a following "@+" would add
  // code to a paper no longer in the list.
  if (*p == '\0') {
    config.paper_list = nullptr;
    config_file.last_paper = nullptr;
    config_file.code_lines_allowed = false;
    return;
  }
  if (*p == '+') {
    if (!config_file.code_lines_allowed || config_file.last_paper == nullptr) {
      report("can't have @+ in config file not immediately following a non-@ line");
      return;
    }
    p++;
    while (*p == ' ') p++;
    *last_code += '\n';
    *last_code += p;
    // Appending may move the string's buffer, so the pointer is taken again each time. After "@+
    // one" and "@+ two" the code is a newline, "one", a newline and "two".
    config_file.last_paper->code = last_code->c_str();
    return;
  }
  const char* end = p;
  while (*end != '\0' && !is_blank(*end)) end++;
  // This is raw storage with no default values applied, so each field is set by hand below; a
  // field added to PaperSize needs its own line here.
  auto* paper_size = static_cast<PaperSize*>(allocate(sizeof(PaperSize)));
  paper_size->name = pool_store(std::string(p, end).c_str());
  paper_size->width = paper_size->height = 0;
  parse_dimension_pair(skip_blanks(end), &paper_size->width, &paper_size->height);
  last_code = &paper_codes.emplace_back();
  paper_size->code = last_code->c_str();
  paper_size->next = config.paper_list;
  config.paper_list = paper_size;
  config_file.last_paper = paper_size;
  config_file.code_lines_allowed = true;
}

void last_resort_line(const char* line) {
  // Sizes are collected here and copied to config only once the whole line has been read: "R 300
  // 600" leaves 300, 600, 32000 there, and a lone "R" leaves just the end mark.
  int16_t sizes[last_resort_slots];
  int count = 0;
  const char* p = line + 1;
  for (;;) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') break;
    // read_number_at would also take a sign, so the first character is checked here; the test
    // after the read catches text stuck to the digits, as in "300dpi".
    if (*p < '0' || *p > '9') report("! only numbers expected on `R' line in config!");
    int32_t v = 0;
    // A resolution, at least 1 (fonts are scaled by it) and below the end mark.
    if (!read_number_at(&p, 1, last_resort_end - 1, &v)) bad_line(line);
    if (*p != '\0' && *p != ' ' && *p != '\t') report("! only numbers expected on `R' line in config!");
    if (count > 0 && v < sizes[count - 1]) {
      report("last resort sizes (R) must be sorted");
      bad_line(line);
    }
    if (count == last_resort_slots - 1) bad_line(line);  // no room for more
    sizes[count++] = static_cast<int16_t>(v);
  }
  memcpy(config.last_resort_sizes, sizes, sizeof(int16_t) * static_cast<size_t>(count));
  config.last_resort_sizes[count] = last_resort_end;
}

void map_line(const char* line) {
  const char* p = skip_blanks(line + 1);
  // "p name" only records the file name in place of the former one, while "p +name" hands the name
  // to read_font_map at once.
  if (*p != '+') {
    config.map_file_name = text(line, false);
    return;
  }
  p = skip_blanks(p + 1);
  const char* end = p;
  while (*end != '\0' && !is_blank(*end)) end++;
  if (end == p) bad_line(line);
  read_font_map(pool_store(std::string(p, end).c_str()));
}

void library_line(const char* line) {
  std::string directories, names;
  split_fli_spec(word(line), directories, names);
  // With only library names on the line, directories is empty, and merge_path turns an empty value
  // into the previous path: "L lj_4" changes the names and keeps the directories.
  config.fli_path = merge_path(pool_store(directories.c_str()), config.fli_path);
  config.fli_names = pool_store(names.c_str());
}

void output_line(const char* line) {
  settings.output_name = text(line, true);
  size_t n = strlen(settings.output_name);
  // A trailing colon, as in "LPT1:", also turns send_ctrl_d on; a later name without one does not
  // turn it off.
  if (n > 0 && settings.output_name[n - 1] == ':') settings.send_ctrl_d = true;
}

// The number is optional: without one (or with anything else) it is 0.
void section_line(const char* line) {
  settings.separate_sections = true;
  int32_t v = 0;
  if (!read_number(skip_blanks(line + 1), INT32_MIN, INT32_MAX, &v)) v = 0;
  settings.max_section_pages = v;
}

void message_line(const char* line) {
  const char* p = skip_blanks(line + 1);
  config.config_message = *p == '\0' ? nullptr : pool_store(p);
}

// Letters whose value is a flag.
bool flag_line(const char* line) {
  bool on = flag(line);
  switch (line[0]) {
    case 'a': settings.conserve_memory = on; return true;
    case 'F': case 'f': settings.filter_mode = on; return true;
    case 'I': settings.output_chosen = on; return true;
    case 'j': settings.partial_downloads = on; return true;
    case 'K': settings.remove_comments = on; return true;
    case 'N': settings.no_structured_comments = on; return true;
    case 'Q': case 'q': settings.quiet = on; return true;
    case 'r': settings.reverse_order = on; return true;
    case 'U': settings.no_string_trick = on; return true;
    case 'Z': settings.compress_fonts = on; return true;
    default: return false;
  }
}

// Letters whose value is a search path element list.
bool path_line(const char* line) {
  // Points at the field to change, so one merge_path call serves all these letters. With "/a" in
  // pk_path, "P /b:" gives "/b:/a" and "P /b" replaces it. The value ends at the first blank, so a
  // directory with a blank in its name cannot be given.
  const char** path = nullptr;
  switch (line[0]) {
    case 'H': path = &config.header_path; break;
    case 'P': path = &config.pk_path; break;
    case 'S': path = &config.fig_path; break;
    case 'T': path = &config.tfm_path; break;
    case 'V': case 'v': path = &config.vf_path; break;
    default: return false;
  }
  *path = merge_path(word(line), *path);
  return true;
}

// Letters whose value is a number.
bool number_line(const char* line) {
  switch (line[0]) {
    case 'b': settings.page_copies = number(line, 1, 1000); return true;
    case 'D': settings.hres = settings.vres = static_cast<int16_t>(number(line, 10, 10000)); return true;
    case 'X': settings.hres = static_cast<int16_t>(number(line, 10, 10000)); return true;
    case 'Y': settings.vres = static_cast<int16_t>(number(line, 10, 10000)); return true;
    case 'e':
      settings.maxdrift_h = settings.maxdrift_v = static_cast<int16_t>(number(line, 0, INT16_MAX));
      return true;
    // Header costs are taken off the budget as the headers are costed,
    // which starts after the configuration is read.
    // A memory size cannot be negative; the budget arithmetic then stays
    // inside 32 bits.
    case 'm': printer_memory.swmem = number(line, 0, INT32_MAX); return true;
    // The range of -x and -y: a magnification of 0 would size every font 0.
    case 'x': case 'y':
      settings.magnification = number(line, 10, 100000);
      settings.mag_mode = line[0] == 'x' ? 1 : -1;
      return true;
    default: return false;
  }
}

}  // namespace

bool config_value(const char* text, std::string& value) {
  const char* p = skip_blanks(text);
  const char* end;
  // Blanks inside quotes are kept and anything after the closing quote is ignored; a missing
  // closing quote is accepted.
  if (*p == '"') {
    p++;
    end = p;
    while (*end != '\0' && *end != '"' && *end != '\n') end++;
  } else {
    end = p + strlen(p);
    while (end > p && static_cast<unsigned char>(end[-1]) <= ' ') end--;
  }
  size_t n = static_cast<size_t>(end - p);
  // A longer value is cut without a message.
  if (n > config_value_limit) n = config_value_limit;
  value.assign(p, n);
  return n > 0;
}

void split_fli_spec(const char* value, std::string& directories, std::string& names) {
  directories.clear();
  names.clear();
  const char* p = value;
  for (;;) {
    const char* end = p + strcspn(p, ";:");
    std::string element(p, end);
    // An empty element counts as a directory so that merge_path later sees it and puts the
    // previous path there: "/a/;;lj_h" gives directories "/a;" and names "lj_h".
    bool directory = element.empty() || element.back() == '\\' || element.back() == '/';
    if (directory && !element.empty()) element.pop_back();
    std::string& list = directory ? directories : names;
    list += element;
    list += ';';
    if (*end == '\0') break;
    p = end + 1;
  }
  if (!directories.empty()) directories.pop_back();
  if (!names.empty()) names.pop_back();
}

void apply_config_line(const char* line) {
  char c = line[0];
  // Comment and blank lines count too, so one of them between a paper and its "@+" line makes that
  // line refused. The three functions tried next know different letters, so their order does not
  // matter.
  if (c != '@') config_file.code_lines_allowed = false;
  if (flag_line(line) || path_line(line) || number_line(line)) return;
  switch (c) {
    case '\0': case '\n': case ' ': case '#': case '%': case '*': case ';': case '=': return;
    case '@': paper_line(line); return;
    case 'E': run_command(line + 1); return;
    case 'h': settings.header_files.push_back(word(line)); return;
    case 'i': section_line(line); return;
    case 'L': library_line(line); return;
    case 'M': config.mf_mode = text(line, false); return;
    case 'O': parse_dimension_pair(line + 1, &settings.offset_h, &settings.offset_v); return;
    case 'o': output_line(line); return;
    case 'p': map_line(line); return;
    case 'R': last_resort_line(line); return;
    case 's': settings.safety_enclosure = true; return;
    case 'W': message_line(line); return;
    default: bad_line(line);
  }
}

bool read_whole_line(FILE* file, std::string& line) {
  line.clear();
  int c;
  // One thread reads: the stream's lock is not taken for every character,
  // and the characters join the line in pieces (maps of many thousand
  // lines are read at every start).
  char piece[256];
  size_t n = 0;
  while ((c = getc_unlocked(file)) != EOF && c != '\n') {
    piece[n++] = static_cast<char>(c);
    if (n == sizeof piece) {
      line.append(piece, n);
      n = 0;
    }
  }
  line.append(piece, n);
  if (c == EOF && line.empty()) return false;
  // The CR of a CR LF file is dropped too.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void read_config_stream(FILE* file) {
  config_file.last_paper = nullptr;
  config_file.code_lines_allowed = false;
  std::string line;
  while (read_whole_line(file, line)) apply_config_line(line.c_str());
  config_file.last_paper = nullptr;
  config_file.code_lines_allowed = false;
}

void read_config_file(const char* name) {
  // Compares pointers, not text: the caller must pass settings.printer_name itself, and an equal
  // name held elsewhere is looked up without the "config." prefix. The null test is needed because
  // both pointers are null when no printer is set.
  bool printer = name != nullptr && name == settings.printer_name;
  FILE* file;
  if (printer) {
    std::string printer_file = std::string("config.") + name;
    file = search(config.config_path, printer_file.c_str(), "r");
    if (file == nullptr) report("! no such printer (can't find corresponding config file)");
  } else if (name != nullptr) {
    file = search(config.config_path, name, "r");
  } else {
    file = search("~", "kolmo.ini", "r");
  }
  if (file == nullptr) return;
  read_config_stream(file);
  fclose(file);
}

void reset_config_state() {
  config = ConfigState{};
  paths = PathState{};
  resident_map = ResidentMap{};
  installation_maps = InstallationMaps{};
  forget_map_cache();
  config_file = ConfigFileState{};
  forget_directories();
  tex_trees = TreeState{};
  paper_codes.clear();
  last_code = nullptr;
}
