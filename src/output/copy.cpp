// File copier (see copy.h).
#include "output/copy.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/config.h"
#include "config/paths.h"
#include "base/messages.h"
#include "base/settings.h"
#include "output/document.h"
#include "output/figure_text.h"
#include "output/headers.h"
#include "output/primitives.h"
#include "output/subsets.h"

CopyState copying;

namespace {

// Reads the copied file through a buffer of its own, with a little push-back
// for the look-ahead at line starts. text() reads as a text-mode stream on a
// CR LF system would, and takes a lone CR as a newline as well.
struct Source {
  FILE* file;
  int back[16];
  int count = 0;
  int64_t left = INT64_MAX;  // bytes the file may still give (a DOS EPS section)
  bool section = false;      // only a section of the file is read
  const unsigned char* next = nullptr;  // the bytes read and not yet taken
  const unsigned char* end = nullptr;

  // Reads the next piece; false at the end of the file (or its section).
  bool fill() {
    static unsigned char buffer[1 << 16];
    if (left <= 0) return false;
    size_t want = left < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
    size_t n = fread(buffer, 1, want, file);
    if (n == 0) return false;
    // A short piece is the last one (the end of the file, or an error).
    left = n < want ? 0 : left - static_cast<int64_t>(n);
    next = buffer;
    end = buffer + n;
    return true;
  }
  int raw() {
    if (count > 0) return back[--count];
    if (next == end && !fill()) return EOF;
    return *next++;
  }
  void unread(int c) {
    if (count < 16) back[count++] = c;
  }
  int text() {
    int c = raw();
    if (c != '\r') return c;
    int d = raw();
    if (d != '\n' && d != EOF) unread(d);
    return '\n';
  }
  // How many of the bytes at hand are plain text that text() would give
  // unchanged: up to a CR, a newline, a control-D or the end of the piece.
  size_t plain_run() const {
    if (count > 0) return 0;
    const unsigned char* p = next;
    while (p < end && *p != '\n' && *p != '\r' && *p != 4) p++;
    return static_cast<size_t>(p - next);
  }
};

void put(int c) { putc_unlocked(c, output.stream); }

const char binary_key[] = "%%BeginBinary:";
const size_t binary_key_len = sizeof binary_key - 1;

// At a line start holding '%': does the line begin with the binary key?
// On a mismatch everything read is given back.
bool at_binary_key(Source& in) {
  int seen[binary_key_len];
  size_t n = 1;
  bool match = true;
  for (; n < binary_key_len; n++) {
    int c = in.text();
    seen[n] = c;
    if (c != binary_key[n]) {
      match = false;
      n++;
      break;
    }
  }
  if (match) return true;
  while (--n >= 1) {
    if (seen[n] != EOF) in.unread(seen[n]);
  }
  return false;
}

// The rest of a line, written up to and including its end; the end of the
// file first is fatal with the given message.
void copy_line_rest(Source& in, int c, const char* eof_message) {
  while (c != '\n') {
    if (c == EOF) report(eof_message);
    put(c);
    c = in.text();
  }
  put('\n');
}

// The code of a binary section reads the bytes it declared: spaces stand in
// for the ones the file lacks, so that what the output goes on with after
// a cut section is read as code again. A damaged count is not followed
// into gigabytes.
void pad_binary_section(int32_t missing) {
  constexpr int32_t most_padding = 1 << 20;
  for (int32_t i = 0; i < missing && i < most_padding; i++) put(' ');
}

// After the key: the count, its line, the data unchanged, and the
// %%EndBinary line.
void copy_binary_section(Source& in) {
  fputs(binary_key, output.stream);
  int c = in.text();
  while (c == ' ') {
    put(c);
    c = in.text();
  }
  int32_t count = 0;
  while (c >= '0' && c <= '9') {
    put(c);
    int digit = c - '0';
    count = count > (INT32_MAX - digit) / 10 ? INT32_MAX : count * 10 + digit;
    c = in.text();
  }
  copy_line_rest(in, c, "! bad BeginBinary line in epsf");
  for (int32_t i = 0; i < count; i++) {
    c = in.raw();
    if (c == EOF) {
      pad_binary_section(count - i);
      report("! premature end of file in binary section");
    }
    put(c);
  }
  c = in.text();
  if (c == '\n') {
    put('\n');
    c = in.text();
  }
  if (c != '%') report("! expected to see %%EndBinary at end of data");
  copy_line_rest(in, c, "! premature end of file in binary section");
}

// Copies the text; when `balance` is given, it follows the PostScript
// syntax of what is written.
void copy_text(Source& in, PsBalance* balance) {
  int prev = '\n';
  bool real_line_start = false;  // the newline before the first line is not a real one
  int c;
  while ((c = in.text()) != EOF) {
    if (c == '%' && prev == '\n') {
      if (real_line_start && at_binary_key(in)) {
        copy_binary_section(in);
        continue;  // prev stays a real newline
      }
      if (settings.remove_comments) {
        do c = in.text();
        while (c != '\n' && c != EOF);
        real_line_start = true;
        continue;  // nothing of the line is written
      }
    }
    if (c == 4) continue;  // never written, so it does not count as the last character
    put(c);
    if (balance != nullptr) track_ps_char(*balance, c);
    prev = c;
    real_line_start = c == '\n';
    if (balance == nullptr && c != '\n') {
      // The rest of an ordinary line, written in one piece.
      size_t n = in.plain_run();
      if (n > 0) {
        fwrite_unlocked(in.next, 1, n, output.stream);
        prev = in.next[n - 1];
        in.next += n;
      }
    }
  }
  if (prev != '\n') put('\n');
}

// Reads a little-endian 32-bit segment length; false at the end of the file.
bool read_length(Source& in, uint32_t& length) {
  length = 0;
  for (int i = 0; i < 4; i++) {
    int b = in.raw();
    if (b == EOF) return false;
    length |= static_cast<uint32_t>(b) << (8 * i);
  }
  return true;
}

void copy_pfb_text(Source& in, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    int c = in.raw();
    if (c == EOF) {
      report("premature EOF in MS-DOS font file");
      return;
    }
    put(c == '\r' ? '\n' : c);
  }
}

void copy_pfb_binary(Source& in, uint32_t length) {
  static const char digits[] = "0123456789ABCDEF";
  put('\n');
  int on_line = 0;
  for (uint32_t i = 0; i < length; i++) {
    int c = in.raw();
    if (c == EOF) {
      report("premature EOF in MS-DOS font file");
      return;
    }
    put(digits[c >> 4]);
    put(digits[c & 15]);
    on_line += 2;
    if (on_line == 76) {
      put('\n');
      on_line = 0;
    }
  }
}

// An MS-DOS printer font: segments of text (1), binary data (2, written as
// hexadecimal) and the end (3), each introduced by the byte 128.
void copy_pfb(Source& in) {
  for (;;) {
    int type = in.raw();
    uint32_t length = 0;
    if (type == 1 || type == 2) {
      if (!read_length(in, length)) {
        report("premature EOF in MS-DOS font file");
        break;
      }
      if (type == 1) copy_pfb_text(in, length);
      else copy_pfb_binary(in, length);
    } else if (type == 3) {
      break;
    } else {
      report("saw type other than 1, 2, or 3 in MS-DOS font file");
    }
    int next = in.raw();
    if (next == EOF) break;
    if (next != 128) {
      report("saw non-MSDOS header in MSDOS font file");
      break;
    }
  }
  put('\n');
}

bool is_hex_digit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the bytes after "eexec" are binary (a PFA file with a binary
// encrypted part, as Debian's .t1 fonts are) rather than hexadecimal.
bool binary_eexec_follows(Source& in) {
  int seen[4];
  int n = 0;
  bool binary = false;
  while (n < 4) {
    seen[n] = in.raw();
    if (seen[n] == EOF) break;
    if (!is_hex_digit(seen[n]) && !(n == 0 && (seen[n] == '\r' || seen[n] == '\n' || seen[n] == ' ')))
      binary = true;
    n++;
  }
  while (n > 0) in.unread(seen[--n]);
  return binary;
}

// The binary encrypted part as hexadecimal lines, as a PFB's binary
// segment is written, up to the trailer of zeros, which stays text.
void copy_binary_eexec(Source& in) {
  static const char digits[] = "0123456789ABCDEF";
  constexpr int trailer_zeros = 64;
  std::string pending;  // zeros (and line ends among them) that may begin the trailer
  int zeros = 0, on_line = 0;
  auto hex = [&](int c) {
    put(digits[c >> 4]);
    put(digits[c & 15]);
    if ((on_line += 2) == 76) {
      put('\n');
      on_line = 0;
    }
  };
  put('\n');
  for (int c = in.raw(); c != EOF; c = in.raw()) {
    if (c == '0' || ((c == '\r' || c == '\n') && zeros > 0)) {
      pending += static_cast<char>(c);
      if (c == '0' && ++zeros == trailer_zeros) break;
      continue;
    }
    for (char p : pending) hex(static_cast<unsigned char>(p));
    pending.clear();
    zeros = 0;
    hex(c);
  }
  if (on_line != 0) put('\n');
  for (char p : pending) put(p == '\r' ? '\n' : p);
}

bool begins_with_bytes(Source& in, const char* text) {
  int seen[16];
  int n = 0;
  bool match = true;
  for (; text[n] != '\0' && n < 16; n++) {
    seen[n] = in.raw();
    if (seen[n] != static_cast<unsigned char>(text[n])) {
      match = false;
      n++;
      break;
    }
  }
  while (n > 0) {
    if (seen[n - 1] != EOF) in.unread(seen[n - 1]);
    n--;
  }
  return match;
}

// A Type 1 font in the printable form: the clear text as any header (its
// comment lines removed with -K); after the line that ends in "eexec", a
// binary encrypted part becomes hexadecimal (the text copy would drop and
// change its bytes).
void copy_type1_font(Source& in) {
  std::string line;
  for (int c = in.text(); c != EOF;) {
    if (c != 4) line += static_cast<char>(c);
    c = in.text();
    if (line.empty() || (line.back() != '\n' && c != EOF)) continue;
    if (!(settings.remove_comments && line[0] == '%')) fwrite_unlocked(line.data(), 1, line.size(), output.stream);
    size_t end = line.find_last_not_of(" \t\n");
    bool eexec = end != std::string::npos && end >= 4 && line.compare(end - 4, 5, "eexec") == 0;
    line.clear();
    if (!eexec) continue;
    if (c != EOF) in.unread(c);
    if (binary_eexec_follows(in)) copy_binary_eexec(in);
    break;
  }
  copy_text(in, nullptr);
}

// A missing figure is left out with a warning, whichever path it was
// looked for on (a backquoted name is looked for among the headers); a
// missing header ends the run, since the pages may call its procedures.
// Figures are the document's files; so is a header the document named.
FILE* find_copied_file(const char* name) {
  FILE* file = nullptr;
  if (copying.copy_mode == COPY_FIGURE) {
    file = search_document(config.fig_path, name, "r", config.header_path);
  } else {
    bool document = copying.copy_mode == COPY_BACKQUOTED_FIGURE || headers.document_header;
    file = open_header_file(name, document);
  }
  if (file != nullptr) return file;
  if (copying.copy_mode == COPY_HEADER) header_not_found(name, headers.document_header);
  reportf("Couldn't find figure file %s; continuing", shown_text(name).c_str());
  return nullptr;
}

void show_progress(const char* name) {
  std::string shown = shown_text(name);
  int len = static_cast<int>(shown.size());
  if (len + messages.progress_column > 75) {
    fputc('\n', stderr);
    messages.progress_column = 0;
  }
  fprintf(stderr, "<%s>", shown.c_str());
  fflush(stderr);
  messages.progress_column = static_cast<int16_t>(messages.progress_column + len + 2);
}

// A figure that is not PostScript is left out like a missing one; of a DOS
// EPS binary only the PostScript section is read.
bool take_figure_file(FILE* file, const char* name, Source& in) {
  FigureFile kind = classify_figure(file);
  if (kind.kind == FIGURE_NOT_POSTSCRIPT) {
    reportf("Figure file %s is not PostScript; continuing", shown_text(name).c_str());
    return false;
  }
  if (kind.kind == FIGURE_DOS_EPS) {
    fseek(file, kind.section_start, SEEK_SET);
    in.left = kind.section_length;
    in.section = true;
  }
  return true;
}

void copy_figure_text(Source& in, const char* name) {
  PsBalance balance;
  copying.balance = &balance;
  copy_text(in, &balance);
  copying.balance = nullptr;
  if (ps_balanced(balance)) return;
  reportf("Figure file %s ends inside a string or procedure; closing it", shown_text(name).c_str());
  write_ps_closers(balance, output.stream);
}

}  // namespace

void copy_file(const char* name) {
  FILE* file = find_copied_file(name);
  if (file == nullptr) return;
  // Source reads in large pieces of its own: the stream needs no buffer.
  setvbuf(file, nullptr, _IONBF, 0);
  copying.source = file;
  bool figure = copying.copy_mode != COPY_HEADER;
  Source in{file, {}, 0};
  if (figure && !take_figure_file(file, name, in)) {
    fclose(file);
    copying.source = nullptr;
    return;
  }
  if (!settings.quiet) show_progress(name);
  if (output.column != 0) put('\n');
  bool font = !figure && headers.font_tag != nullptr;
  if (!settings.no_structured_comments) {
    fputs(figure ? "%%BeginDocument: " : font ? "%%BeginFont: " : "%%BeginProcSet: ", output.stream);
    put_comment_text(font ? headers.font_tag : name);
    put('\n');
  }
  int first = figure || !write_font_subset(name) ? in.raw() : EOF;
  if (first == 128 && !in.section) {
    // On this platform text and binary reading are the same, so the font is
    // read on from the open stream rather than searched for again.
    copy_pfb(in);
  } else if (first != EOF) {
    in.unread(first);
    if (figure) copy_figure_text(in, name);
    else if (begins_with_bytes(in, "%!PS-AdobeFont") || begins_with_bytes(in, "%!FontType1")) copy_type1_font(in);
    else copy_text(in, nullptr);
  }
  output.column = 0;
  fclose(file);
  copying.source = nullptr;
  if (!settings.no_structured_comments) {
    fputs(figure ? "%%EndDocument\n" : font ? "%%EndFont\n" : "%%EndProcSet\n", output.stream);
  }
}

void copy_figure(const char* name, bool backquoted) {
  copying.copy_mode = backquoted ? COPY_BACKQUOTED_FIGURE : COPY_FIGURE;
  copy_file(name);
  copying.copy_mode = COPY_HEADER;
}
