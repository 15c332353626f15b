// Document-wide specials of the scan before output, and the writing of the
// collected "!" texts after the header files.
#include "specials/requests.h"

#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/secure.h"
#include "config/dimensions.h"
#include "output/headers.h"
#include "output/paper.h"
#include "output/primitives.h"
#include "specials/keywords.h"
#include "specials/specials.h"

// Records the document-wide requests: orientation and paper size go into document_paper, header
// names are queued, and "!" texts are copied onto defspecial_list. Orientation and paper size
// exclude each other, and the size wins whichever of the two comes first. emit_defspecials replays
// the list, so it has to run after the scan has filled it.
DefSpecials defspecials;

namespace {

constexpr const char* orientation_conflict = "both landscape and papersize specified:  ignoring landscape";

bool paper_size_given() { return document_paper.paper_width != 0 || document_paper.paper_height != 0; }

// The list is newest first; the texts go out in document order.
void write_defspecials() {
  std::vector<const DefSpecial*> nodes;
  for (const DefSpecial* n = defspecials.defspecial_list; n != nullptr; n = n->next) nodes.push_back(n);
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) emit_literal((*n)->text);
}

}  // namespace

void landscape_special(char*) {
  if (paper_size_given()) {
    report(orientation_conflict);
    return;
  }
  document_paper.landscape = true;
}

void papersize_special(char* text) {
  while (*text == '=' || *text == ' ') text++;
  // The first paper size of the document wins.
  if (document_paper.paper_width != 0 && document_paper.paper_height != 0) return;
  if (document_paper.landscape) {
    report(orientation_conflict);
    document_paper.landscape = false;
  }
  parse_dimension_pair(text, &document_paper.paper_width, &document_paper.paper_height);
}

void header_special(char* text) {
  while (*text != '\0' && (is_special_blank(*text) || *text == '=' || *text == '(')) text++;
  char* end = text + strlen(text);
  while (end > text && (is_special_blank(end[-1]) || end[-1] == ')')) end--;
  *end = '\0';
  if (*text == '\0' || !secure_file_allowed(text)) return;
  // Header files written for drivers of this kind put their definitions
  // into SDict: special.pro goes before the first of them.
  queue_header("special.pro");
  queue_document_header(text);
}

void add_defspecial(char* text) {
  size_t length = strlen(text);
  // One block holds the link, the text and its terminator. The text is copied because the caller's
  // buffer is reused for the next pool string.
  auto* node = static_cast<DefSpecial*>(allocate(static_cast<int32_t>(sizeof(DefSpecial) + length + 1)));
  memcpy(node->text, text, length + 1);
  node->next = defspecials.defspecial_list;
  defspecials.defspecial_list = node;
}

void emit_defspecials() {
  // With an empty list not even the surrounding words are written.
  if (defspecials.defspecial_list == nullptr) return;
  emit_word("TeXDict");
  emit_word("begin");
  emit_word("@defspecial\n");
  write_defspecials();
  emit_word("\n@fedspecial");
  emit_word("end");
}
