/*
 * Turns the per-subbasin glacier storages into section text and reads such text back. Both
 * directions rely on one layout: a count line, then three lines per subbasin in the order ice,
 * firn, snow, each starting with the subbasin number counted from 1. The reader checks count and
 * numbers against the run and hands over the storages only after the last line has passed.
 */
#include "snow/snow_storage_section.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "app/text_format.h"
#include "core/storage_section_reader.h"

namespace vandra {

namespace {

// Indexed by the same k as names, and as the values and targets arrays below; all four must keep
// the order ice, firn, snow.
constexpr const char* labels[] = {"(TG code and Qice_slr value)", "(TG code and Qfirn_slr value)",
                                  "(TG code and Qsnow_slr value)"};
constexpr const char* names[] = {"Qice", "Qfirn", "Qsnow"};

// The leading numbers of a line, at most count, each read as its longest
// valid prefix (the label follows the value without a blank); finite only.
std::vector<double> leading_values(const std::string& line, std::size_t count) {
    std::vector<double> out;
    const char* p = line.data();
    const char* end = p + line.size();
    while (out.size() < count) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        double v = 0;
        const std::from_chars_result r = std::from_chars(p, end, v);
        // from_chars accepts "inf" and "nan" as valid, hence the extra finiteness test.
        if (r.ec != std::errc() || !std::isfinite(v)) break;
        out.push_back(v);
        p = r.ptr;
    }
    return out;
}

}  // namespace

std::string snow_storage_section_text(const std::vector<glacier_storage>& storages) {
    // Element 0 is unused, so the count is size - 1; an empty vector must give 0, not -1.
    const int n = storages.empty() ? 0 : static_cast<int>(storages.size()) - 1;
    std::string t = std::string(snow_section_header) + "\n";
    t += std::to_string(n) + " (number of subasins)\n";
    for (int i = 1; i <= n; ++i) {
        const glacier_storage& g = storages[static_cast<std::size_t>(i)];
        const double values[] = {g.ice, g.firn, g.snow};
        for (int k = 0; k < 3; ++k) append_printed(t, "%d\t%.17g%s\n", i, values[k], labels[k]);
    }
    t += "\n";
    return t;
}

snow_storage_reading read_snow_storage_section(storage_section_reader& in, int subbasins) {
    snow_storage_reading r;
    std::string line;
    const auto damaged = [&](const std::string& what) {
        r.result = snow_storage_reading::damaged;
        r.what = what;
        r.line = in.line_number();
        r.storages.clear();
        return r;
    };
    if (!in.next_line(line)) return damaged("number of subbasins");
    std::vector<double> v = leading_values(line, 1);
    // A count of 3.5 is damage, while a whole 4 in a run of 3 subbasins is a mismatch.
    if (v.empty() || v[0] != std::floor(v[0])) return damaged("number of subbasins");
    if (v[0] != subbasins) {
        r.result = snow_storage_reading::mismatch;
        r.what = "number of subbasins";
        r.expected = subbasins;
        r.found = v[0];
        return r;
    }
    std::vector<glacier_storage> s(static_cast<std::size_t>(subbasins) + 1);
    for (int i = 1; i <= subbasins; ++i) {
        glacier_storage& g = s[static_cast<std::size_t>(i)];
        double* targets[] = {&g.ice, &g.firn, &g.snow};
        for (int k = 0; k < 3; ++k) {
            if (!in.next_line(line)) return damaged(names[k]);
            v = leading_values(line, 2);
            if (v.size() < 2) return damaged(names[k]);
            // Codes must run 1..n without gaps, each three times.
            if (v[0] != i) {
                r.result = snow_storage_reading::mismatch;
                r.what = "subbasin code";
                r.expected = i;
                r.found = v[0];
                return r;
            }
            *targets[k] = v[1];
        }
    }
    r.storages = std::move(s);
    return r;
}

}  // namespace vandra
