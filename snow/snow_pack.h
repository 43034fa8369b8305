#pragma once
// The two stores of a snow cover, mm of water.

namespace vandra {

struct snow_pack {
    double solid = 0;   // S
    double liquid = 0;  // L
};

}  // namespace vandra
