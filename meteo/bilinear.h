#pragma once
// Bilinear interpolation between four stations that surround a point, one in
// each quarter, and the search boxes that find a station's neighbours in a
// roughly regular network.  Coordinates are in the anisotropy frame; stations
// are numbered 1..n (element k - 1 of the spans), 0 meaning "none".

#include <span>

#include "meteo/idw.h"

namespace vandra {

// Average spacing of the network and the tolerance of the boxes.
struct box_spacing {
    double dx = 0;  // to the next station east
    double dy = 0;  // to the next station north
    double tolerance = 0.25;
};

// First station (1..n) with x0 + dx1 < x < x0 + dx2 and y0 + dy1 < y < y0 + dy2; 0 when none.
int find_station_in_box(std::span<const double> xs, std::span<const double> ys, double x0, double y0, double dx1,
                        double dx2, double dy1, double dy2);

enum class box_direction { north, south, east, west };

// The station in the box next to `station` in that direction; 0 when none,
// and 0 for station 0 (there is no station to start from).
int neighbour_station(std::span<const double> xs, std::span<const double> ys, const box_spacing& s, int station,
                      box_direction d);

// The four corner stations of a point; 0 where none was found.
struct lookup_corners {
    int north_east = 0, north_west = 0, south_west = 0, south_east = 0;
};

// Nearest station to (x, y) (the earliest of equally near ones; 0 without
// stations), then the other corners from it through the boxes, by the quarter
// it lies in.
lookup_corners choose_corners(std::span<const double> xs, std::span<const double> ys, const box_spacing& s,
                              double x, double y);

// Everything the value of one point needs: the station values of one file
// (missing below -nodata), the stations' coordinates, and the inverse-distance
// fallback (anisotropic kernel with ratio b/a).
struct bilinear_inputs {
    std::span<const double> values;
    std::span<const double> xs, ys;
    double nodata = 0;
    double ratio = 1;
    idw_settings idw;
};

// The bilinear value at (x, y) between the corners; the inverse-distance value
// when a corner is missing (not found or without a value) or NE and NW share
// their x or NW and SW their y.  Four equal corners give that station's value.
double bilinear_value(const lookup_corners& c, const bilinear_inputs& in, double x, double y);

}  // namespace vandra
