/*
 * Turns a TFM file and an outline font into the glyphs of a PK font at one resolution. The TFM
 * supplies the character set, design size and escapements; the outline supplies only the shapes.
 * build_pk_font loads the inputs, sets the pixel size once, then takes each TFM character through
 * lookup, rendering and trimming. A missing glyph or a differing advance goes into the report and
 * the loop goes on, while a failed load or render stops the build with an error text.
 */
#include "make_font.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace mkpk {

namespace {

// TFM numbers are fixed point with 20 fraction bits, so a design size of 10 pt is stored as
// 10485760.
constexpr double fix_unit = 1048576.0;
constexpr size_t max_metric_file = 1 << 20;  // TFM files are at most 256 KiB
constexpr size_t max_encoding_file = 1 << 20;
// Far beyond any printer; keeps a bad design size from asking for rasters
// of gigabytes.
constexpr double max_pixels_per_em = 20000;

std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The width is a fraction of the design size, which is in points of 72.27 to the inch. A width of
// 0.5 at 10 pt and 600 dpi gives 0.5 * 10 * 600 / 72.27 = 41.51 pixels.
double tfm_pixels(int32_t tfm_width, int32_t design_size, int dpi)
{
    return tfm_width / fix_unit * (design_size / fix_unit) * dpi / 72.27;
}

bool load_inputs(const FontSource& source, TfmMetrics& metrics, EncodingVector& encoding,
                 std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!read_file(source.tfm_file, bytes, max_metric_file, error))
        return false;
    std::string why;
    if (!parse_tfm(bytes, metrics, why)) {
        error = "bad TFM file " + source.tfm_file + ": " + why;
        return false;
    }
    // Other layouts leave the encoding as constructed, and encoding_file is not opened.
    if (source.layout != Layout::by_name)
        return true;
    if (!read_file(source.encoding_file, bytes, max_encoding_file, error))
        return false;
    if (!parse_encoding(std::string(bytes.begin(), bytes.end()), encoding, why)) {
        error = "bad encoding file " + source.encoding_file + ": " + why;
        return false;
    }
    return true;
}

}  // namespace

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    bytes.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // Tested before the append, so bytes never grows past limit; a file of exactly limit bytes
        // is accepted.
        if (bytes.size() + n > limit) {
            error = path + " is too large";
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end of the file and on an error; without this test a partial
    // read would pass as a whole file.
    if (std::ferror(file.get())) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

int32_t escapement_pixels(int32_t tfm_width, int32_t design_size, int dpi)
{
    // Halves round upwards for either sign: 41.51 gives 42, and -2.5 gives -2.
    return int32_t(std::floor(tfm_pixels(tfm_width, design_size, dpi) + 0.5));
}

bool build_pk_font(const FontSource& source, int dpi, PkFont& font, BuildReport& report,
                   std::string& error, bool render)
{
    TfmMetrics metrics;
    EncodingVector encoding;
    if (!load_inputs(source, metrics, encoding, error))
        return false;
    OutlineFont outline;
    if (!open_outline(source.outline_file, outline, error))
        return false;
    outline.hinting = source.hinting;
    // 10 pt at 600 dpi is 83.02 pixels to the em; the fraction is kept for set_pixel_size.
    double ppem = metrics.design_size / fix_unit * dpi / 72.27;
    if (ppem > max_pixels_per_em) {
        error = "the design size at " + std::to_string(dpi) + " dpi gives " + std::to_string(long(ppem)) +
                " pixels to the em, more than " + std::to_string(long(max_pixels_per_em));
        return false;
    }
    if (!set_pixel_size(outline, ppem, error))
        return false;
    // The caller's font is untouched if an earlier step fails; a failure in the loop leaves it
    // partly filled. The report is only appended to, never cleared here.
    font = PkFont{};
    font.design_size = metrics.design_size;
    font.checksum = metrics.checksum;
    font.dpi = dpi;
    font.comment = "kolmo-mkpk " + base_name(source.outline_file) + " " + std::to_string(dpi) + "dpi";
    for (int code = 0; code < 256; code++) {
        if (!metrics.exists[size_t(code)])
            continue;
        CharIssue issue;
        issue.code = code;
        issue.tfm = tfm_pixels(metrics.width[size_t(code)], metrics.design_size, dpi);
        unsigned index = find_glyph(outline, source.layout, &encoding, code, issue.label);
        // Index 0 is FreeType's missing glyph, so the character is reported and left out of the
        // font.
        if (index == 0) {
            report.missing.push_back(issue);
            continue;
        }
        Glyph glyph;
        glyph.code = code;
        glyph.tfm_width = metrics.width[size_t(code)];
        glyph.dx = escapement_pixels(glyph.tfm_width, metrics.design_size, dpi);
        if (glyph.dx < -32767 || glyph.dx > 32767) {
            error = "the escapement of character " + std::to_string(code) + " is too large";
            return false;
        }
        std::string why;
        if (!render_glyph(outline, index, render, glyph, issue.advance, why)) {
            error = "cannot render character " + std::to_string(code) + " (" + issue.label + "): " + why;
            return false;
        }
        // Compares unrounded values, so rounding of dx cannot trigger it. The glyph is still
        // added, with the TFM escapement.
        if (std::fabs(issue.advance - issue.tfm) > 1.0) {
            issue.glyph = glyph_name(outline, index);
            report.advance_off.push_back(issue);
        }
        trim_glyph(glyph);
        font.glyphs.push_back(std::move(glyph));
    }
    return true;
}

}  // namespace mkpk
