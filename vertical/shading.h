#pragma once
// Terrain shading: rays run over the elevation grid away from the sun, and a
// cell lies in shadow when the ray's height, lowered by the sun's slope from
// the last lit cell, is still above the cell.  Grids are 1-based, rows from
// the northern edge, columns from the western edge.

namespace vandra {

struct terrain {
    const double* const* elevation = nullptr;
    const double* const* reference = nullptr;  // cells holding nodata here are passed over
    double nodata = -9999;
    int nrows = 0, ncols = 0;
    double cellsize = 0;  // metres
};

// Sets shadow to 1 on shaded and 0 on lit cells for the sun at azimuth
// (radians, clockwise from north) and elevation (radians); nodata cells are
// not written.  The start cells on the sunlit edges are lit unless another
// ray crosses them.  The rays are taken in a fixed order, and where two rays
// meet a cell the later one decides; the rays run in parallel, each writing
// only the cells that no later ray reaches, so the result is that of tracing
// them one after the other whatever the number of threads.
void shadow_sweep(const terrain& t, double azimuth, double sun_elevation, double** shadow);

}  // namespace vandra
