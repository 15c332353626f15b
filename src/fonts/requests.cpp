// Missing-font generation: each request becomes a generator command, which
// is run, written to missfont.log (-M) or turned into a line of the job
// file (-pj). The command is run directly, never through a shell, and only
// for font names that cannot change what it does.
#include "fonts/requests.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/secure.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/resident_map.h"
#include "fonts/not_made.h"
#include "platform/platform.h"

// Shared by all requests of a run: the template, the log and the job file stay set from one
// request to the next, while command is overwritten each time.
FontRequests font_requests;

namespace {

// MAKETEXPK replaces the built-in command, except under -R, where the environment is not
// consulted. request_font keeps the result, so a later change of the variable has no effect.
const char* choose_template() {
  if (!settings.secure) {
    const char* user = environment_value("MAKETEXPK");
    if (user != nullptr) return pool_store(user);
  }
  return default_font_command;
}

// Starts a fresh console line for a message written without the program name.
void fresh_line() {
  if (messages.progress_column > 0) fputc('\n', stderr);
  messages.progress_column = 0;
}

void append_to_missfont_log(const std::string& command) {
  if (font_requests.missfont_log == nullptr) {
    font_requests.missfont_log = fopen("missfont.log", "a");
    if (font_requests.missfont_log == nullptr) return;
    if (!settings.quiet) {
      fresh_line();
      fputs("Appending font creation commands to missfont.log\n", stderr);
    }
  }
  fprintf(font_requests.missfont_log, "%s\n", command.c_str());
  fflush(font_requests.missfont_log);
}

// What the generator is told of kolmo's search: where TFM files and outline
// fonts are, the font maps read, and the cache the made fonts go to.
std::vector<std::string> generator_environment() {
  // A null setting adds no entry at all, rather than an empty one; an empty cache path is left out
  // too.
  std::vector<std::string> env;
  auto add = [&env](const char* name, const char* value) {
    if (value != nullptr) env.push_back(std::string(name) + "=" + value);
  };
  add("KOLMO_MKPK_TFM_PATH", config.tfm_path);
  add("KOLMO_MKPK_FONT_PATH", config.header_path);
  add("KOLMO_MKPK_MAPS", resident_map.files_read);
  if (config.pk_cache != nullptr && config.pk_cache[0] != '\0') add("KOLMO_MKPK_CACHE", config.pk_cache);
  return env;
}

// True when the generator was started (and so may have failed to make the font).
bool run_generator(const std::string& command) {
  if (settings.secure) {
    report("Secure mode (-R): the font generator is not run.");
    return false;
  }
  // kolmo's own generator is told to be quiet too; another command's
  // output cannot be told from its warnings, so it stays.
  std::string run = command;
  if (settings.quiet && font_requests.command_template == default_font_command) run += " --quiet";
  return run_program(run.c_str(), generator_environment()) != 127;
}

}  // namespace

// Works on the size of n and divides at the end when n is negative. With b = 600, n = 3 gives
// 1.0954452 * 1.2 * 600 = 788.7, so 789; n = -1 gives 600 / 1.0954452 = 547.7, so 548.
int32_t magstep_resolution(int32_t n, int32_t b) {
  int32_t m = n < 0 ? -n : n;
  float factor = 1.0f;
  // An odd count takes one half step, the square root of 1.2, first; the loops below go down in
  // even steps and need an even m to end at 0.
  if (m & 1) {
    factor = 1.0954452f;
    m -= 1;
  }
  while (m > 8) {
    m -= 8;
    factor *= 2.0736f;
  }
  while (m > 0) {
    m -= 2;
    factor *= 1.2f;
  }
  if (n < 0) return static_cast<int32_t>(0.5f + b / factor);
  return static_cast<int32_t>(0.5f + b * factor);
}

// Looks up to 40 half steps either way for one that rounds to exactly r. With b = 600, r = 657
// matches n = 1 and gives 1.095445115 rather than 657 / 600 = 1.095; r = 700 falls between 657 and
// 720 and gives the plain quotient.
double request_magnification(int32_t r, int32_t b) {
  int32_t n = 0;
  bool found = r == b;
  if (r < b) {
    for (n = -1; n >= -40; --n) {
      int32_t value = magstep_resolution(n, b);
      if (value == r) found = true;
      // The values only move away from b, so once r is reached or passed no later step can match.
      if (value <= r) break;
    }
  } else if (r > b) {
    for (n = 1; n <= 40; ++n) {
      int32_t value = magstep_resolution(n, b);
      if (value == r) found = true;
      if (value >= r) break;
    }
  }
  if (!found) return static_cast<double>(r) / b;
  int32_t m = n < 0 ? -n : n;
  double mag = (m & 1) ? 1.095445115 : 1.0;
  for (m /= 2; m > 0; --m) mag *= 1.2;
  return n < 0 ? 1.0 / mag : mag;
}

// With the built-in template and no mode, cmr10 at 657 over 600 becomes "kolmo-mkpk cmr10 657 600
// 1.095445115"; the number is padded to 12 columns, hence the double space.
std::string expand_font_command(const char* command_template, const char* name, int32_t r,
                                int32_t b) {
  std::string out;
  for (const char* p = command_template; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    char c = *++p;
    // Leaving here also keeps the loop's own increment from stepping past the terminator.
    if (c == '\0') break;  // a final % ends the command
    char number[40];
    switch (c) {
      case 'n': case 'N': out += name; break;
      case 'd': case 'D': out += std::to_string(r); break;
      case 'b': case 'B': out += std::to_string(b); break;
      case 'm': case 'M':
        snprintf(number, sizeof number, "%12.9f", request_magnification(r, b));
        out += number;
        break;
      default: out += c;
    }
  }
  if (config.mf_mode != nullptr) {
    out += ' ';
    out += config.mf_mode;
  }
  return out;
}

bool font_name_is_safe(const char* name) {
  // Not empty, and no leading "-" that a program would take for an option.
  if (name == nullptr || name[0] == '\0' || name[0] == '-') return false;
  return secure_font_name_ok(name);
}

// A null path gives an empty result. At 600 dpi, "pk/%b/%f.%dpk" becomes "pk/600/@f.@Rrpk". A %
// that ends the element is copied as it is, and an unknown letter is kept with its % after a
// warning.
std::string job_output_directory(const char* pk_path) {
  std::string element;
  for (const char* p = pk_path != nullptr ? pk_path : ""; *p != '\0' && *p != ';'; ++p)
    if (element.size() < 127) element += *p;
  std::string out;
  for (size_t i = 0; i < element.size(); ++i) {
    if (element[i] != '%' || i + 1 >= element.size()) {
      out += element[i];
      continue;
    }
    char c = element[++i];
    switch (c) {
      case '%': out += '%'; break;
      case 'b': out += std::to_string(settings.hres); break;
      case 'd': out += "@Rr"; break;
      case 'f': out += "@f"; break;
      case 'm': out += config.mf_mode != nullptr ? config.mf_mode : ""; break;
      case 'p': out += "pk"; break;
      default:
        out += '%';
        out += c;
        fresh_line();
        fprintf(stderr, "Unknown option %%%c in pk path\n", c);
    }
  }
  return out;
}

void append_job_request(const char* name, double mag) {
  FontRequests& q = font_requests;
  if (q.job_file == nullptr) {
    std::string directory = job_output_directory(config.pk_path);
    q.job_file = fopen(settings.font_job_file, "w");
    if (q.job_file == nullptr) return;
    // Without a mode the generator's own default is asked for.
    const char* mode = config.mf_mode != nullptr ? config.mf_mode : "default";
    fputs("input[ruvezi];\n{\ndriver=kolmo;\n", q.job_file);
    if (settings.hres == settings.vres)
      fprintf(q.job_file, "mode=%s[%d];\n", mode, settings.hres);
    else
      fprintf(q.job_file, "mode=%s[%d %d];\n", mode, settings.hres, settings.vres);
    fprintf(q.job_file, "output=pk[%s];\n", directory.c_str());
  }
  fprintf(q.job_file, "{font=%s; mag=%f;}\n", name, mag);
  if (settings.quiet) return;
  fresh_line();
  fprintf(stderr, "Appending {font=%s; mag=%f;} to %s\n", name, mag, settings.font_job_file);
}

bool request_font(const char* name, int32_t r, int32_t b) {
  FontRequests& q = font_requests;
  if (!font_name_is_safe(name)) {
    reportf("Font name \"%s\" is not made of letters, digits and ._+-: no font is made for it.",
            shown_text(name).c_str());
    return false;
  }
  bool runs = !settings.no_font_making && settings.font_job_file == nullptr && !settings.secure;
  if (runs && font_not_made_recently(name, r)) return false;
  if (q.command_template == nullptr) q.command_template = choose_template();
  q.command = expand_font_command(q.command_template, name, r, b);
  if (!settings.quiet && settings.font_job_file == nullptr) {
    fresh_line();
    fprintf(stderr, "- %s\n", q.command.c_str());
  }
  if (settings.no_font_making)
    append_to_missfont_log(q.command);
  else if (settings.font_job_file != nullptr)
    append_job_request(name, request_magnification(r, b));
  else
    return run_generator(q.command);
  return false;
}

// Call it after the last request: a later one would reopen the file for writing and lose the
// earlier entries. A second call returns false.
bool close_font_job_file() {
  FontRequests& q = font_requests;
  if (q.job_file == nullptr) return false;
  fputs("}\n", q.job_file);
  fclose(q.job_file);
  q.job_file = nullptr;
  return true;
}
