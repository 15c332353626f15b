// Fuzz target for kolmo-mkpk's readers of outside data. The first byte
// picks the reader: TFM metrics, encoding vector, font map, missfont.log
// line or job file; the rest is its input.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "encoding.h"
#include "font_map.h"
#include "requests.h"
#include "tfm_metrics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    switch (data[0] % 5) {
    case 0: {
        mkpk::TfmMetrics metrics;
        mkpk::parse_tfm(std::vector<uint8_t>(data + 1, data + size), metrics, error);
        break;
    }
    case 1: {
        mkpk::EncodingVector encoding;
        mkpk::parse_encoding(text, encoding, error);
        break;
    }
    case 2: {
        std::map<std::string, mkpk::MapEntry> entries;
        mkpk::parse_font_map(text, entries);
        break;
    }
    case 3: {
        mkpk::FontRequest request;
        if (mkpk::parse_missfont_line(text, request) && !mkpk::valid_font_name(request.name))
            __builtin_trap();
        break;
    }
    default: {
        std::vector<mkpk::FontRequest> requests;
        if (mkpk::parse_job_file(text, requests, error))
            for (const mkpk::FontRequest& r : requests)
                if (!mkpk::valid_font_name(r.name) || r.dpi < 1 || r.dpi > mkpk::max_dpi)
                    __builtin_trap();
        break;
    }
    }
    return 0;
}
