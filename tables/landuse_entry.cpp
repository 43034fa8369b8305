/*
 * Picks a parameter series of a land-use entry by its enumeration value, resets an entry to the
 * defaults declared in the struct, and gives its memory back. Resetting assigns a whole fresh
 * entry, so no earlier value survives; releasing goes field by field and leaves the scalars it
 * does not name as they were.
 */
#include "tables/landuse_entry.h"

#include <initializer_list>
#include <stdexcept>

namespace vandra {

const parameter_series& landuse_entry::series(landuse_parameter p) const {
    switch (p) {
        case landuse_parameter::rsc: return rsc;
        case landuse_parameter::rs_interception: return rs_interception;
        case landuse_parameter::rs_evaporation: return rs_evaporation;
        case landuse_parameter::Albedo: return Albedo;
        case landuse_parameter::LAI: return LAI;
        case landuse_parameter::Z0: return Z0;
        case landuse_parameter::VCF: return VCF;
        case landuse_parameter::RootDepth: return RootDepth;
        case landuse_parameter::SR_StemDiameter: return SR_StemDiameter;
        case landuse_parameter::SR_ResidCovrg: return SR_ResidCovrg;
        case landuse_parameter::nFactor: return nFactor;
        case landuse_parameter::ForcingThreshold: return ForcingThreshold;
    }
    // Reached when the value matches no case, such as an integer cast to the enumeration.
    throw std::invalid_argument("unknown land-use parameter");
}

void initLanduseEntry(landuse_entry& e) { e = landuse_entry{}; }

void initLanduseEntry(landuse_entry& e, int code) {
    e = landuse_entry{};
    e.code = code;
}

void releaseLanduseEntry(landuse_entry& e) {
    // Swapping with an empty temporary frees the storage, whereas clear() would keep the capacity.
    for (std::vector<int>* v : {&e.julDays, &e.julDaysWork, &e.tillageDays}) std::vector<int>().swap(*v);
    for (parameter_series* s : {&e.rsc, &e.rs_interception, &e.rs_evaporation, &e.Albedo, &e.LAI, &e.Z0, &e.VCF,
                                &e.RootDepth, &e.ForcingThreshold, &e.SR_StemDiameter, &e.SR_ResidCovrg, &e.nFactor})
        *s = parameter_series{};
    for (std::vector<double>* v : {&e.AltDep, &e.SR_rough_coeff1, &e.SR_rough_coeff2}) std::vector<double>().swap(*v);
    e.phenology = phenology_references{};
    // Both counts drop to 0 with their arrays, so a loop over 1..count does not index an empty
    // vector.
    e.fixPointCount = 0;
    e.tillageCount = 0;
    std::string().swap(e.useInternalParameters);
    std::string().swap(e.name);
}

}  // namespace vandra
