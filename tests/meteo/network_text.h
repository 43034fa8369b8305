#pragma once
// Station files of a network of any size for the tests of the bilinear,
// spline and point methods.

#include <cstdio>
#include <string>
#include <vector>

namespace vandra::test {

struct network {
    std::vector<double> altitude, x, y;
};

inline std::string number_text(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

inline std::string network_line(const std::vector<double>& v) {
    std::string t = "YY MM DD HH";
    for (double d : v) t += " " + number_text(d);
    return t + "\n";
}

// Lines 1 to 5 of a station file of the network.
inline std::string network_header(const network& n) {
    std::string t = "values\n" + network_line(n.altitude) + network_line(n.x) + network_line(n.y) + "YY MM DD HH";
    for (std::size_t k = 0; k < n.x.size(); ++k) t += " s" + std::to_string(k + 1);
    return t + "\n";
}

// One record of 2001-01-<day> 24 h.
inline std::string network_record(int day, const std::vector<double>& values) {
    std::string t = "2001 1 " + std::to_string(day) + " 24";
    for (double v : values) t += " " + number_text(v);
    return t + "\n";
}

}  // namespace vandra::test
