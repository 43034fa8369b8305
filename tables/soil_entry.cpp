/*
 * Resets soil entries by assigning a default-built one; the code is saved or set around it.
 */
#include "tables/soil_entry.h"

namespace vandra {

void initSoilEntry(soil_entry& e) { e = soil_entry{}; }

void initSoilEntry(soil_entry& e, int code) {
    e = soil_entry{};
    e.code = code;
}

void releaseSoilEntry(soil_entry& e) {
    const int code = e.code;
    e = soil_entry{};
    e.code = code;
}

}  // namespace vandra
