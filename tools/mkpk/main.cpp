// kolmo-mkpk: makes PK fonts from outline fonts and TFM files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "dump.h"
#include "font_map.h"
#include "make_font.h"
#include "requests.h"

using namespace mkpk;

namespace {

const char* const usage_text =
    "usage: kolmo-mkpk [options] NAME DPI [BASEDPI [MAG [MODE]]]\n"
    "       kolmo-mkpk [options] --missfont FILE\n"
    "       kolmo-mkpk [options] --job FILE\n"
    "Try \"kolmo-mkpk --help\" for more.\n";

const char* const help_text =
    "kolmo-mkpk makes a PK bitmap font, NAME.DPIpk, from an outline font\n"
    "(TrueType or Type 1) and the font's TFM file NAME.tfm, for printing at\n"
    "DPI dots per inch. Design size, checksum and character widths come from\n"
    "the TFM file; each character is rendered in black and white by FreeType\n"
    "at the size the design size gives at DPI.\n"
    "\n"
    "  kolmo-mkpk [options] NAME DPI [BASEDPI [MAG [MODE]]]\n"
    "      makes one font. BASEDPI, MAG and MODE are accepted and ignored, so\n"
    "      that the command kolmo asks for (\"... NAME DPI BASEDPI MAG MODE\")\n"
    "      can be run as it stands.\n"
    "  kolmo-mkpk [options] --missfont FILE\n"
    "      makes every font asked for in FILE (kolmo's missfont.log): each line\n"
    "      whose words contain NAME DPI BASEDPI MAG.\n"
    "  kolmo-mkpk [options] --job FILE\n"
    "      makes every font of a font-generation job file (kolmo -pj FILE),\n"
    "      writing each where the job's output=pk[...] line says.\n"
    "\n"
    "Finding the files (NAME is the TFM name, e.g. cmr10 or ec-lmr10):\n"
    "  -d, --dir DIR       look for files in DIR and its subdirectories\n"
    "                      (may be repeated; earlier ones first; default: the\n"
    "                      current directory only)\n"
    "  --tfm FILE          the TFM file (default: NAME.tfm found in the dirs)\n"
    "  --font FILE         the outline font (default: NAME.ttf, else the font\n"
    "                      a map line names, else NAME.pfb, .pfa or .otf)\n"
    "  --enc FILE          find characters by glyph name through this\n"
    "                      encoding vector (.enc file)\n"
    "  --map FILE          read font-map lines \"NAME PSNAME ... <x.enc <x.pfb\"\n"
    "                      (may be repeated; the *.map files in the dirs are\n"
    "                      read after these)\n"
    "  --layout KIND       how codes find glyphs: name (through --enc or the\n"
    "                      map's encoding), bakoma (BaKoMa TrueType fonts, the\n"
    "                      default for .ttf) or builtin (the font's own\n"
    "                      encoding, the default for Type 1 without an .enc)\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE   the PK file (one font only; default NAME.DPIpk in\n"
    "                      the output directory)\n"
    "  --output-dir DIR    where PK files go by default (default: ., or the\n"
    "                      cache when kolmo names one)\n"
    "  --cache             put PK files into the per-user cache that kolmo\n"
    "                      searches: $XDG_CACHE_HOME/kolmo/pk (by default\n"
    "                      ~/.cache/kolmo/pk) as DPIdpi/NAME.DPIpk\n"
    "  --dump FILE         also write a text dump of every raster and offset\n"
    "                      in the PK file (one font only)\n"
    "  --hinting           use the font's hinting (default: plain outlines)\n"
    "  --packet-form FORM  auto, short, extended or long: the smallest packet\n"
    "                      form to use (larger where a character needs it)\n"
    "  --raster FORM       auto, bitmap or runs: how rasters are packed\n"
    "                      (auto: whichever is smaller)\n"
    "  --check-advances    warn about glyphs whose advance differs from the\n"
    "                      TFM width by more than a pixel; exit code 2 if any\n"
    "  -q, --quiet         no progress lines\n"
    "  -h, --help          this text\n"
    "  --version           the version\n"
    "\n"
    "Characters of the TFM file that the outline font lacks are reported by\n"
    "the glyph looked for and left out of the PK file.\n"
    "\n"
    "When kolmo runs kolmo-mkpk for a missing font it hands over its own\n"
    "search in the environment: KOLMO_MKPK_TFM_PATH (TFM files) and\n"
    "KOLMO_MKPK_FONT_PATH (outline fonts and encodings), lists of directories\n"
    "separated by \";\" or \":\" (\"DIR//\" is the tree below DIR) searched\n"
    "after the --dir directories; KOLMO_MKPK_MAPS,\n"
    "the font maps kolmo read; KOLMO_MKPK_CACHE, where the made fonts go.\n"
    "\n"
    "Exit codes: 0 done; 1 a font could not be made or the command line is\n"
    "wrong; 2 --check-advances found differences.\n"
    "\n"
    "Example: after \"kolmo -M doc.dvi\" has listed the fonts it lacks in\n"
    "missfont.log, make them from the TFM and outline files below fonts/ into\n"
    "the cache, where the next run of kolmo finds them:\n"
    "  kolmo-mkpk -d fonts --cache --missfont missfont.log\n"
    "  kolmo doc.dvi\n";

// Filled by parse_options from the command line, then by take_kolmo_environment, and only read
// after that. An empty string means "not given"; output_dir has a default instead, so
// output_dir_given records whether the user set it.
struct Options {
    std::vector<std::string> dirs;
    std::vector<std::string> map_files;
    std::vector<std::string> search_dirs;  // kolmo's TFM and font paths, not recursive
    std::vector<std::string> kolmo_maps;   // the maps kolmo read
    std::string cache;                     // where PK files go unless told otherwise
    bool output_dir_given = false, use_cache = false;
    std::string tfm, font, enc, layout, output, output_dir = ".", dump;
    std::string missfont, job;
    bool hinting = false, quiet = false, check_advances = false;
    PackOptions pack;
    std::vector<std::string> positional;
};

void message(const std::string& text)
{
    std::fprintf(stderr, "kolmo-mkpk: %s\n", text.c_str());
}

// File names found below the search directories, by base name; the first
// directory given, and within it the first path in sorted order, wins.
struct FileIndex {
    std::map<std::string, std::string> by_name;
    std::vector<std::string> map_files;
    // Stays empty until read_maps runs, which happens only when a font needs a map line; go
    // through read_maps before looking a name up here.
    std::map<std::string, MapEntry> map_entries;
    bool maps_read = false;
};

// Gathers the paths first, then sorts and enters them, because directory iteration has no fixed
// order and the winner among equal base names would vary. A directory that cannot be opened adds
// nothing, and an error in the middle of the walk keeps what was found so far; neither is
// reported.
void index_directory(const std::string& dir, bool recursive, FileIndex& index)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> paths;
    auto add = [&](const fs::directory_entry& e) {
        // A separate error code, since the loops below stop on ec: one entry that cannot be
        // examined must not end the whole walk.
        std::error_code fec;
        if (e.is_regular_file(fec))
            paths.push_back(e.path().string());
    };
    if (recursive) {
        for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            add(*it);
    } else {
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            add(*it);
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
        std::string base = fs::path(p).filename().string();
        // emplace keeps an existing key, so the order of the calls to index_directory is the order
        // of precedence between directories.
        index.by_name.emplace(base, p);
        // Map files are listed even when by_name already holds their base name, so two files
        // called x.map in different directories are both read. A file named just ".map" is not
        // taken.
        if (base.size() > 4 && base.compare(base.size() - 4, 4, ".map") == 0)
            index.map_files.push_back(p);
    }
}

// Matches the exact base name, upper and lower case distinct, and returns an empty string when
// there is none; callers use that to try the next candidate.
std::string find_file(const FileIndex& index, const std::string& name)
{
    auto it = index.by_name.find(name);
    return it == index.by_name.end() ? std::string() : it->second;
}

bool read_text(const std::string& path, std::string& text, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, size_t(64) << 20, error))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Reads the maps at most once for all requests. The order of the list matters because
// parse_font_map keeps the first entry for a name: files from --map come first, then kolmo's own
// maps, then those found in the directories.
void read_maps(const Options& options, FileIndex& index)
{
    if (index.maps_read)
        return;
    // Set before the reading, so a map that fails is neither tried nor reported again for the next
    // font.
    index.maps_read = true;
    std::vector<std::string> files = options.map_files;
    files.insert(files.end(), options.kolmo_maps.begin(), options.kolmo_maps.end());
    files.insert(files.end(), index.map_files.begin(), index.map_files.end());
    for (const std::string& f : files) {
        std::string text, error;
        // Only a file the user named with --map is worth a message; kolmo's maps and those found
        // by the index are skipped silently when they cannot be read.
        if (read_text(f, text, error))
            parse_font_map(text, index.map_entries);
        else if (std::find(options.map_files.begin(), options.map_files.end(), f) != options.map_files.end())
            message(error);
    }
}

// Compares case exactly, unlike the suffix test used for map lines: "X.TTF" does not count as
// ".ttf" here.
bool has_suffix(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A file a map line names: as written when it exists so, else by base name
// in the index.
std::string find_named_file(const FileIndex& index, const std::string& name)
{
    // Only a name with a slash is tried as a path. If "type1/x.pfb" does not exist as written,
    // "x.pfb" is looked up in the index; a bare name goes straight to the index, even if the
    // current directory holds such a file.
    std::error_code ec;
    if (name.find('/') != std::string::npos && std::filesystem::exists(name, ec))
        return name;
    return find_file(index, std::filesystem::path(name).filename().string());
}

// Finds the files for one font and settles the layout. The outline comes from the first of these
// that gives one: --font, NAME.ttf, the map line, then NAME.pfb, .pfa and .otf. On false, error is
// set and source may be partly filled.
bool resolve_source(const Options& options, FileIndex& index, const std::string& name,
                    FontSource& source, std::string& error)
{
    source = FontSource{};
    source.name = name;
    source.hinting = options.hinting;
    source.tfm_file = !options.tfm.empty() ? options.tfm : find_file(index, name + ".tfm");
    if (source.tfm_file.empty()) {
        error = "cannot find " + name + ".tfm (name it with --tfm or a directory with --dir)";
        return false;
    }
    source.outline_file = options.font;
    source.encoding_file = options.enc;
    if (source.outline_file.empty())
        source.outline_file = find_file(index, name + ".ttf");
    // The maps are consulted only when no outline has been found yet. A font that comes from
    // --font or NAME.ttf therefore does not pick up the encoding of its map line either; it needs
    // --enc.
    if (source.outline_file.empty()) {
        read_maps(options, index);
        auto it = index.map_entries.find(name);
        if (it != index.map_entries.end()) {
            source.outline_file = find_named_file(index, it->second.outline_file);
            // A map line whose outline is not found is an error. Falling through to NAME.pfb could
            // build the font from an outline the map did not ask for.
            if (source.outline_file.empty()) {
                error = "cannot find " + it->second.outline_file + ", the outline font of " + name;
                return false;
            }
            // An encoding given with --enc outranks the one in the map line.
            if (source.encoding_file.empty() && !it->second.encoding_file.empty()) {
                source.encoding_file = find_named_file(index, it->second.encoding_file);
                if (source.encoding_file.empty()) {
                    error = "cannot find " + it->second.encoding_file + ", the encoding of " + name;
                    return false;
                }
            }
        }
    }
    // The test inside the loop makes the first extension found win and skips the whole search when
    // an outline is already known.
    for (const char* ext : {".pfb", ".pfa", ".otf"})
        if (source.outline_file.empty())
            source.outline_file = find_file(index, name + ext);
    if (source.outline_file.empty()) {
        error = "cannot find an outline font for " + name + " (name it with --font)";
        return false;
    }
    // An explicit --layout decides alone. Otherwise an encoding means by_name, even for a TrueType
    // file: x.ttf with y.enc is by_name, x.ttf alone is bakoma, and x.pfb alone is builtin.
    if (options.layout == "name" || (options.layout.empty() && !source.encoding_file.empty()))
        source.layout = Layout::by_name;
    else if (options.layout == "bakoma" || (options.layout.empty() && has_suffix(source.outline_file, ".ttf")))
        source.layout = Layout::bakoma;
    else
        source.layout = Layout::builtin;
    // Only an explicit --layout name can arrive here without an encoding, because the automatic
    // choice takes by_name just when there is one.
    if (source.layout == Layout::by_name && source.encoding_file.empty()) {
        error = "the layout \"name\" needs an encoding (--enc) for " + name;
        return false;
    }
    return true;
}

// Written under a temporary name and renamed, so that a kolmo run looking
// for the font at the same time never reads half a file.
bool write_bytes(const std::string& path, const void* data, size_t size, std::string& error)
{
    namespace fs = std::filesystem;
    // The result of creating the directories is not looked at; if they are still absent, the fopen
    // below fails and gives the message.
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    // The temporary file sits beside its target, so the rename stays within one directory. The
    // process id keeps two runs that make the same font from writing to the same temporary file.
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose stands first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered data may fail to reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    // A failure up to here leaves an earlier file at path as it was; only the temporary file is
    // removed.
    if (!ok) {
        std::remove(temporary.c_str());
        error = "error while writing " + path;
    }
    return ok;
}

// Makes one font; returns 0, 1 (failure) or 2 (advances differ).
int make_one(const Options& options, FileIndex& index, const FontRequest& request, bool single)
{
    // The font goes through resolve_source, build_pk_font, write_pk and write_bytes in turn. A
    // failure in finding, building or writing ends this font with 1, while missing characters are
    // only reported and do not change the status.
    FontSource source;
    std::string error;
    if (!resolve_source(options, index, request.name, source, error)) {
        message(error);
        return 1;
    }
    PkFont font;
    BuildReport report;
    if (!build_pk_font(source, request.dpi, font, report, error)) {
        message(request.name + ": " + error);
        return 1;
    }
    std::string base = std::filesystem::path(source.outline_file).filename().string();
    std::string encoding = std::filesystem::path(source.encoding_file).filename().string();
    // The label "/.notdef" means the encoding itself has no name for the code, so the message
    // points at the encoding; any other label is a glyph the outline font lacks.
    for (const CharIssue& m : report.missing)
        if (m.label == "/.notdef")
            message(request.name + ": character " + std::to_string(m.code) +
                    " has no glyph in the encoding " + encoding + "; left out");
        else
            message(request.name + ": character " + std::to_string(m.code) + " has no glyph " + m.label +
                    " in " + base + "; left out");
    int status = 0;
    if (options.check_advances)
        for (const CharIssue& m : report.advance_off) {
            char text[160];
            // The glyph is added only when it differs from the label: label "/a" with glyph "a"
            // prints "/a", but with glyph "b" it prints "/a, b".
            std::string what = m.label + (m.glyph.empty() || "/" + m.glyph == m.label ? "" : ", " + m.glyph);
            // A long glyph name is cut to fit text, as snprintf writes at most its size, including
            // the final null.
            std::snprintf(text, sizeof text, "character %d (%s): advance %.2f pixels, TFM width %.2f",
                          m.code, what.c_str(), m.advance, m.tfm);
            message(request.name + ": " + text);
            status = 2;
        }
    // The place is chosen in this order: -o for a single font, the path carried by the request,
    // the cache unless --output-dir was given, then output_dir. For cmr10 at 600 the cache path
    // ends in 600dpi/cmr10.600pk, while output_dir gets cmr10.600pk directly.
    std::string out = request.output;
    if (single && !options.output.empty())
        out = options.output;
    std::string file_name = request.name + "." + std::to_string(request.dpi) + "pk";
    if (out.empty() && !options.cache.empty() && !options.output_dir_given)
        out = (std::filesystem::path(options.cache) / (std::to_string(request.dpi) + "dpi") / file_name).string();
    if (out.empty())
        out = (std::filesystem::path(options.output_dir) / file_name).string();
    std::vector<uint8_t> pk = write_pk(font, options.pack);
    if (!write_bytes(out, pk.data(), pk.size(), error)) {
        message(error);
        return 1;
    }
    // The PK file is already in place here, so a dump that cannot be written returns 1 but leaves
    // the new font behind.
    if (single && !options.dump.empty()) {
        std::string dump = format_dump(request.name, font);
        if (!write_bytes(options.dump, dump.data(), dump.size(), error)) {
            message(error);
            return 1;
        }
    }
    if (!options.quiet)
        std::fprintf(stderr, "kolmo-mkpk: %s: %zu characters from %s\n", out.c_str(), font.glyphs.size(),
                     base.c_str());
    // A status of 2 still means that the font was written.
    return status;
}

// Takes the value from "--name=value" or from the next word, in which case i moves on so that the
// caller's loop does not read the value as an option. "--tfm=" gives an empty value, and "-o=x" is
// not split, since only long options may carry "=".
bool option_value(int argc, char** argv, int& i, std::string& value)
{
    const char* arg = argv[i];
    const char* eq = std::strchr(arg, '=');
    if (arg[1] == '-' && eq) {
        value = eq + 1;
        return true;
    }
    if (i + 1 >= argc) {
        message(std::string("option ") + arg + " needs a value");
        return false;
    }
    value = argv[++i];
    return true;
}

// The option's value as one of the names in `names`; false after a message.
template <typename T>
bool choose(const std::string& option, const std::string& value, const std::map<std::string, T>& names,
            T& into)
{
    // When the value is unknown, into keeps its old value and the message lists the names in the
    // map's sorted order, for example "auto, bitmap, runs".
    auto it = names.find(value);
    if (it != names.end()) {
        into = it->second;
        return true;
    }
    std::string list;
    for (const auto& [name, unused] : names)
        list += (list.empty() ? "" : ", ") + name;
    message(option + " takes " + list + ", not \"" + value + "\"");
    return false;
}

// Returns -1 to go on, else the exit code.
int parse_options(int argc, char** argv, Options& o)
{
    // The values point into o, so two spellings such as -o and --output fill the same field, and
    // the last one on the command line wins.
    const std::map<std::string, std::string*> text_options = {
        {"--tfm", &o.tfm},         {"--font", &o.font},         {"--enc", &o.enc},
        {"--layout", &o.layout},   {"-o", &o.output},           {"--output", &o.output},
        {"--output-dir", &o.output_dir}, {"--dump", &o.dump},   {"--missfont", &o.missfont},
        {"--job", &o.job}};
    const std::map<std::string, PacketForm> packet_forms = {{"auto", PacketForm::automatic},
                                                            {"short", PacketForm::short_form},
                                                            {"extended", PacketForm::extended_short},
                                                            {"long", PacketForm::long_form}};
    const std::map<std::string, RasterForm> raster_forms = {
        {"auto", RasterForm::automatic}, {"bitmap", RasterForm::bitmap}, {"runs", RasterForm::runs}};
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // "--name=value" or "--name value"; short options take the next word.
        std::string key = a.rfind("--", 0) == 0 ? a.substr(0, a.find('=')) : a;
        std::string v;
        // The value is fetched before the chain of tests, so each branch below finds it in v and i
        // already stands on the last word used.
        bool takes_value = text_options.count(key) || key == "-d" || key == "--dir" || key == "--map" ||
                           key == "--packet-form" || key == "--raster";
        if (takes_value && !option_value(argc, argv, i, v))
            return 1;
        // Options without a value are compared with the whole argument, not with key, so
        // "--quiet=1" falls through to the unknown-option message.
        if (a == "-h" || a == "--help") {
            // Help and version end the parsing at once; arguments after them are not checked.
            std::fputs(help_text, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("kolmo-mkpk %s\n", KOLMO_MKPK_VERSION);
            return 0;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "--hinting") {
            o.hinting = true;
        } else if (a == "--cache") {
            o.use_cache = true;
        } else if (a == "--check-advances") {
            o.check_advances = true;
        } else if (key == "-d" || key == "--dir") {
            o.dirs.push_back(v);
        } else if (key == "--map") {
            o.map_files.push_back(v);
        } else if (key == "--packet-form") {
            if (!choose(key, v, packet_forms, o.pack.form))
                return 1;
        } else if (key == "--raster") {
            if (!choose(key, v, raster_forms, o.pack.raster))
                return 1;
        } else if (text_options.count(key)) {
            *text_options.at(key) = v;
            // Needed because the default "." looks the same as an explicit "--output-dir .", and
            // only the explicit one may override the cache.
            o.output_dir_given |= key == "--output-dir";
        } else if (a.size() > 1 && a[0] == '-') {
            message("unknown option " + a);
            std::fputs(usage_text, stderr);
            return 1;
        } else {
            o.positional.push_back(a);
        }
    }
    // The layout is checked here but stays text in o.layout, since resolve_source needs the empty
    // string to mean that it must choose for itself.
    const std::map<std::string, Layout> layouts = {
        {"name", Layout::by_name}, {"bakoma", Layout::bakoma}, {"builtin", Layout::builtin}};
    Layout unused;
    if (!o.layout.empty() && !choose("--layout", o.layout, layouts, unused))
        return 1;
    return -1;
}

// The elements of a list separated by ";" or ":", as kolmo's paths are; "~"
// at the start of one is the home directory.
std::vector<std::string> list_elements(const char* list)
{
    // A null list, as getenv returns for an unset variable, gives no elements, and empty elements
    // are dropped: "a;;b:" gives "a" and "b".
    std::vector<std::string> out;
    if (!list)
        return out;
    std::string text = list;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(";:", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string e = text.substr(pos, end - pos);
        // "~/x" becomes HOME followed by "/x", or "./x" when HOME is unset. "~name/x" is left as
        // it stands.
        const char* home = std::getenv("HOME");
        if (!e.empty() && e[0] == '~' && (e.size() == 1 || e[1] == '/'))
            e = std::string(home ? home : ".") + e.substr(1);
        if (!e.empty())
            out.push_back(e);
        pos = end + 1;
    }
    return out;
}

// $XDG_CACHE_HOME/kolmo/pk, else ~/.cache/kolmo/pk; "" without a home.
std::string user_pk_cache()
{
    // A value that does not start with "/" is ignored, and the cache is then sought below HOME.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/kolmo/pk";
    const char* home = std::getenv("HOME");
    if (!home || !home[0])
        return {};
    return std::string(home) + "/.cache/kolmo/pk";
}

// What kolmo hands over when it runs us, and --cache.
void take_kolmo_environment(Options& o)
{
    // The TFM directories come before the font directories, so a file name present in both is
    // taken from the TFM path.
    for (const char* name : {"KOLMO_MKPK_TFM_PATH", "KOLMO_MKPK_FONT_PATH"})
        for (const std::string& d : list_elements(std::getenv(name)))
            o.search_dirs.push_back(d);
    o.kolmo_maps = list_elements(std::getenv("KOLMO_MKPK_MAPS"));
    if (const char* cache = std::getenv("KOLMO_MKPK_CACHE"); cache && cache[0])
        o.cache = cache;
    // The option --cache replaces the directory kolmo named, even with an empty string when no
    // home is known; main tests for that case before anything is made.
    if (o.use_cache)
        o.cache = user_pk_cache();
}

// Turns the one source of requests, whether positional words, a missfont file or a job file, into
// a list of fonts. It returns false after a message or the usage text.
bool collect_requests(const Options& o, std::vector<FontRequest>& requests)
{
    std::string error, text;
    int sources = (o.missfont.empty() ? 0 : 1) + (o.job.empty() ? 0 : 1) + (o.positional.empty() ? 0 : 1);
    // Exactly one source may be given, and the positional form needs two to five words: "cmr10
    // 600" passes and "cmr10" alone does not. Words three to five are accepted but never read.
    if (sources != 1 || (o.positional.size() == 1) || o.positional.size() > 5) {
        std::fputs(usage_text, stderr);
        return false;
    }
    if (!o.positional.empty()) {
        FontRequest r;
        r.name = o.positional[0];
        // The name becomes part of the file names searched for and written, such as NAME.tfm and
        // NAME.DPIpk, so it is checked before use.
        if (!valid_font_name(r.name)) {
            message("\"" + r.name + "\" is not a font name (letters, digits and ._+- only)");
            return false;
        }
        if (!parse_dpi(o.positional[1], r.dpi)) {
            message("the resolution must be a whole number from 1 to " + std::to_string(max_dpi) + ", not \"" +
                    o.positional[1] + "\"");
            return false;
        }
        requests.push_back(r);
        return true;
    }
    // Only one of the two names is set at this point, because the count of sources above was 1.
    const std::string& file = o.missfont.empty() ? o.job : o.missfont;
    if (!read_text(file, text, error)) {
        message(error);
        return false;
    }
    if (!o.job.empty()) {
        if (!parse_job_file(text, requests, error)) {
            message("bad job file " + file + ": " + error);
            return false;
        }
        return true;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // A line that parse_missfont_line turns down is passed over without a message; only a file
        // without a single usable line is an error.
        FontRequest r;
        // A font asked for again (another run, another page) is made once.
        if (parse_missfont_line(text.substr(pos, end - pos), r) &&
            std::none_of(requests.begin(), requests.end(),
                         [&](const FontRequest& q) { return q.name == r.name && q.dpi == r.dpi; }))
            requests.push_back(r);
        pos = end + 1;
    }
    if (requests.empty()) {
        message(file + " asks for no fonts");
        return false;
    }
    return true;
}

}  // namespace

// The order of the steps matters: the environment is read after the options because --cache
// overrides it, and the index is filled before the first font because make_one finds its files
// there. Exit codes from parse_options, including 0 for help, end the run at once.
int main(int argc, char** argv)
{
    Options options;
    int code = parse_options(argc, argv, options);
    if (code >= 0)
        return code;
    take_kolmo_environment(options);
    if (options.use_cache && options.cache.empty()) {
        message("--cache: no home directory (HOME) to hold the cache");
        return 1;
    }
    std::vector<FontRequest> requests;
    if (!collect_requests(options, requests))
        return 1;
    // Depends on how the font was asked for as well as on the count, so a job file with one font
    // does not accept --output or --dump.
    bool single = requests.size() == 1 && options.missfont.empty() && options.job.empty();
    if (!single && (!options.output.empty() || !options.dump.empty())) {
        message("--output and --dump name one font's files; use --output-dir with --missfont and --job");
        return 1;
    }
    FileIndex index;
    // The current directory is searched only when neither --dir nor kolmo's environment names a
    // place, and then without its subdirectories.
    if (options.dirs.empty() && options.search_dirs.empty())
        index_directory(".", false, index);
    // Indexed before kolmo's paths so that the user's directories win. A --dir that is not a
    // directory ends the run, whereas an element of kolmo's paths that does not exist is simply
    // skipped.
    for (const std::string& d : options.dirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec)) {
            message("cannot read the directory " + d);
            return 1;
        }
        index_directory(d, true, index);
    }
    // kolmo's own paths, directory by directory as kolmo searches them; an
    // element ending in "//" stands for the tree below it
    for (const std::string& d : options.search_dirs) {
        // "fonts//" becomes "fonts" with its subdirectories, and "fonts" is read without them. The
        // size test keeps "//" alone from turning into an empty name.
        bool tree = d.size() > 2 && d.compare(d.size() - 2, 2, "//") == 0;
        index_directory(tree ? d.substr(0, d.size() - 2) : d, tree, index);
    }
    bool failed = false, advances_off = false;
    // A font that fails does not stop the others. Their results are gathered, and a failure
    // outranks differing advances in the exit code: results 0, 2 and 1 give 1.
    for (const FontRequest& r : requests) {
        int result = make_one(options, index, r, single);
        failed |= result == 1;
        advances_off |= result == 2;
    }
    return failed ? 1 : advances_off ? 2 : 0;
}
