#!/usr/bin/env python3
"""Makes the meteorological example in examples/meteo/.

The valley of the example catchment (its grids come from tools/make_example.py)
under a regular network of twelve stations, four columns of three, around it:
precipitation interpolated by cubic splines over the station mesh,
temperature bilinearly between the four stations around each cell and again
by inverse distance weighting, wind speed by inverse distance weighting.  A
region grid splits the valley into a western and an eastern region; the
regional superposition blends the two temperature grids with other weights
in each region, and the precipitation correction corrects the precipitation
grid for wind and phase after it.  No module of the water balance runs.

Everything follows from the formulas below and a fixed random seed, so the
files are the same on every run.  Only the Python standard library is used.

    python3 tools/make_meteo_example.py [output folder]
"""

import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_example as catchment  # noqa: E402

# The network: columns at x = XLL - 200 + 2800 c, rows at y = YLL - 200 + 3200 r,
# numbered row by row from the south-west.
COLUMNS, ROWS = 4, 3


def network():
    stations = []
    for r in range(ROWS):
        for c in range(COLUMNS):
            x = catchment.XLL - 200 + 2800 * c
            y = catchment.YLL - 200 + 3200 * r
            # Higher towards the head of the valley (east) and on the flanks (north and south).
            altitude = 450 + 330 * c + 280 * abs(r - 1)
            stations.append((x, y, altitude))
    return stations


def station_file(path, title, stations, rows):
    with open(path, "w", newline="\n") as f:
        f.write(title + "\n")
        f.write("YY MM DD HH " + " ".join("%.1f" % s[2] for s in stations) + "\n")
        f.write("YY MM DD HH " + " ".join("%.1f" % s[0] for s in stations) + "\n")
        f.write("YY MM DD HH " + " ".join("%.1f" % s[1] for s in stations) + "\n")
        f.write("YY MM DD HH " + " ".join("s%d" % (k + 1) for k in range(len(stations))) + "\n")
        for day, values in enumerate(rows, start=1):
            f.write("2001 1 %d 24 " % day + " ".join("%.1f" % v for v in values) + "\n")


def write_station_files(folder, rng):
    stations = network()
    precipitation, temperature, wind = [], [], []
    wet = False
    for day in range(1, 32):
        # The last day rains, so that the grid written at the end shows the correction.
        wet = day == 31 or rng.random() < (0.6 if wet else 0.3)
        base = rng.expovariate(1 / 6.0) if wet else 0.0
        cold = -1.5 + 4.0 * math.sin(day / 31 * math.pi * 2) + rng.gauss(0, 1.5)
        windy = rng.uniform(0.5, 4.0)
        precipitation.append([0.0 if base == 0.0 else base * (1 + (a - 400) / 1200) * rng.uniform(0.8, 1.2)
                              for _, _, a in stations])
        temperature.append([cold - 0.006 * (a - 400) + 0.4 * (x - catchment.XLL) / 8000 for x, _, a in stations])
        wind.append([max(0.2, windy * (1 + (a - 400) / 1500) * rng.uniform(0.8, 1.2)) for _, _, a in stations])
    station_file(os.path.join(folder, "precipitation.dat"), "daily precipitation [mm], January 2001", stations,
                 precipitation)
    station_file(os.path.join(folder, "temperature.dat"), "daily mean air temperature [deg C], January 2001", stations,
                 temperature)
    station_file(os.path.join(folder, "wind_speed.dat"), "daily mean wind speed [m/s], January 2001", stations, wind)


def interpolator(name, method, station, low, high, write_code):
    return """[%s]
%-24d method
%-24s station file
none                     regression file
%-24s result grid
%-24d write code
1.0                      scaling factor
%s.sta 1001
9999                     nodata bound: station values beyond +-9999 are missing
2.0                      inverse distance weight
0.5                      fraction of inverse distance (combined methods only)
20000                    maximum distance, m
0                        slope of the anisotropy main axis, degrees
1                        anisotropy b/a: none
%-24s results below this ...
%-24s ... become this
%-24s results above this ...
%-24s ... become this
0                        no scenarios

""" % (name, method, station, name + ".asc", write_code, name, low, low, high, high)


METEO = """\
# Precipitation by cubic splines over the station mesh (method 7),
# temperature bilinearly between four stations (method 5) and by inverse
# distance (method 1), wind speed by inverse distance.
[meteo_data_count]
4

[meteo_names]
precipitation
temperature
temperature_idw
wind_speed

"""

MODULES = """\
# No module of the water balance runs; the configuration reads the switch
# of the radiation correction.
[radiation_correction]
0     flow control parameter
1440  time interval

# Catch correction of precipitation: rain above 0.5 degrees, factor
# 1.05 + 0.03 per m/s of wind for rain, 1.15 + 0.12 per m/s for snow.  With the
# superposition on, it corrects the precipitation grid after it.
[precipitation_correction]
1     do_it
0.5   Grenztemperatur
1.05  Konstante Regen
0.03  Anstieg Regen
1.15  Konstante Schnee
0.12  Anstieg Schnee

# The two temperature grids blended: mostly the bilinear one in the west
# (region 1), mostly inverse distance in the east (region 2); near the
# border the cells take both regions by their transition weights.
[RegionalSuperposition]
1     flow control parameter
1440  time interval
NumberOfEntities = 1;
temperature_mix {
  entityinputgrid = temperature; regions = 1 2; weights = 0.7 0.3;
  entityinputgrid = temperature_idw; regions = 1 2; weights = 0.3 0.7;
  outputgrid = temperature_mix.asc; writecode = 1; outputtable = temperature_mix.sta; statcode = 2001;
}

[infiltration_model]
0     flow control parameter
1440  time interval

"""


def control_file():
    text = catchment.CONTROL_FILE
    head = text[:text.index("# The station files")]
    head = head.replace("# Example catchment: a valley of three subbasins, January 2001 in daily steps.\n"
                        "# Made by tools/make_example.py; run it with tools/run_example.sh, or here in\n"
                        "# its folder with \"vandravcz64 catchment.cntrl\": the results go to output/.\n",
                        "# The meteorological example: the valley of the example catchment, January 2001.\n"
                        "# Made by tools/make_meteo_example.py; run it with tools/run_example.sh, or here\n"
                        "# in its folder with \"vandravcz64 meteo.cntrl\": the results go to output/.\n")
    head = head.replace("DefaultOutputDirectory = output/", "WriteAsciiGrids = 1\nDefaultOutputDirectory = output/")
    grids = text[text.index("[zone_grid]"):text.index("# The modules:")]
    # The example's wind deposition index is a grid of the snow model, which this example has not.
    deposition = "deposition_index.asc  deposition_index  fillcode = 0 readcode = 1 writecode = 0\n"
    assert deposition in grids and "[standard_grids]\n8\n" in grids
    grids = grids.replace(deposition, "")
    grids = grids.replace("  The snow model\n# adds the share of the deposition index to the snowfall of a cell: the\n"
                          "# south wind blows snow over the ridge onto the upper north flank and off\n"
                          "# the upper south flank.\n", "\n")
    grids = grids.replace("[standard_grids]\n8\n", "[standard_grids]\n8\n"
                          "regions.asc       regression_regions  fillcode = 0 readcode = 1 writecode = 0\n")
    grids = grids.replace("writecode = 2 defaultValue = 0.2", "writecode = 0 defaultValue = 0.2")
    grids = grids.replace("# under their own name (1) and the albedo at every step under a dated name (2).\n",
                          "# under their own name (1); the albedo is not written.  The region of every\n"
                          "# cell (1 in the west, 2 in the east) is the region grid of the superposition.\n")
    tables = text[text.index("[landuse_table]"):]
    meteo = (METEO + interpolator("precipitation", 7, "precipitation.dat", 0, 500, 1) +
             interpolator("temperature", 5, "temperature.dat", -60, 50, 1) +
             interpolator("temperature_idw", 1, "temperature.dat", -60, 50, 1) +
             interpolator("wind_speed", 1, "wind_speed.dat", 0.1, 50, 1))
    return head + meteo + grids + MODULES + tables


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "examples", "meteo")
    os.makedirs(folder, exist_ok=True)
    # The catchment's grids, made as its own script makes them (same seed, same order).
    rng = random.Random(20010101)
    cells = catchment.catchment_cells()
    landuse = {rc: catchment.landuse_of(z, rc[0], rc[1], rng) for rc, (_, z) in sorted(cells.items())}

    def inside(f):
        return lambda r, c: f(r, c) if (r, c) in cells else None

    write = catchment.write_grid
    write(os.path.join(folder, "zones.asc"), inside(lambda r, c: cells[(r, c)][0]), "%d")
    write(os.path.join(folder, "dem.asc"), inside(lambda r, c: cells[(r, c)][1]), "%.1f")
    write(os.path.join(folder, "landuse.asc"), lambda r, c: landuse.get((r, c)), "%d")
    write(os.path.join(folder, "soil.asc"),
          inside(lambda r, c: catchment.LOAM if cells[(r, c)][1] < 900 else catchment.SANDY_LOAM), "%d")
    write(os.path.join(folder, "topo_index.asc"), inside(catchment.topographic_factor), "%.3f")
    write(os.path.join(folder, "flow_times.asc"), inside(catchment.flow_time), "%.0f")
    # Region 1 the western half of the valley, region 2 the eastern.
    write(os.path.join(folder, "regions.asc"), inside(lambda r, c: 1 if c <= catchment.NCOLS // 2 else 2), "%d")
    write_station_files(folder, random.Random(20010103))
    with open(os.path.join(folder, "meteo.cntrl"), "w", newline="\n") as f:
        f.write(control_file())
    print("%s: %d cells, %d stations" % (folder, len(cells), COLUMNS * ROWS))


if __name__ == "__main__":
    main()
