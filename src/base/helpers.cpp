// Small helpers shared by every floor.
#include "base/helpers.h"

void* reverse_list(void* head) {
  struct Link {
    Link* next;
  };
  Link* done = nullptr;
  Link* p = static_cast<Link*>(head);
  while (p != nullptr) {
    // The link is saved before it is overwritten, as nothing else leads to the rest.
    Link* rest = p->next;
    p->next = done;
    done = p;
    p = rest;
  }
  // Null for an empty list, otherwise the old last element.
  return done;
}

std::string read_rest(FILE* file, size_t most) {
  std::string text;
  char piece[1 << 16];
  size_t got;
  while (text.size() < most && (got = fread(piece, 1, sizeof piece, file)) > 0) text.append(piece, got);
  return text;
}
