/*
 * Keeps the state of one glacier and its elevation bands, and changes the glacier fractions of the
 * cells in those bands. Cells are registered first, which gives the count, area and elevation
 * range; bands are then built from that range and cells sorted into them. CountChangeable marks
 * the cells that cannot move in the wanted direction, FractionPerIteration turns the open change
 * into a step per cell, and SpreadOverBands applies it through ApplyChange. What cannot be placed
 * comes back as a rest for the caller.
 */
#include "snow/glacier_class.h"

#include <algorithm>
#include <cmath>

namespace vandra {

void elevationband_class::ClearCells() {
    cells.clear();
    marks.clear();
}

void elevationband_class::AddBandCell(glacier_cell cell) {
    cells.push_back(cell);
    // marks runs parallel to cells; 0 means the cell may still change.
    marks.push_back(0);
}

std::int64_t elevationband_class::CountChangeable(double D, const glacier_grids& g) {
    std::int64_t n = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const double f = g.fraction[cells[k].row][cells[k].col];
        const bool can = (D > 0 && f < 1) || (D < 0 && f > 0);
        // Marks are set but never taken back here; only clearing or rebuilding the band removes
        // them.
        if (!can) marks[k] = 1;
        if (marks[k] == 0) ++n;
    }
    return n;
}

// Tries to place g times the number of unmarked cells, and hands what capped cells could not take
// to the others in further passes. With fractions 0.95 and 0.5 and g 0.1, X is 0.2; the first pass
// places 0.05 and 0.1, and the second gives the remaining 0.05 to the second cell, ending at 1 and
// 0.65.
elevationband_class::application elevationband_class::ApplyChange(double g, const glacier_grids& grids) {
    std::int64_t n = 0;
    for (int m : marks)
        if (m == 0) ++n;
    double X = g * static_cast<double>(n);
    application out;
    for (int pass = 1; pass <= band_application_passes; ++pass) {
        const double c = n > 0 ? X / static_cast<double>(n) : 0.0;
        double b = X;
        n = 0;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (marks[k] != 0) continue;
            const int i = cells[k].row, j = cells[k].col;
            // A cell whose code has turned negative takes nothing, though it is counted in the
            // first n; its part stays in b for the next pass.
            if (!(grids.codes[i][j] >= 0)) continue;
            double& f = grids.fraction[i][j];
            const double d = f + c;
            if (d < 0) {
                // c - d is the change really made, down to 0: from 0.03 with c = -0.1, d is -0.07
                // and only -0.03 leaves b.
                b -= c - d;
                f = 0;
                grids.codes[i][j] = left_glacier_code;
            } else if (d > 1) {
                // The cell could rise only to 1, so just that part is taken off b. A cell already
                // at 1 takes nothing in later passes.
                b -= c - (d - 1);
                f = 1;
            } else {
                f = d;
                b -= c;
                // Counts only cells that took the full step, since they alone can share the rest
                // in the next pass.
                ++n;
            }
        }
        // The second test ends the work when a pass placed practically nothing; this still counts
        // as converged, with the rest left for other bands or a change of cells.
        if (std::fabs(b) <= glacier_change_tolerance || std::fabs(X - b) <= glacier_change_tolerance) {
            out.rest = b;
            return out;
        }
        X = b;
        out.rest = b;
    }
    out.converged = false;
    return out;
}

glacier_class::glacier_class(int code, int bands, int band0_weight, int subbasin, double scaling, double exponent,
                             double volume, double area, double cellsize)
    : code(code), cellsize(cellsize), area(area), volume(volume), previous_area(area), previous_volume(volume),
      scaling(scaling), exponent(exponent), band_count(bands), band0_weight(band0_weight), subbasin(subbasin) {}

// Leaves lowest above highest, the mark of a range without cells. Bands, volume and the previous
// values are kept, but the area is lost unless the caller saved it.
void glacier_class::ResetCells() {
    cell_count = 0;
    area = 0;
    lowest = 10000;
    highest = -10000;
}

void glacier_class::AddGlacierCell(double f, double z, bool widen) {
    // The first cell sets both ends whatever widen says, so the placeholder limits never enter the
    // range.
    if (cell_count == 0) {
        lowest = z;
        highest = z;
    } else if (widen) {
        if (z > highest) highest = z;
        if (z < lowest) lowest = z;
    }
    ++cell_count;
    area += cellsize * cellsize * f / 1e6;
}

void glacier_class::BuildBands() {
    // The new bands are empty, so the cells have to be sorted in again afterwards.
    bands.clear();
    for (const elevation_band& b : elevation_bands(lowest, highest, band_count)) bands.emplace_back(b.lower, b.upper);
}

void glacier_class::ClearBandCells() {
    for (elevationband_class& b : bands) b.ClearCells();
    cells_in_bands = 0;
}

bool glacier_class::AddCellToBand(glacier_cell cell, double x) {
    std::vector<elevation_band> limits;
    limits.reserve(bands.size());
    for (const elevationband_class& b : bands) limits.push_back({b.lower, b.upper, b.width});
    const int i = band_of(limits, lowest, highest, x);
    // A cell that fits no band is not counted, so cells_in_bands is the number really sorted in.
    if (i < 0) return false;
    bands[static_cast<std::size_t>(i)].AddBandCell(cell);
    ++cells_in_bands;
    return true;
}

void glacier_class::ComputeCellsToAdd() {
    // km² to m² to cells: an area 0.05 km² larger with cells of 100 m gives 5; a smaller area
    // gives a negative number.
    cells_to_add = (area - previous_area) * 1e6 / (cellsize * cellsize);
    band_sum = 0;
}

std::int64_t glacier_class::CountChangeableCells(double D, const glacier_grids& g) {
    std::int64_t n = 0;
    for (elevationband_class& b : bands) n += b.CountChangeable(D, g);
    return n;
}

double glacier_class::FractionPerIteration(double D) const {
    const int N = static_cast<int>(bands.size());
    double weight = 0;
    for (int b = 0; b < N; ++b) {
        std::int64_t n = 0;
        for (int m : bands[static_cast<std::size_t>(b)].marks)
            if (m == 0) ++n;
        // Band b is reached by N - b of the calls to SpreadOverBands, and band 0 by band0_weight
        // further applications in each of the N calls. With 3 bands of 10 open cells and
        // band0_weight 1 the weight is 30 + 30 + 20 + 10 = 90, so D = 9 gives 0.1 per application.
        weight += static_cast<double>(n) * (N - b);
        if (b == 0) weight += static_cast<double>(n) * band0_weight * N;
    }
    // A weight of 0 means there is no open cell to divide the change among.
    return weight > 0 ? D / weight : 0.0;
}

double glacier_class::SpreadOverBands(int k, double g, const glacier_grids& grids, int& unconverged) {
    // The sum covers one call only; the caller adds up the calls.
    band_sum = 0;
    const int last = std::min<int>(k, static_cast<int>(bands.size()) - 1);
    for (int l = 0; l <= last; ++l) {
        const int times = l == 0 ? 1 + band0_weight : 1;
        for (int t = 0; t < times; ++t) {
            const elevationband_class::application a = bands[static_cast<std::size_t>(l)].ApplyChange(g, grids);
            band_sum += a.rest;
            if (!a.converged) ++unconverged;
        }
    }
    return band_sum;
}

void glacier_class::VolumeFromArea() {
    if (area <= smallest_glacier_area) area = smallest_glacier_area;
    volume = volume_from_area(area, scaling, exponent);
}

void glacier_class::AreaFromVolume() {
    // The floor is written back to the volume itself, so the stored volume and area remain a
    // matching pair.
    if (volume <= smallest_glacier_volume) volume = smallest_glacier_volume;
    area = area_from_volume(volume, scaling, exponent);
}

void glacier_class::PreviousAreaFromVolume() {
    if (previous_volume <= smallest_glacier_volume) previous_volume = smallest_glacier_volume;
    previous_area = area_from_volume(previous_volume, scaling, exponent);
}

}  // namespace vandra
