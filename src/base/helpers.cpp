// Small helpers shared by every floor.
#include "base/helpers.h"

void* reverse_list(void* head) {
  struct Link {
    Link* next;
  };
  Link* done = nullptr;
  Link* p = static_cast<Link*>(head);
  while (p != nullptr) {
    Link* rest = p->next;
    p->next = done;
    done = p;
    p = rest;
  }
  return done;
}
