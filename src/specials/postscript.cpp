// The "ps:" specials. The plain form is placed at the current position; the
// "ps::" forms are written as they are, for code that brackets a stretch of
// the page ("[begin]", or "[nobreak]", moves to the current position first;
// "[end]" does not). Any of them may leave the current point, the font and
// the prologue's running delta anywhere (a restore in one rolls the delta
// back), so the next output moves absolutely, selects its font and sends its
// delta whole.
#include "specials/postscript.h"

#include <cstring>

#include "base/secure.h"
#include "output/copy.h"
#include "output/primitives.h"
#include "specials/keywords.h"

namespace {

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

void ps_colon_special(char* text) {
  text = skip_special_blanks(text);
  if (starts_with(text, "[begin]")) {
    sync_position();
    emit_literal(text + 7);
  } else if (starts_with(text, "[nobreak]")) {
    sync_position();
    emit_literal(text + 9);
  } else if (starts_with(text, "[end]")) {
    emit_literal(text + 5);
  } else {
    emit_literal(text);
  }
}

// A plot file named after " plotfile ": in double quotes, or up to a space.
void plotfile_special(char* text) {
  sync_position();
  while (*text == ' ') text++;
  char* name = text;
  char end = ' ';
  if (*name == '"') {
    end = '"';
    name++;
  }
  char* stop = name;
  while (*stop != '\0' && *stop != end) stop++;
  *stop = '\0';
  bool backquote = name[0] == '`';
  if (backquote) name++;
  if (secure_file_allowed(name)) copy_figure(name, backquote);
}

}  // namespace

void ps_special(char* text) {
  reset_positions();
  if (text[0] == ':') {
    ps_colon_special(text + 1);
    reset_positions();
    forget_delta();
  } else if (starts_with(text, " plotfile ")) {
    // Like a literal, the plot file may leave the current point anywhere,
    // or none at all.
    plotfile_special(text + 10);
    reset_positions();
    forget_delta();
    sync_position();
  } else {
    sync_position();
    emit_literal(text);
    reset_positions();
    forget_delta();
    sync_position();
  }
}
