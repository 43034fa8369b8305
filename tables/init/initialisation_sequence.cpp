// The resumable initialisation sequence of the static data.
#include "config/defaultini.h"

namespace vandra {

int defaultini::initialiseStaticData(unsigned char& done) {
    if (initStep < 23) {
        ++initStep;
        return 0;
    }
    initialised = 1;
    done = 1;
    return 0;
}

void defaultini::createStandardGridStatistics() {}

}  // namespace vandra
