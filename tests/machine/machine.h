// A TeX user's machine laid out below a scratch directory: Debian's Latin
// Modern and TeX Gyre packages (their own files, linked in where the
// packages put them), a PostScript-font tree made from test fonts (virtual
// fonts over the standard fonts' Adobe names, a map naming their URW clones,
// Debian's URW outlines), Computer Modern metrics and PK fonts, an empty home
// directory and no configuration. kolmo-machine finds the trees below
// machine-root/ of the directory it runs in.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dvi_writer.h"
#include "kolmo_run.h"

namespace machine {

// The PostScript-font families of the layout: the virtual font LaTeX's
// packages use (pncr7t), its raw font (pncr8r), the URW twin the map names
// (uncr8r), the outline's PostScript name and file.
struct PostScriptFamily {
  const char* virtual_font;
  const char* raw_font;
  const char* urw_font;
  const char* ps_name;
  const char* outline;  // in Debian's fonts-urw-base35
  const char* map;      // the map file that names the URW font
};
extern const PostScriptFamily postscript_families[2];

class Machine {
 public:
  Machine();
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // A path below the machine's root ("usr/share/texmf").
  std::string root(const std::string& name) const;
  void write(const std::string& name, const std::string& text) const { dir_.write(name, text); }
  // Debian's /var/lib/texmf/updmap.cfg-DEBIAN enabling these maps.
  void enable_maps(const std::vector<std::string>& maps) const;
  // A psfonts.map where Debian's map generator writes it, made of these
  // maps and the Adobe names' lines.
  void generate_psfonts_map(const std::vector<std::string>& maps) const;
  // The full name of a map file of the layout.
  std::string map_file(const std::string& name) const;
  // Runs kolmo-machine in the machine's directory with HOME the fresh home
  // and nothing else of the environment but `extra`.
  kolmotest::Outcome kolmo(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extra = {}) const;
  // The same document with explicit configuration in a directory of its own
  // (no trees there): kolmo.ini naming every directory and this main map.
  kolmotest::Outcome kolmo_explicit(const std::vector<std::string>& args, const std::string& map_text) const;

 private:
  void link_packages() const;
  void make_postscript_fonts() const;
  void add_computer_modern() const;
  kolmotest::ScratchDir dir_;
};

// The codes of the characters a TFM file holds (char_info not zero).
std::vector<int> tfm_characters(const std::string& tfm_path);
// A one-page document setting the codes of `font` in rows of 16.
testkit::DviWriter every_character(const std::string& font, const std::vector<int>& codes);

}  // namespace machine
