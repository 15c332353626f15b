// Program run sequence: configuration, options, the DVI file, sections and
// output, ending the process with its exit code.
#include "driver/run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/budget.h"
#include "base/helpers.h"
#include "base/messages.h"
#include "base/numbers.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/font_maps.h"
#include "config/paths.h"
#include "config/resident_map.h"
#include "driver/options.h"
#include "dvi/reader.h"
#include "dvi/bbox.h"
#include "dvi/prescan.h"
#include "dvi/sections.h"
#include "dvi/sequence.h"
#include "fonts/library.h"
#include "fonts/requests.h"
#include "fonts/resident_glyphs.h"
#include "output/document.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/subsets.h"
#include "platform/platform.h"
#include "specials/colour.h"
#include "specials/figure_fonts.h"
#include "specials/specials.h"

RunState run;

namespace {

// Argument arrays need two slots more than this: element 0 for the program name and a last one for
// the null pointer. main's array of 32 depends on the same number.
constexpr int max_prompt_words = 30;

// Runs before the configuration files and the options are read, so these are starting values that
// both can replace. Calling it later would undo what they set.
void set_initial_values() {
  settings.max_pages = 100000;
  settings.uncollated_copies = 1;
  printer_memory.swmem = 180000;
  settings.output_name = "";
  run.dvi_name = "";
  run.dvi_full_name = "";
  settings.send_ctrl_d = false;
  run.multi_section = false;
  settings.no_structured_comments = false;
  // -1 means not chosen. set_maxdrift_defaults replaces it once the resolutions are final.
  settings.maxdrift_h = settings.maxdrift_v = -1;
  pool_new_block();
  fill_hex_table();
}

void read_configuration() {
  apply_config_environment();
  read_config_file("config.ps");
  read_config_file(nullptr);
}

void read_printer_from_environment() {
  // -o, -f and -P set this flag, so PRINTER counts only when none of them was given. The test must
  // therefore follow parse_options.
  if (settings.output_chosen) return;
  const char* printer = environment_value("PRINTER");
  if (printer != nullptr) read_config_file(pool_store((std::string("config.") + printer).c_str()));
}

// The option loop, repeated for each line typed after "--".
void read_all_options(int argc, char** argv) {
  static char* typed[max_prompt_words + 2];
  for (;;) {
    parse_options(argc, argv);
    read_printer_from_environment();
    // Nothing clears the flag while options are being typed, so the prompt comes back after each
    // line until a blank line or the end of input makes prompt_for_options return 1.
    if (!settings.ask_more_options) return;
    write_banner();
    write_usage();
    // The pointer array is reused on each pass, but the words lie in a buffer allocated for each
    // answer, so settings taken from earlier lines are not overwritten.
    argc = prompt_for_options(typed, true);
    if (argc <= 1) {
      settings.ask_more_options = false;
      return;
    }
    typed[0] = const_cast<char*>(messages.program_name);
    argv = typed;
  }
}

// The main map; without it, the maps the TeX installation has.
void read_font_maps() {
  notice_unexpanded_trees();
  resident_reverse();
  read_main_or_installation_maps();
  resident_reverse();
}

void open_dvi_file() {
  if (run.dvi_name[0] == '\0') return;
  dvi_job.dvi_file = open_traced(run.dvi_name, "rb");
  if (dvi_job.dvi_file != nullptr) return;
  // The name as given: drop the ".dvi" appended to it.
  char* name = const_cast<char*>(run.dvi_name);
  // The pooled name is changed in place, so later steps see the shorter one too. "paper.dvi" was
  // stored as "paper.dvi.dvi" and is "paper.dvi" again here, which lets choose_output_name derive
  // "paper.ps" instead of "paper.dvi.ps". This is why run_main opens the file before it chooses
  // the output name.
  name[strlen(name) - 4] = '\0';
  dvi_job.dvi_file = open_traced(name, "rb");
}

// The names in a DVI file are relative to the directory TeX ran in, which
// is the DVI file's.
void find_document_directory() {
  if (dvi_job.dvi_file != nullptr) set_document_directory(run.dvi_name);
}

void choose_output_name() {
  run.output_name = strcmp(settings.output_name, "-") == 0 ? "" : settings.output_name;
  // An empty name survives only in filter mode, where it means standard output.
  if (run.output_name[0] == '\0' && !settings.filter_mode)
    run.output_name = derive_output_name(run.dvi_name);
  document_job.output_name = run.output_name;
}

void show_paths() {
  if (!debugging(D_PATHS)) return;
  fprintf(stderr, "input file %s output file %s swmem %ld\n", run.dvi_name, run.output_name,
          static_cast<long>(printer_memory.swmem));
  fprintf(stderr, "tfm path %s\npk path %s\n", config.tfm_path, config.pk_path);
  fprintf(stderr, "fig path %s\nvf path %s\n", config.fig_path, config.vf_path);
  fprintf(stderr, "config path %s\nheader path %s\n", config.config_path, config.header_path);
  fprintf(stderr, "fli path %s\nfli names %s\n", config.fli_path, config.fli_names);
}

void queue_base_header() {
  for (const char* name : settings.header_files) queue_header(name);
  // The counting mode changes between the user's headers and the base header, so the order of
  // these calls decides which mode each is queued under.
  headers.cost_counting = COST_FROM_NEXT;
  run.base_header = settings.compress_fonts ? "texc.pro" : "tex.pro";
  queue_header(run.base_header);
}

void take_dvi_stream() {
  // A named file wins over filter mode, and only without a name does -f read standard input. With
  // neither there is nothing to convert, so the run ends with code 0.
  if (run.dvi_name[0] != '\0') {
    run.dvi_full_name = full_dvi_name(run.dvi_name);
  } else if (settings.filter_mode) {
    dvi_job.dvi_file = stdin;
  } else {
    if (!option_state.usage_written) write_usage();
    end_run(0);
  }
}

void check_dvi_stream() {
  if (dvi_job.dvi_file == nullptr)
    reportf("! DVI file <%s> can't be opened.", shown_text(run.dvi_name).c_str());
  buffer_dvi_file(dvi_job.dvi_file);
  // Standard input in filter mode may be a pipe, which cannot seek. The test stops the run here,
  // before build_sections and any output.
  if (fseek(dvi_job.dvi_file, 0L, SEEK_SET) != 0) report("! DVI file must not be a pipe.");
}

void set_maxdrift_defaults() {
  // Each direction is filled in on its own from its own resolution: 300 across gives 3 and 1200
  // down gives 9. The resolutions must be final by now, after the configuration and all option
  // lines.
  if (settings.maxdrift_h < 0) settings.maxdrift_h = maxdrift_default(settings.hres);
  if (settings.maxdrift_v < 0) settings.maxdrift_v = maxdrift_default(settings.vres);
}

void offer_font_making() {
  if (!close_font_job_file()) return;
  fputs("Exit to make missing fonts now (y/n)? ", stdout);
  fflush(stdout);
  char answer[4] = "";
  // Only the first character counts, and end of input is taken as no. Exit code 8 tells the caller
  // that the user chose to stop for the fonts.
  if (fgets(answer, sizeof answer, stdin) != nullptr && (answer[0] == 'y' || answer[0] == 'Y')) end_run(8);
}

void queue_requested_headers() {
  if (header_requests.finclude_pro_needed) queue_header("finclude.pro");
  if (header_requests.texps_pro_needed) queue_header("texps.pro");
  if (header_requests.special_pro_needed) queue_header("special.pro");
  if (header_requests.color_pro_needed) queue_header("color.pro");
}

// What the document writer and the page sequencer are told of the run.
void describe_job() {
  // These are copies, so this must follow work_out_copies and check_epsf, which settle
  // total_pages, multi_section and try_epsf.
  document_job.argc = run.argc;
  document_job.argv = run.argv;
  document_job.dvi_name = run.dvi_name;
  document_job.dvi_full_name = run.dvi_full_name;
  document_job.dvi_comment = page_walk.dvi_comment;
  document_job.total_pages = run.total_pages;
  document_job.several_sections = dvi_job.section_list != nullptr && dvi_job.section_list->next != nullptr;
  document_job.multi_section = run.multi_section;
  document_job.try_epsf = run.try_epsf;
}

// The EPSF bounding box handed to open_output: looked for only when the
// output can be one EPSF page with its header comments and no paper named.
// The box is measured from the top of the chosen paper.
const char* epsf_box() {
  // Cleared on each call because separate section files ask again, and an empty text is what tells
  // that there is no box.
  run.epsf_box[0] = '\0';
  bool asked = run.try_epsf && !settings.no_structured_comments && run.total_pages == 1 &&
               (settings.paper_format == nullptr || settings.paper_format[0] == '\0') &&
               run.dvi_name[0] != '\0';
  if (asked) {
    choose_paper();
    snprintf(run.epsf_box, sizeof run.epsf_box, "%s", compute_epsf_bbox());
  }
  return run.epsf_box;
}

// The glyphs the partial font downloads of the next output file carry:
// those of its sections (one with separate files, else all).
void choose_download_glyphs(Section* first, bool only_first) {
  begin_subset_choice();
  for (Section* s = first; s != nullptr; s = s->next) {
    choose_section_glyphs(s->fonts);
    if (only_first) break;
  }
}

void show_section_file(const char* name) {
  std::string shown = "(-> " + shown_text(name) + ") ";
  progress_write(shown.c_str());
}

void output_sections() {
  // Repeats the whole list, so sections A and B with two collated copies come out as A B A B. For
  // a single section work_out_copies sets this count to 1 and moves the copies into
  // section_repeats, so they are not multiplied twice.
  for (int copy = 0; copy < run.collated_copies; copy++) {
    for (Section* s = dvi_job.section_list; s != nullptr; s = s->next) {
      if (settings.separate_sections) {
        document_job.output_name = next_section_file();
        if (!settings.quiet) show_section_file(document_job.output_name);
        choose_download_glyphs(s, true);
        open_output(s->page_count, epsf_box());
        emit_defspecials();
      } else if (!settings.quiet) {
        // Each dot takes two columns, so starting a new line beyond column 75 ends a row of dots
        // at column 77 at the latest.
        if (messages.progress_column > 75) {
          fputc('\n', stderr);
          messages.progress_column = 0;
        }
        fputs(". ", stderr);
        messages.progress_column = static_cast<int16_t>(messages.progress_column + 2);
      }
      fflush(stderr);
      output_section(s, run.section_repeats);
      if (settings.separate_sections) close_output();
    }
  }
}

}  // namespace

void read_debug_flags_early(int argc, char** argv) {
  // Looks at the first argument only, as "-d4" or "-d 4", so that the flags already hold while the
  // configuration is read. A bad number silently counts as 0 here; parse_options reads the option
  // again and reports it.
  if (argc <= 1 || strncmp(argv[1], "-d", 2) != 0) return;
  const char* text = argv[1][2] != '\0' ? argv[1] + 2 : (argc > 2 ? argv[2] : nullptr);
  int32_t v = 0;
  if (text == nullptr || !read_number(text, INT32_MIN, INT32_MAX, &v)) v = 0;
  settings.debug_flags = v & 0xFFFF;
}

// Integer steps by resolution: 300 gives 3, 600 gives 6 and 1200 gives 9. Below 100 the result is
// 0.
int16_t maxdrift_default(int16_t r) {
  if (r < 600) return static_cast<int16_t>(r / 100);
  if (r < 1199) return static_cast<int16_t>(r / 200 + 3);
  return static_cast<int16_t>(r / 400 + 6);
}

const char* derive_output_name(const char* dvi_name) {
  std::string name = dvi_name;
  // The extension is looked for in the last name component only, so that a
  // dot in a directory name ("../paper") is never taken for it.
  size_t base = name.find_last_of("/\\:");
  // Index of the first character of the last component. In "../paper" it is 3, the last dot is at
  // 1 and is not taken, so the name becomes "../paper.ps" and finally "paper.ps". "a.b.dvi" gives
  // "a.b.ps".
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < base)
    name += '.';
  else
    name.resize(dot + 1);
  name += "ps";
  // The directory is dropped: the output lands in the current directory,
  // where the user can write, also when the DVI file lies elsewhere.
  size_t cut = name.find_last_of(":\\/");
  if (cut != std::string::npos && cut + 1 < name.size()) name.erase(0, cut + 1);
  return pool_store(name.c_str());
}

const char* full_dvi_name(const char* dvi_name) {
  // A rooted name is returned as the same pointer, not a new pool string.
  if (dvi_name[0] == '/') return dvi_name;
  std::string dir = current_directory();
  if (dir.size() > 258) dir.resize(258);
  return pool_store((dir + "/" + dvi_name).c_str());
}

void work_out_copies() {
  run.collated_copies = settings.collated_copies;
  // Pages times both copy counts may pass 32 bits.
  run.total_pages = static_cast<int64_t>(dvi_job.total_pages) * run.collated_copies;
  // The total above already includes the collated copies, so resetting their count to 1 here loses
  // nothing. Ten pages with -C3 and -b2 give 30 and finally 60. Uncollated copies are not part of
  // the total.
  if (dvi_job.section_list == nullptr || dvi_job.section_list->next == nullptr) {
    run.section_repeats = run.collated_copies;
    run.collated_copies = 1;
  } else if (!settings.separate_sections) {
    run.multi_section = true;
  }
  run.total_pages *= settings.page_copies;
}

void check_epsf() {
  run.try_epsf = settings.try_epsf;
  if (!run.try_epsf) return;
  // Collated and page copies already show in total_pages, but uncollated copies do not and need
  // their own test. The empty name rules out input read from standard input.
  bool possible = run.total_pages == 1 && settings.paper_format == nullptr && !document_paper.landscape &&
                  !settings.manual_feed && run.collated_copies <= 1 &&
                  settings.uncollated_copies <= 1 && !settings.crop_marks && run.dvi_name[0] != '\0';
  if (possible) return;
  report("Can't make it EPSF, sorry");
  run.try_epsf = false;
}

const char* next_section_file() {
  const char* out = run.output_name;
  if (out == nullptr || out[0] == '\0') report("! need an output file name to specify separate files");
  // Such a name is handed back unchanged for each section, without a number.
  if (out[0] == '!') return out;
  if (run.section_file_name == nullptr) {
    // The copy keeps room for five digits and the terminator behind the
    // number position.
    size_t len = strlen(out);
    const char* dot = strrchr(out, '.');
    size_t at = dot != nullptr ? static_cast<size_t>(dot - out) + 1 : len;
    // For "paper.ps" the number goes to position 6, so 12 bytes hold "paper.", five digits and the
    // terminator, and the first result is "paper.001". A name without a dot, such as "out", gives
    // "out001".
    run.section_file_name = static_cast<char*>(allocate(static_cast<int32_t>(at + 6)));
    memcpy(run.section_file_name, out, at);
    run.section_number_at = run.section_file_name + at;
  }
  // The count runs on across collated copies: two sections printed twice become 001 to 004, and
  // the second copy does not overwrite the first.
  run.section_counter++;
  // The room holds five digits: the count stops at 99999.
  int number = run.section_counter > 99999 ? 99999 : static_cast<int>(run.section_counter);
  char digits[16];
  snprintf(digits, sizeof digits, "%03d", number);
  memcpy(run.section_number_at, digits, strlen(digits) + 1);
  // The same buffer is returned each time, so a name is valid only until the next call.
  return run.section_file_name;
}

int prompt_for_options(char** argv_out, bool again) {
  fputs("Options: ", stdout);
  fflush(stdout);
  // Each answer keeps its own buffer: the words stay valid for the run.
  char* line = static_cast<char*>(allocate(256));
  line[0] = '\0';
  // End of input is treated like an empty line. Of a longer answer only what fits is read here,
  // and the rest stays in the stream for the next read.
  if (fgets(line, again ? 256 : 255, stdin) == nullptr) line[0] = '\0';
  int count = 1;
  char* p = line;
  while (*p != '\0') {
    while (is_prompt_blank(*p)) *p++ = '\0';
    if (*p == '\0') break;
    // Words after the thirtieth are dropped without a message. The bound keeps count at 31 or
    // less, so the null pointer below still fits in 32 entries.
    if (count <= max_prompt_words) argv_out[count++] = p;
    while (*p != '\0' && !is_prompt_blank(*p)) p++;
  }
  argv_out[count] = nullptr;
  return count;
}

void install_run_hooks() {
  run_hooks.close_output = close_output_after_error;
  document_job.setup_fonts = emit_fstore;
}

void reset_run_state() {
  reset_dvi_state();
  reset_special_state();
  reset_font_state();
  reset_output_state();
  reset_config_state();
  reset_base_state();
  run = RunState{};
  option_state = OptionState{};
  // Comes last so that none of the resets above can undo the hooks.
  install_run_hooks();
}

void run_main(int argc, char** argv) {
  // Comes first so that a fatal message in any later step finds the hook for closing the output in
  // place.
  install_run_hooks();
  messages.program_name = argv[0];
  run.argc = argc;
  run.argv = argv;
  answer_help_and_version(argc, argv);
  read_debug_flags_early(argc, argv);
  set_initial_values();
  set_config_defaults();
  read_configuration();
  read_all_options(argc, argv);
  init_document_paper();
  apply_path_environment();
  read_font_maps();
  if (!settings.quiet) write_banner();
  open_dvi_file();
  find_document_directory();
  choose_output_name();
  show_paths();
  // A message kept while the configuration was read is shown only now, after the banner and the
  // path listing.
  if (config.config_message != nullptr) report(config.config_message);
  queue_base_header();
  take_dvi_stream();
  init_colors();
  check_dvi_stream();
  read_font_libraries();
  printer_memory.swmem += printer_memory.vm_left;
  set_maxdrift_defaults();
  if (settings.conserve_memory) conserve_memory_prescan();
  build_sections();
  offer_font_making();
  queue_requested_headers();
  // Must happen once and before check_epsf and the opening of the output, since a second call
  // would turn the list round again.
  config.paper_list = static_cast<PaperSize*>(reverse_list(config.paper_list));
  work_out_copies();
  check_epsf();
  describe_job();
  // One file for all sections is opened here with the glyphs of the whole list, and closed after
  // output_sections. With separate files output_sections opens and closes one for each section
  // instead.
  if (!settings.separate_sections) {
    choose_download_glyphs(dvi_job.section_list, false);
    open_output(0, epsf_box());
    emit_defspecials();
  }
  output_sections();
  if (!settings.separate_sections) close_output();
  if (!settings.quiet) fputc('\n', stderr);
  if (debugging(D_MEMORY))
    fprintf(stderr, "Total memory allocated:  %ld\n", static_cast<long>(messages.allocation_total));
  end_run(0);
}
