#include "fuzz_support.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "config/config.h"
#include "config/paths.h"
#include "base/messages.h"
#include "output/headers.h"
#include "specials/figure_fonts.h"
#include "specials/colour.h"
#include "specials/dispatch.h"
#include "specials/figures.h"
#include "specials/keywords.h"
#include "specials/requests.h"
#include "driver/run.h"
#include "base/settings.h"
#include "dvi/interpret.h"
#include "dvi/reader.h"
#include "dvi/sections.h"
#include "fonts/download.h"
#include "fonts/library.h"
#include "fonts/pk.h"
#include "fonts/records.h"
#include "output/copy.h"
#include "output/document.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"

namespace {
std::jmp_buf* guard = nullptr;
int exit_code = 0;
}  // namespace

extern "C" [[noreturn]] void __real_exit(int code);

// Every call of exit() in the program lands here (the link wraps it).
extern "C" [[noreturn]] void __wrap_exit(int code) {
  if (guard == nullptr) __real_exit(code);
  exit_code = code;
  std::longjmp(*guard, 1);
}

int fuzz_guarded(void (*body)(void*), void* arg) {
  std::jmp_buf here;
  guard = &here;
  if (setjmp(here) != 0) {
    guard = nullptr;
    return exit_code;
  }
  body(arg);
  guard = nullptr;
  return -1;
}

void reset_kolmo_state() {
  if (output.stream != nullptr && output.stream != stdout) fclose(output.stream);
  if (run.dvi_file != nullptr && run.dvi_file != stdin) fclose(run.dvi_file);
  for (FILE* f : font_libraries.cached_file)
    if (f != nullptr) fclose(f);
  if (font_libraries.being_read != nullptr) fclose(font_libraries.being_read);
  font_libraries = LibraryState{};
  fflush(stdout);
  fflush(stderr);
  settings = Settings{};
  run = RunState{};
  messages = MessageState{};
  string_pool = StringPool{};
  config = ConfigState{};
  paths = PathState{};
  header_requests = HeaderRequests{};
  figure_font_tables = FigureFontTables{};
  page_state = PageState{};
  dvi_reader = DviReader{};
  page_walk = PageWalk{};
  copying = CopyState{};
  document = DocumentState{};
  paper = PaperState{};
  document_paper = DocumentPaper{};
  headers = HeaderState{};
  output = OutputState{};
  download = DownloadState{};
  pk = PkState{};
  dvi_units = DviUnits{};
  fonts = FontTables{};
  defspecials = DefSpecials{};
  special_errors = SpecialErrors{};
  keyword_parse = KeywordParse{};
  special_pass = SpecialPass{};
  figure = FigureState{};
  init_colors();
}

namespace {
std::string scratch_name;
void remove_scratch_file() { unlink(scratch_name.c_str()); }
}  // namespace

const char* fuzz_scratch_file(const uint8_t* data, size_t size) {
  std::string& name = scratch_name;
  if (name.empty()) {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kolmo-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) abort();
    close(fd);
    name = pattern;
    atexit(remove_scratch_file);  // one scratch file per process, gone with it
  }
  FILE* f = fopen(name.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return name.c_str();
}
