// Fuzz target for the line breaking of literal PostScript (ps: specials,
// "!" definitions, the literal figure form): the text written must hold the
// same PostScript tokens as the special's text, whatever comments, strings,
// nested parentheses and escapes it holds. The first byte chooses the text:
// the rest as it is (even), or the rest as choices of PostScript-like pieces
// (odd). A difference aborts, which the fuzzer reports as a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/ps_tokens.h"
#include "driver/run.h"
#include "output/primitives.h"
#include "specials/keywords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text;
  if ((data[0] & 1) != 0)
    text = testkit::ps_text_from_choices(data + 1, size - 1);
  else
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));  // a special's text ends at its terminator here
  reset_run_state();
  char* written = nullptr;
  size_t length = 0;
  output.stream = open_memstream(&written, &length);
  if (output.stream == nullptr) return 0;
  emit_literal(text.c_str());
  fclose(output.stream);
  output.stream = nullptr;
  // The literal stands between line ends of its own (an unclosed string
  // would take in the last): the text between them is compared.
  std::string out = length >= 2 ? std::string(written + 1, length - 2) : std::string();
  free(written);
  if (length < 2 || testkit::ps_tokens(out) != testkit::ps_tokens(text)) {
    fprintf(stderr, "the tokens changed:\n%s\nbecame\n%s\n", text.c_str(), out.c_str());
    abort();
  }
  return 0;
}
