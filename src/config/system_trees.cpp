// The absolute TeX trees compiled in: a build setting (src/CMakeLists.txt),
// kept in a file of its own so that the tests can link a kolmo whose trees
// lie below a scratch directory.
#include "config/config.h"

#ifndef KOLMO_TEXMF_TREES
#define KOLMO_TEXMF_TREES                                                                        \
  "/var/lib/texmf:/usr/local/texlive/YYYY/texmf-var:/usr/local/texlive/texmf-local:"            \
  "/usr/local/share/texmf:/usr/share/texmf:/usr/share/texlive/texmf-dist:"                       \
  "/usr/local/texlive/YYYY/texmf-dist"
#endif

const char* const compiled_texmf_trees = KOLMO_TEXMF_TREES;
