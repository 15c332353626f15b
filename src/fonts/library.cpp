// Font libraries. A library file starts with "FLIB", version 2, then the
// counts of sizes and fonts, a comment, and one record per size listing its
// fonts with the offsets of their PK data. The directories are kept in
// memory; a lookup that hits a library makes its file the most recently
// used of the four kept open (reopening it when it was closed) and leaves
// the file at the font's pre byte for the PK loader.
#include "fonts/library.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/settings.h"
#include "config/config.h"
#include "config/paths.h"
#include "fonts/bytes.h"
#include "fonts/pk.h"

LibraryState font_libraries;

namespace {

constexpr uint8_t pk_pre = 247, pk_id = 89;
constexpr int32_t size_record_bytes = 8;  // before its font records
constexpr int32_t font_record_bytes = 9;  // with an empty name

const char* plural(int32_t n) { return n == 1 ? "" : "s"; }

int32_t whole_dpi(int32_t resolution) {
  return static_cast<int32_t>((static_cast<int64_t>(resolution) + 32768) / 65536);
}

void bad_library(const char* name, const char* why) {
  reportf("! Bad PK file %s: %s", shown_text(name).c_str(), why);
}

// Opens a library along the library path (which opens regular files only).
FILE* open_library(const char* name) { return search(config.fli_path ? config.fli_path : "", name, "rb"); }

// The directory after the header; the counts are checked against the bytes
// the file still holds before anything is allocated for them.
void read_directory(ByteSource& in, FontLibrary* lib, int32_t font_total) {
  const char* name = lib->name;
  if (static_cast<int64_t>(lib->size_count) * size_record_bytes +
          static_cast<int64_t>(font_total) * font_record_bytes > in.remaining())
    bad_library(name, "unexpected eof");
  lib->sizes = static_cast<LibrarySize*>(
      allocate(static_cast<int32_t>(lib->size_count * sizeof(LibrarySize))));
  auto* entries = static_cast<LibraryFont*>(
      allocate(static_cast<int32_t>(font_total * sizeof(LibraryFont))));
  int32_t used = 0;
  for (int32_t s = 0; s < lib->size_count; ++s) {
    LibrarySize& size = lib->sizes[s];
    in.skip(2);
    size.font_count = in.pair();
    size.resolution = in.quad();
    if (in.ended) bad_library(name, "unexpected eof");
    if (size.font_count > font_total - used) bad_library(name, "incorrect font library format");
    if (debugging(D_FONTS))
      std::fprintf(stderr, "Font library %s size %.5gdpi has %d font%s\n", name,
                   size.resolution / 65536.0, size.font_count, plural(size.font_count));
    size.fonts = entries + used;
    used += size.font_count;
    for (int32_t i = 0; i < size.font_count; ++i) {
      in.skip(4);
      size.fonts[i].offset = in.quad();
      const int32_t k = in.byte();
      char text[256];
      in.read(reinterpret_cast<uint8_t*>(text), k);
      if (in.ended) bad_library(name, "unexpected eof");
      text[k] = '\0';
      size.fonts[i].name = pool_store(text);
    }
  }
}

// Reads one library's header and directory from its open file.
FontLibrary* read_library(FILE* file, const char* name) {
  ByteSource in;
  in.open_file(file);
  uint8_t magic[4];
  in.read(magic, 4);
  const int32_t version = in.byte(), zero = in.byte();
  if (in.ended || std::memcmp(magic, "FLIB", 4) != 0 || version != 2 || zero != 0)
    bad_library(name, "incorrect font library format");
  in.skip(2);
  auto* lib = static_cast<FontLibrary*>(allocate(sizeof(FontLibrary)));
  lib->name = pool_store(name);
  lib->size_count = in.pair();
  const int32_t font_total = in.pair();
  in.skip(in.pair());  // the comment
  if (in.ended) bad_library(name, "unexpected eof");
  lib->next = nullptr;
  if (debugging(D_FONTS))
    std::fprintf(stderr, "Font library %s has %d font size%s, %d font%s\n", name,
                 lib->size_count, plural(lib->size_count), font_total, plural(font_total));
  read_directory(in, lib, font_total);
  return lib;
}

// Makes the library the most recently used open one; null when it cannot
// be reopened.
FILE* bring_to_front(FontLibrary* lib) {
  LibraryState& st = font_libraries;
  int slot = 0;
  while (slot < library_cache_slots && st.cached[slot] != lib) ++slot;
  FILE* file;
  if (slot < library_cache_slots) {
    file = st.cached_file[slot];
  } else {
    slot = library_cache_slots - 1;
    if (st.cached_file[slot]) std::fclose(st.cached_file[slot]);
    st.cached[slot] = nullptr;
    st.cached_file[slot] = nullptr;
    file = open_library(lib->name);
    if (file == nullptr) {
      // The slot stays empty at the back.
      reportf("Can't reopen font library %s", shown_text(lib->name).c_str());
      return nullptr;
    }
  }
  for (int i = slot; i > 0; --i) {
    st.cached[i] = st.cached[i - 1];
    st.cached_file[i] = st.cached_file[i - 1];
  }
  st.cached[0] = lib;
  st.cached_file[0] = file;
  return file;
}

void trace_lookup(const char* name, int32_t dpi) {
  std::fprintf(stderr, "Trying %s at %ddpi\nfli open:", name, dpi);
  for (FontLibrary* lib : font_libraries.cached)
    if (lib) std::fprintf(stderr, "   %s", lib->name);
  std::fputc('\n', stderr);
}

// The font's entry in an open library: true when its data start like a PK
// file (the file is then back at the entry's offset).
bool starts_pk_data(FILE* file, const LibraryFont& entry) {
  if (entry.offset < 0 || std::fseek(file, entry.offset, SEEK_SET) != 0)
    reportf("! Bad PK file %s: %s", shown_text(pk.pk_name).c_str(), "couldn't seek font");
  const int first = std::getc(file), second = std::getc(file);
  if (first != pk_pre || second != pk_id) return false;
  if (std::fseek(file, entry.offset, SEEK_SET) != 0)
    reportf("! Bad PK file %s: %s", shown_text(pk.pk_name).c_str(), "couldn't seek font");
  return true;
}

}  // namespace

void read_font_libraries() {
  LibraryState& st = font_libraries;
  for (int i = 0; i < library_cache_slots; ++i) {
    st.cached[i] = nullptr;
    st.cached_file[i] = nullptr;
  }
  st.libraries = nullptr;
  FontLibrary** tail = &st.libraries;
  int read = 0;
  const char* p = config.fli_names ? config.fli_names : "";
  while (*p) {
    const char* end = std::strchr(p, ';');
    if (end == nullptr) end = p + std::strlen(p);
    std::string name(p, end);
    p = *end ? end + 1 : end;
    if (name.empty()) continue;
    if (name.find('.') == std::string::npos) name += ".fli";
    FILE* file = open_library(name.c_str());
    if (file == nullptr) continue;
    st.being_read = file;
    FontLibrary* lib = read_library(file, name.c_str());
    st.being_read = nullptr;
    *tail = lib;
    tail = &lib->next;
    if (read < library_cache_slots) {
      st.cached[read] = lib;
      st.cached_file[read] = file;
    } else {
      std::fclose(file);
    }
    ++read;
  }
}

FILE* find_in_libraries(const char* name, uint16_t dpi) {
  if (font_libraries.libraries == nullptr) return nullptr;
  const bool trace = debugging(D_FONTS);
  if (trace) trace_lookup(name, dpi);
  for (FontLibrary* lib = font_libraries.libraries; lib; lib = lib->next) {
    if (trace) std::fprintf(stderr, "  Searching %s\n", lib->name);
    for (int32_t s = 0; s < lib->size_count; ++s) {
      const LibrarySize& size = lib->sizes[s];
      const int32_t whole = whole_dpi(size.resolution);
      if (whole != dpi) {
        if (trace) std::fprintf(stderr, "    Skipping size %ddpi\n", whole);
        continue;
      }
      if (trace) std::fprintf(stderr, "    Checking size %ddpi\n", whole);
      for (int32_t i = 0; i < size.font_count; ++i) {
        const LibraryFont& entry = size.fonts[i];
        if (std::strcmp(entry.name, name) != 0) continue;
        FILE* file = bring_to_front(lib);
        if (file == nullptr) return nullptr;
        std::snprintf(pk.pk_name, sizeof pk.pk_name, "%s %s %ddpi", lib->name, entry.name, whole);
        if (starts_pk_data(file, entry)) {
          pk.pk_file_is_library = true;
          return file;
        }
        reportf("%s %s %ddpi isn't PK format, ignoring", shown_text(lib->name).c_str(),
                shown_text(entry.name).c_str(), whole);
      }
    }
  }
  return nullptr;
}
