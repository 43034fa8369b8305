#pragma once
// Station files for the reader tests.

#include <string>

namespace vandra::test {

// Lines 1 to 5 of a file of three stations at 500, 700 and 900 m.
inline std::string station_header(const std::string& extra_words = "") {
    return "precipitation [mm]\n"
           "YY MM DD HH " + extra_words + "500 700 900\n"
           "YY MM DD HH " + extra_words + "10 20 30\n"
           "YY MM DD HH " + extra_words + "40 50 60\n"
           "YY MM DD HH a b c\n";
}

}  // namespace vandra::test
