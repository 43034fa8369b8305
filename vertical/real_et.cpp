/*
 * Lets each potential in turn draw on the snow, so earlier entries can empty it before later ones.
 */
#include "vertical/real_et.h"

#include <algorithm>

namespace vandra {

double evaporate_snow(double& storage, std::span<double> potentials) {
    double sum = 0;
    if (!(storage > 0)) return sum;
    for (double& p : potentials) {
        const double e = std::clamp(p, 0.0, storage);
        storage -= e;
        p -= e;
        sum += e;
    }
    return sum;
}

}  // namespace vandra
