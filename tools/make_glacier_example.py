#!/usr/bin/env python3
"""Makes the glacier example in examples/glacier/.

A small alpine valley of 30 x 20 cells of 100 m rising from 1800 m at its
outlet in the west to 3300 m at its head: three subbasins, of which the
upper one holds a glacier (fully glacierized cells inside, partly
glacierized ones at its rim), two soil types, and daily station data of
precipitation, temperature and global radiation at two stations for the
year 2001.  The snow model melts the snow, the glacier model the ice and
firn of the glacier (a dynamic glacier whose year ends on 30 September);
the melt passes the glacier storages of the upper subbasin into the soil
model's runoff and is routed to the outlet.

Everything follows from the formulas below and a fixed random seed, so the
files are the same on every run.  Only the Python standard library is used.

    python3 tools/make_glacier_example.py [output folder]
"""

import datetime
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_example as catchment  # noqa: E402

NCOLS, NROWS = 30, 20
CELLSIZE = 100.0
XLL, YLL = 2600000.0, 1150000.0
NODATA = -9999
YEAR = 2001


def valley():
    """(row, col) -> (subbasin, elevation); rows count from the top (row 1 is north)."""
    cells = {}
    for r in range(1, NROWS + 1):
        for c in range(1, NCOLS + 1):
            t = (c - 1) / (NCOLS - 1)
            axis = NROWS / 2 + 2 * math.sin(t * math.pi)
            half_width = 5 + 4 * t
            d = abs(r - axis)
            if d > half_width:
                continue
            zone = 1 if t < 0.3 else (2 if t < 0.6 else 3)
            elevation = 1800 + 1200 * t ** 1.2 + 500 * (d / half_width) ** 1.5 + 10 * math.sin(r * 0.9 + c * 0.4)
            cells[(r, c)] = (zone, round(elevation, 1))
    return cells


def glacier_share(cells, r, c):
    """The glacier of the upper valley: cells above 3050 m, the rim above 2950 m half glacierized."""
    if (r, c) not in cells or cells[(r, c)][0] != 3:
        return None
    z = cells[(r, c)][1]
    if z > 3050:
        return 1.0
    if z > 2950:
        return 0.5
    return 0.0


# Stations: name, row, col (inside the valley).
STATIONS = [("village", 10, 3), ("hut", 12, 24)]


# The grid and station-file writers of the example catchment, on this
# valley's grid and stations.
catchment.NCOLS, catchment.NROWS, catchment.CELLSIZE = NCOLS, NROWS, CELLSIZE
catchment.XLL, catchment.YLL, catchment.NODATA = XLL, YLL, NODATA
catchment.STATIONS = STATIONS
write_grid = catchment.write_grid
station_coordinates = catchment.station_coordinates
station_header = catchment.station_header


def write_station_files(folder, cells, rng):
    names = ("precipitation", "temperature", "global_radiation")
    titles = ("daily precipitation [mm], %d" % YEAR, "daily mean air temperature [deg C], %d" % YEAR,
              "daily global radiation [Wh/m2], %d" % YEAR)
    files = [open(os.path.join(folder, n + ".dat"), "w", newline="\n") for n in names]
    try:
        for f, title in zip(files, titles):
            alts = station_header(f, title, cells)
        day = datetime.date(YEAR, 1, 1)
        wet = False
        while day.year == YEAR:
            n = day.timetuple().tm_yday
            season = math.sin((n - 110) / 365.0 * 2 * math.pi)
            wet = rng.random() < (0.6 if wet else 0.3)
            base = rng.expovariate(1 / 9.0) if wet else 0.0
            # A warm summer: the glacier loses its snow in July and melts into September.
            warm = 0.5 + 10.0 * season + rng.gauss(0, 2.0) - (3.0 if wet else 0.0)
            clear = 0.2 + 0.6 * rng.random() if not wet else 0.15
            date = "%d %d %d 24 " % (day.year, day.month, day.day)
            rain = [0.0 if base == 0.0 else base * (1 + (a - 1800) / 2000) * rng.uniform(0.85, 1.15) for a in alts]
            temp = [warm - 0.0065 * (a - 1800) for a in alts]
            radiation = [(3500 + 3000 * season) * (0.3 + clear) * (1 + (a - 1800) / 8000) for a in alts]
            for f, values, fmt in zip(files, (rain, temp, radiation), ("%.1f", "%.1f", "%.0f")):
                f.write(date + " ".join(fmt % v for v in values) + "\n")
            day += datetime.timedelta(days=1)
    finally:
        for f in files:
            f.close()


def interpolator_section(name, low, high):
    # Inverse distance weighting with an elevation regression would suit the
    # mountains better; the plain weighting keeps the example small.
    return """[%s]
1                        method: inverse distance weighting
%s.dat
none                     regression file (not used by inverse distance weighting)
%s.asc
0                        write code: no grid output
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
""" % (name, name, name, name, low, low, high, high)


CONTROL_FILE = """\
# Glacier example: an alpine valley of three subbasins with a glacier in the
# upper one, the year 2001 in daily steps.  Made by
# tools/make_glacier_example.py; run it with tools/run_example.sh, or here in
# its folder with "vandravcz64 glacier.cntrl": the results go to output/.
# Every section and line of this file is explained in docs/control_file.md.

[model_time]
24    starting hour
1     starting day
1     starting month
2001  starting year
24    end hour
31    end day
12    end month
2001  end year

[output_interval]
1     output control: progress line of every step
1     warning for cells without a station in range
0     unit of the routed discharge: mm (1: m3/s)
0     min_to_int_end: the hour of the data marks the end of the step
DefaultOutputDirectory = output/
InitialStateDirectory = ./

[output_list]
3     subbasins in the statistics
1
2
3

[coordinates]
46.5   geographic latitude
8.0    geographic longitude
15.0   reference meridian
0      time shift of data time to lokal time

[meteo_data_count]
3

[meteo_names]
precipitation
temperature
global_radiation

@INTERPOLATORS@
[zone_grid]
zones.asc

[elevation_model]
dem.asc

# The glacier: its share of each cell and the code of the glacier a cell
# belongs to (1; nodata outside the glacier).
[standard_grids]
8
landuse.asc       landuse       fillcode = 1 readcode = 1 writecode = 0
soil.asc          soil_types    fillcode = 1 readcode = 1 writecode = 0
albedo.asc        albedo        fillcode = 0 readcode = 0 writecode = 0 defaultValue = 0.2
soil_storage.asc  soil_storage  fillcode = 0 readcode = 0 defaultValue = 0.6
zones.asc         zonegrid_soilmodel  fillcode = 0 readcode = 1 writecode = 0
topo_index.asc    topographic_faktor  fillcode = 0 readcode = 1 writecode = 0
glacier.asc       GlacierizedCells    fillcode = 0 readcode = 1 writecode = 0
glacier_codes.asc GlacierCodes        fillcode = 0 readcode = 1 writecode = 0

[variable_grids]
0

[region_transition_distance]
1000

# The radiation correction gives the night temperature of the daily steps;
# the snow model melts snow by the temperature index and hands the glacier
# cells to the glacier model of "[ice_firn]".
[radiation_correction]
1     flow control parameter
1440  time interval
1     method: shading, no corrected temperature
tcorr.asc   corrected temperature grid
0           write code: no grid output
1.0         scaling of the temperature correction
exkorr.asc  correction grid
0           write code
shadow.asc  shadow grid
0           write code
1     recompute in every step
2     splittings: sub-intervals of twelve hours

[precipitation_correction]
0     flow control parameter

[RegionalSuperposition]
0     flow control parameter
1440  time interval

[evapotranspiration]
0     flow control parameter
1440  time interval

[snow_model]
1     flow control parameter
1440  time interval
1     method: temperature index
1.0   transzone: half width of the band of mixed rain and snow, deg C
1.0   T0R: rain/snow threshold, deg C
0.0   T0: melt threshold, deg C
0.1   CWH: liquid water the cover holds, share of its solid part
0.5   CRFR: refreezing coefficient
3.0   C0: degree-day factor, mm per deg C and day
1.5   C1
0.3   C2
0.01  z0
1.0   RMFMIN
3.0   RMFMAX
0.45  ALBsnow_min
0.85  ALBsnow_max
rain.asc     rain grid
0
snow_rain.sta 2001
snow.asc     snow grid
0
snow_snow.sta 2001
snowdays.asc  days with snow grid
0
snow_days.sta 0
snowage.asc  snow age grid
0
snow_age.sta 0
snow_albedo.sta 0
snowout.asc  snow cover outflow grid
0
snow_out.sta 2001
snowmelt.asc  melt-only outflow grid
0
snow_melt.sta 2001
ssto.asc     solid snow storage, written at the end of the run
3
ssto_liq.asc  liquid snow storage, written at the end of the run
3
snow_storage.sta 2001
ssto_tot.asc  total snow storage
0
0     the storage grids are not read: the cover starts empty

# The glacier: ice, firn and the snow on it melt by the temperature index
# once the snow of the glacier part is gone; the melt of the subbasin passes
# three linear storages (recession constants in days) into its runoff.
@GLACIER@
[interception_model]
0     flow control parameter
1440  time interval

[soil_model]
1     flow control parameter
1440  time interval
1     method: without the second baseflow
sd.asc     saturation deficit grid
0
suz.asc    drainage zone grid
0
sif.asc    interflow storage grid
0
sbia.asc   inactive soil moisture grid
0
nfkia.asc  inactive field capacity grid
0
ssp.asc    saturated soil partition grid
0
qd.asc     direct runoff grid
0
qi.asc     interflow grid
0
peakflow.asc  peak flow grid, written at the end of the run
soil_qd.sta   0
soil_qi.sta   0
soil_qb.sta   0
soil_qbb.sta  0
soil_qg.sta   2001  total runoff, the glacier runoff included
soil_sb.sta   0
soil_suz.sta  0
soil_sif.sta  0
soil_sd.sta   0
1      3      subbasin codes
0.02   0.02   m: recession, m
2e-7   2e-7   Tkorr
0.05   0.05   Kkorr
24     24     k_ELS_QD, h
20     20     SHmax, mm
48     48     k_ELS_QI, h
500    500    k_ELS_QBB, h
0.001  0.001  alpha
0      0      QBBini
2      2      SUZini, mm
0.3    0.3    SDini
5      5      Pgrenz, mm per hour
0.5    0.5    Rrueck
0.3    0.3    QDsnow
0      read control parameter for storage grids: none read
glacier_state.ftz  name of the storage content file

[infiltration_model]
0     flow control parameter
1440  time interval

# The routing: the upper part (3) flows through a channel into the middle
# part (2), and with it through a second channel to the outlet (1).
[routing_model]
1     flow control parameter
1440  time interval
1 3000 20 24   min. and max. specific discharge (l/s/km2), table intervals, time sub-intervals
routed_discharge.sta 2001
none  no observed discharge
0     column descriptors
0     time offset of the goodness of fit
TG 2 (AE=%(a2).2f, AErel=1.0)
OL 3 (kh=6, kv=24, Bm=3, Bf=30, Tm=0.8, Mm=30, Mf=10, I=0.05, L=900, AE=%(a3).2f)
TG 1 (AE=%(a1).2f, AErel=1.0)
OL 2 (kh=8, kv=24, Bm=4, Bf=40, Tm=1.0, Mm=30, Mf=10, I=0.04, L=900, AE=%(a2).2f)
end of the routing descriptions

[special_output]
0     flow control parameter
1440  time interval

[landuse_table]
2
1 grass method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.20 0.20 0.20 0.20; rsc = 70 60 60 70; LAI = 1.0 3.0 3.0 1.5; Z0 = 0.02 0.05 0.05 0.02;
  VCF = 0.8 0.95 0.95 0.8; RootDepth = 0.3 0.4 0.4 0.3; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
}
2 rock method = VariableDayCount {
  RootDist = 1.0; TReduWet = 1.0; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.25 0.25 0.25 0.25; rsc = 500 500 500 500; LAI = 0.1 0.1 0.1 0.1; Z0 = 0.01 0.01 0.01 0.01;
  VCF = 0.05 0.05 0.05 0.05; RootDepth = 0.05 0.05 0.05 0.05; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
}

[soil_table]
2
1 loam        25 38 5e-6 300
2 sandy_loam  18 40 2e-5 200
"""

GLACIER_SECTION = """\
[ice_firn]
11    Glacier-Method: dynamic glaciers, temperature index
7.0   DDFice, mm per deg C and day
5.0   DDFfirn
4.0   DDFsnow
1.0   MF (radiation methods only)
0.01  Aice_min
0.03  Aice_max
0.005 Asnow_min
0.015 Asnow_max
3     kice_els: recession constant of the ice storage, days
8     kfirn_els
2     ksnow_els
0     initial Qice_els
0     initial Qfirn_els
0     initial Qsnow_els
firn_melt.asc   firn melt grid
0
glacier_qfirn.sta 2001
ice_melt.asc    ice melt grid
0
glacier_qice.sta 2001
glacier_qglac.sta 2001
glacier_qsnow.sta 2001
0     read grid parameter for glacier model: cold start
3 2900 0.4     firn_levels, firn_base (m), deltafirnper100m
30 9           GMBEvalDay, GMBEvalMonth: the glacier year ends on 30 September
28.5 1.36 3 1  VAscaling, VAexponent, numElevBands, extraWeightFactorBand0
firn.stk      firn stack, written at the end of the run
3
glacier_firn.sta 2001
gmb.asc       glacier mass balance, written at the end of the run
3
gmb_old.asc
0
glacier_gmb.sta 2001
glacier_gmb_glacier.sta 2001
1.0   global debris scaling factor
glacier_snow_outside.sta 2001
ssto_glacier.asc
0
ssto_liq_glacier.asc
0
ssto_tot_glacier.asc
0
snowmelt_glacier.asc
0
surftemp_glacier.asc
0
snowtemp_glacier.asc
0
snowev_glacier.asc
0
1000 0.25   maxSnowPackToCreateGlacier, relSizeNewGlacier
"""


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "examples", "glacier")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20011001)
    cells = valley()

    def inside(value_of):
        return lambda r, c: value_of(r, c) if (r, c) in cells else None

    write_grid(os.path.join(folder, "zones.asc"), inside(lambda r, c: cells[(r, c)][0]), "%d")
    write_grid(os.path.join(folder, "dem.asc"), inside(lambda r, c: cells[(r, c)][1]), "%.1f")
    write_grid(os.path.join(folder, "landuse.asc"), inside(lambda r, c: 1 if cells[(r, c)][1] < 2300 else 2), "%d")
    write_grid(os.path.join(folder, "soil.asc"), inside(lambda r, c: 1 if cells[(r, c)][1] < 2200 else 2), "%d")
    write_grid(os.path.join(folder, "topo_index.asc"),
               inside(lambda r, c: 6.0 + 3.0 * math.cos((r - NROWS / 2) / NROWS * math.pi)), "%.3f")
    write_grid(os.path.join(folder, "glacier.asc"), lambda r, c: glacier_share(cells, r, c), "%.2f")
    write_grid(os.path.join(folder, "glacier_codes.asc"),
               lambda r, c: 1 if (glacier_share(cells, r, c) or 0) > 0 else None, "%d")
    write_station_files(folder, cells, rng)
    km2 = {k: sum(1 for z, _ in cells.values() if z == k) * CELLSIZE * CELLSIZE / 1e6 for k in (1, 2, 3)}
    areas = {"a3": km2[3], "a2": km2[3] + km2[2], "a1": km2[3] + km2[2] + km2[1]}
    interpolators = (interpolator_section("precipitation", 0, 500) + "\n" +
                     interpolator_section("temperature", -60, 50) + "\n" +
                     interpolator_section("global_radiation", 0, 10000))
    with open(os.path.join(folder, "glacier.cntrl"), "w", newline="\n") as f:
        f.write((CONTROL_FILE % areas).replace("@INTERPOLATORS@", interpolators).replace("@GLACIER@", GLACIER_SECTION))
    glacier = sum(1 for rc in cells if (glacier_share(cells, *rc) or 0) > 0)
    counts = [sum(1 for z, _ in cells.values() if z == k) for k in (1, 2, 3)]
    print("%s: %d cells, subbasins %s, %d glacier cells" % (folder, len(cells), counts, glacier))


if __name__ == "__main__":
    main()
