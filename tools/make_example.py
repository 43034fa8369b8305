#!/usr/bin/env python3
"""Makes the example catchment in examples/catchment/.

A small valley of 80 x 60 cells of 100 m: three subbasins (an upper, a middle
and a lower part of the valley), an elevation model that rises from the
outlet towards the head of the valley and up both flanks, land use by
elevation (arable land on the valley floor, grass, forest on the flanks,
rock above the tree line), two soil types, the topographic factor and the
flow times of the soil model, and a month of daily station data (January
2001) of precipitation and temperature at three stations, with global
radiation, relative air humidity and wind speed for the evapotranspiration.

Everything follows from the formulas below and a fixed random seed, so the
files are the same on every run.  Only the Python standard library is used.

    python3 tools/make_example.py [output folder]
    python3 tools/make_example.py --large <folder>   (the benchmark's large catchment)
"""

import math
import os
import random
import re
import sys

NCOLS, NROWS = 80, 60
CELLSIZE = 100.0
XLL, YLL = 3500000.0, 5600000.0
NODATA = -9999

# Landuse codes of the table below.
ARABLE, GRASS, FOREST, ROCK = 1, 2, 3, 4
# Soil codes.
LOAM, SANDY_LOAM = 1, 2
# --- infiltration ---
# A clay of low conductivity on the valley floor by the outlet, where heavy
# rain saturates the soil surface and runs off as infiltration excess.
CLAY = 3
CLAY_BELOW = 480.0
# --- end infiltration ---


def catchment_cells():
    """(row, col) -> (zone, elevation); rows count from the top (row 1 is north)."""
    cells = {}
    for r in range(1, NROWS + 1):
        for c in range(1, NCOLS + 1):
            # Valley axis runs from the outlet in the west (col 1) to the head in the east.
            t = (c - 1) / (NCOLS - 1)
            axis = NROWS / 2 + 6 * math.sin(t * math.pi * 1.5)
            half_width = 12 + 14 * math.sin(t * math.pi) + 4 * t
            d = abs(r - axis)
            if d > half_width:
                continue
            zone = 1 if t < 0.35 else (2 if t < 0.7 else 3)
            elevation = 420 + 900 * t ** 1.3 + 1100 * (d / half_width) ** 1.6 + 15 * math.sin(r * 0.7 + c * 0.3)
            cells[(r, c)] = (zone, round(elevation, 1))
    return cells


def valley_position(r, c):
    """Share t of the way from the outlet to the head, distance d from the axis and the half width."""
    t = (c - 1) / (NCOLS - 1)
    axis = NROWS / 2 + 6 * math.sin(t * math.pi * 1.5)
    half_width = 12 + 14 * math.sin(t * math.pi) + 4 * t
    return t, abs(r - axis), half_width


def topographic_factor(r, c):
    """ln(a / tan(slope)): large on the valley floor, where water gathers, small on the ridges."""
    t, d, half_width = valley_position(r, c)
    return 5.5 + 4.5 * (1 - d / half_width) ** 2 + 1.5 * (1 - t)


# Overland flow to the outlet of the subbasin, m/s.
FLOW_SPEED = 0.025
# Western ends of the subbasins (their outlets), as shares of the valley.
SUBBASIN_START = {1: 0.0, 2: 0.35, 3: 0.7}


def flow_time(r, c):
    """Seconds from the cell down the flank and along the valley to the outlet of its subbasin."""
    t, d, _ = valley_position(r, c)
    zone = 1 if t < 0.35 else (2 if t < 0.7 else 3)
    along = (t - SUBBASIN_START[zone]) * (NCOLS - 1) * CELLSIZE
    return (along + d * CELLSIZE) / FLOW_SPEED


# --- wind deposition ---
def deposition_index(r, c):
    """Share of the snowfall the wind adds (above 0) or blows away (below 0): the upper flanks only."""
    t, d, half_width = valley_position(r, c)
    axis = NROWS / 2 + 6 * math.sin(t * math.pi * 1.5)
    high = max(0.0, d / half_width - 0.5) / 0.5
    return 0.3 * high ** 2 if r < axis else -0.15 * high ** 2
# --- end wind deposition ---


def landuse_of(elevation, r, c, rng):
    if elevation > 1900:
        return ROCK
    if elevation > 1050:
        return FOREST if rng.random() < 0.85 else GRASS
    if elevation < 650 and (r + c) % 7 != 0:
        return ARABLE
    return GRASS if rng.random() < 0.6 else FOREST


def write_grid(path, value_of, fmt):
    with open(path, "w", newline="\n") as f:
        f.write("ncols         %d\n" % NCOLS)
        f.write("nrows         %d\n" % NROWS)
        f.write("xllcorner     %.1f\n" % XLL)
        f.write("yllcorner     %.1f\n" % YLL)
        f.write("cellsize      %.1f\n" % CELLSIZE)
        f.write("nodata_value  %d\n" % NODATA)
        for r in range(1, NROWS + 1):
            row = []
            for c in range(1, NCOLS + 1):
                v = value_of(r, c)
                row.append(str(NODATA) if v is None else fmt % v)
            f.write(" ".join(row) + "\n")


# Stations: name, row, col (inside the valley), altitude from the elevation model.
STATIONS = [("outlet", 31, 6), ("village", 27, 40), ("alp", 25, 74)]


def station_coordinates():
    """x and y of the cell centres of the stations."""
    xs = [XLL + (c - 0.5) * CELLSIZE for _, r, c in STATIONS]
    ys = [YLL + (NROWS - r + 0.5) * CELLSIZE for _, r, c in STATIONS]
    return xs, ys


def station_header(f, title, cells):
    f.write(title + "\n")
    alts = [cells[(r, c)][1] for _, r, c in STATIONS]
    xs, ys = station_coordinates()
    f.write("YY MM DD HH " + " ".join("%.1f" % a for a in alts) + "\n")
    f.write("YY MM DD HH " + " ".join("%.1f" % x for x in xs) + "\n")
    f.write("YY MM DD HH " + " ".join("%.1f" % y for y in ys) + "\n")
    f.write("YY MM DD HH " + " ".join(n for n, _, _ in STATIONS) + "\n")
    return alts


def write_station_files(folder, cells, rng):
    days = 31
    with open(os.path.join(folder, "precipitation.dat"), "w", newline="\n") as p, \
            open(os.path.join(folder, "temperature.dat"), "w", newline="\n") as t:
        station_header(p, "daily precipitation [mm], January 2001", cells)
        alts = station_header(t, "daily mean air temperature [deg C], January 2001", cells)
        wet = False
        for day in range(1, days + 1):
            # Fronts come and go: a wet spell stays wet with 0.6, a dry one dries on with 0.7.
            wet = rng.random() < (0.6 if wet else 0.3)
            base = rng.expovariate(1 / 7.0) if wet else 0.0
            cold = -2.0 + 4.0 * math.sin(day / days * math.pi * 2) + rng.gauss(0, 1.5)
            # --- snow: a winter ---
            # A cold spell in the first week lays a snow cover, a thaw in the middle
            # of the month melts it; neither draws a random number, so the
            # precipitation stays as it was.
            if 3 <= day <= 9:
                cold -= 6.0
            elif 12 <= day <= 16:
                cold += 5.0
            # --- end snow ---
            rain = []
            temp = []
            for a in alts:
                rain.append(0.0 if base == 0.0 else base * (1 + (a - 400) / 1500) * rng.uniform(0.8, 1.2))
                temp.append(cold - 0.0055 * (a - 400))
            p.write("2001 1 %d 24 " % day + " ".join("%.1f" % v for v in rain) + "\n")
            t.write("2001 1 %d 24 " % day + " ".join("%.1f" % v for v in temp) + "\n")


def write_energy_station_files(folder, cells, rng):
    """Global radiation, relative humidity and wind of January 2001, for the evapotranspiration.

    Their own random sequence, so that the precipitation and temperature files stay as they were.
    """
    days = 31
    names = ("global_radiation", "air_humidity", "wind_speed", "sunshine_duration")
    titles = ("daily global radiation [Wh/m2], January 2001", "daily mean relative air humidity [1/1], January 2001",
              "daily mean wind speed [m/s], January 2001", "daily relative sunshine duration [1/1], January 2001")
    files = [open(os.path.join(folder, n + ".dat"), "w", newline="\n") for n in names]
    try:
        for f, title in zip(files, titles):
            alts = station_header(f, title, cells)
        for day in range(1, days + 1):
            # Clear days are dry, windless and bright; overcast days the opposite.
            clear = rng.random()
            # The daylit part of the day lengthens through January.
            clear_sky = 1000 + 300 * day / days
            rg = [clear_sky * (0.25 + 0.7 * clear) * (1 + (a - 400) / 6000) for a in alts]
            rh = [min(0.98, 0.95 - 0.3 * clear + rng.uniform(-0.03, 0.03)) for a in alts]
            wind = [max(0.3, (4.0 - 2.5 * clear) * (1 + (a - 400) / 1500) * rng.uniform(0.8, 1.2)) for a in alts]
            # The sun shines on clear days, and longer above the valley fog; no random number is drawn.
            ssd = [min(1.0, max(0.0, 1.1 * clear - 0.15 + (a - 400) / 8000)) for a in alts]
            for f, values, fmt in zip(files, (rg, rh, wind, ssd), ("%.0f", "%.2f", "%.1f", "%.2f")):
                f.write("2001 1 %d 24 " % day + " ".join(fmt % v for v in values) + "\n")
    finally:
        for f in files:
            f.close()


def interpolator_section(name, station_file, low, high):
    """Values below low become low, above high become high."""
    # Inverse distance weighting of a station file, no grid output, its mean over the area every step.
    return """[%s]
1                        method: inverse distance weighting
%s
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
""" % (name, station_file, name, name, low, low, high, high)


CONTROL_FILE = """\
# Example catchment: a valley of three subbasins, January 2001 in daily steps.
# Made by tools/make_example.py; run it with tools/run_example.sh, or here in
# its folder with "vandravcz64 catchment.cntrl": the results go to output/.
# Every section and line of this file is explained in docs/control_file.md.

[model_time]
24    starting hour
1     starting day
1     starting month
2001  starting year
24    end hour
31    end day
1     end month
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
47.1   geographic latitude
10.3   geographic longitude
15.0   reference meridian
0      time shift of data time to lokal time

# The station files hold the data of January 2001 in daily steps (hour 24
# closes each day); the run steps through their period.  Each variable has
# its interpolator section below.
[meteo_data_count]
6

[meteo_names]
precipitation
temperature
global_radiation
air_humidity
wind_speed
sunshine_duration

[precipitation]
1                        method: inverse distance weighting
precipitation.dat        station file
none                     regression file (not used by inverse distance weighting)
precipitation.asc        result grid
0                        write code: no grid output
1.0                      scaling factor
precipitation.sta 1001   statistic file and code: mean over the area, every step
9999                     nodata bound: station values beyond +-9999 are missing
2.0                      inverse distance weight
0.5                      fraction of inverse distance (combined methods only)
20000                    maximum distance, m
0                        slope of the anisotropy main axis, degrees
1                        anisotropy b/a: none
0                        results below this ...
0                        ... become this
500                      results above this ...
500                      ... become this
0                        no scenarios

[temperature]
1                        method: inverse distance weighting
temperature.dat          station file
none                     regression file (not used by inverse distance weighting)
temperature.asc          result grid
0                        write code: no grid output
1.0                      scaling factor
temperature.sta 1001     statistic file and code: mean over the area, every step
9999                     nodata bound: station values beyond +-9999 are missing
2.0                      inverse distance weight
0.5                      fraction of inverse distance (combined methods only)
20000                    maximum distance, m
0                        slope of the anisotropy main axis, degrees
1                        anisotropy b/a: none
-60                      results below this ...
-60                      ... become this
50                       results above this ...
50                       ... become this
0                        no scenarios

@ENERGY@
[zone_grid]
zones.asc

[elevation_model]
dem.asc

# albedo and soil_storage are not read: they start with their default value
# in every cell of the catchment.  The grids go to output/: landuse as filled
# when read (write code 8, "landuse.asc.filled"), the soil types at every step
# under their own name (1) and the albedo at every step under a dated name (2).
# The soil model takes its subbasins from the zone grid again, the
# topographic factor ln(a / tan(slope)) of every cell and the flow time of
# its direct runoff to the outlet of its subbasin (seconds).  The snow model
# adds the share of the deposition index to the snowfall of a cell: the
# south wind blows snow over the ridge onto the upper north flank and off
# the upper south flank.
[standard_grids]
8
landuse.asc       landuse       fillcode = 1 readcode = 1 writecode = 8
soil.asc          soil_types    fillcode = 1 readcode = 1 writecode = 1
albedo.asc        albedo        fillcode = 0 readcode = 0 writecode = 2 defaultValue = 0.2
soil_storage.asc  soil_storage  fillcode = 0 readcode = 0 defaultValue = 0.6 statfile = soil_storage.sta statcode = 1001
zones.asc         zonegrid_soilmodel  fillcode = 0 readcode = 1 writecode = 0
topo_index.asc    topographic_faktor  fillcode = 0 readcode = 1 writecode = 0
flow_times.asc    flow_times    fillcode = 0 readcode = 1 writecode = 0
deposition_index.asc  deposition_index  fillcode = 0 readcode = 1 writecode = 0

[variable_grids]
0

[region_transition_distance]
1000

# The modules: the first value of a section switches the module on (above 0)
# or off (0), the second is its time step in minutes.  The radiation
# correction follows the sun through each day in four-hour sub-intervals with
# the shading of the valley flanks; the evapotranspiration computes the
# potential evapotranspiration by Penman-Monteith, and after the soil model
# the real evapotranspiration from the soil water.  The snow model splits
# precipitation into rain and snow and melts the cover by the energy balance
# of the snow surface; the interception storage of the vegetation takes the
# outflow of the snow cover and passes its throughfall to the infiltration
# and the soil model.
[radiation_correction]
1     flow control parameter
1440  time interval
2     method: shading and the exposure-corrected temperature
tcorr.asc   corrected temperature grid
0           write code: no grid output
1.0         scaling of the temperature correction
exkorr.asc  correction grid
0           write code
shadow.asc  shadow grid
0           write code
1     recompute in every step
6     splittings: sub-intervals of four hours

[precipitation_correction]
0     flow control parameter

[RegionalSuperposition]
0     flow control parameter
1440  time interval

[evapotranspiration]
1     flow control parameter
1440  time interval
1     method: Penman-Monteith
1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0 1.0   PEC (Hamon only)
0.22 0.22 0.22 0.29 0.29 0.28 0.26 0.25 0.23 0.22 0.22 0.22   fh (Haude only)
1.0   fk (Wendling only)
etp.asc     potential transpiration grid
0           write code
etp.sta  2001   statistic: mean per subbasin, every step
etr.asc     real transpiration grid
0
etr.sta  2001
evap.asc    potential soil evaporation grid
0
evap.sta 2001
evar.asc    real soil evaporation grid
0
evar.sta 2001
snowev.asc  snow evaporation grid
0
snowev.sta 0
eip.asc     potential interception evaporation grid
0
eip.sta  2001
rgex.sta 2001   corrected global radiation
0.23 1.77 -2.28 1.28        C0..C3: relative radiation from relative sunshine
0.072 -0.808 1.749 -0.239   CS0..CS3: relative sunshine from relative radiation
0.8 0.02    transmissivity of the clear sky
1000        zA: elevation scale of the daily temperature amplitude, m
3 4 6 7 8 9 9 9 8 6 4 3   daily temperature amplitude per month, K
0.6 0.1     share of the amplitude by day, its annual variation
cloudiness.sta 2001

# --- snow ---
[snow_model]
1     flow control parameter
1440  time interval
11    method: energy balance of the snow surface, with wind deposition
1.0   transzone: half width of the band of mixed rain and snow, deg C
0.5   T0R: rain/snow threshold, deg C
0.0   T0: melt threshold, deg C
0.1   CWH: liquid water the cover holds, share of its solid part
0.5   CRFR: refreezing coefficient
2.5   C0: degree-day factor (methods 1, 8-10), mm per deg C and day
1.5   C1: constant wind factor of the rain-on-snow melt
0.3   C2: wind factor per m/s
0.01  z0: roughness length (no effect)
1.0   RMFMIN: seasonal melt factor in winter, mm per deg C and day
3.0   RMFMAX: in summer
0.45  ALBsnow_min: albedo of old snow
0.85  ALBsnow_max: albedo of fresh snow
rain.asc     rain grid
0                   write code: no grid output
snow_rain.sta 2001  statistic of the rain: mean per subbasin, every step
snow.asc     snow grid
0
snow_snow.sta 2001
snowdays.asc  days with snow grid
0
snow_days.sta 2001
snowage.asc  snow age grid
0
snow_age.sta 0
snow_albedo.sta 2001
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
snowtemp.asc  snow pack temperature grid
0
snowtemp.sta 2001
surftemp.asc  snow surface temperature grid
0
surftemp.sta 2001
input.asc
0
input.sta 0
mobile.asc
0
mobile.sta 0
deposition.asc
0
deposition.sta 0
30  maxDepositionSlope
2  maxDepositionFactor
30  minSlideSlope
0.3  slideMassFrac
1.0  LWINcorr
1.0  LWOUTcorr
1.0  EnBalScaling
# --- end snow ---

[interception_model]
1     flow control parameter
1440  time interval
2     method: the storage evaporates at the potential interception evaporation; snow before interception
throughfall.asc   throughfall grid
0                 write code: no grid output
throughfall.sta 2001   statistic: mean per subbasin, every step
ei.asc      interception evaporation grid
0
ei.sta 2001
si.asc      interception storage grid
0
si.sta 2001
0.3   h: storage per unit of leaf area where the land use gives no IntercepCap, mm
0     the storage grids are not read: the storage starts empty

[soil_model]
1     flow control parameter
1440  time interval
2     method: with the second baseflow
sd.asc     saturation deficit grid
0          write code: no grid output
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
soil_qd.sta   2001  statistic of direct runoff: mean per subbasin, every step
soil_qi.sta   2001  interflow
soil_qb.sta   2001  baseflow
soil_qbb.sta  2001  second baseflow
soil_qg.sta   2001  total runoff
soil_sb.sta   2001  soil storage
soil_suz.sta  2001  drainage zone
soil_sif.sta  2001  interflow storage
soil_sd.sta   2001  saturation deficit
1      3      subbasin codes: parameters per subbasin, one line each
0.02   0.025  m: recession, m
2e-7   2e-7   Tkorr: transmissivity of the saturated zone
0.05   0.05   Kkorr: recharge from the drainage zone
24     24     k_ELS_QD: direct runoff recession, h
20     20     SHmax: interflow storage capacity, mm
48     48     k_ELS_QI: interflow recession, h
500    500    k_ELS_QBB: second baseflow recession, h
0.001  0.001  alpha: second baseflow at no deficit, mm per hour
0      0      QBBini
2      2      SUZini: initial interflow storage, mm
0.3    0.3    SDini: initial deficit, share of the usable field capacity
5      5      Pgrenz: macropore threshold, mm per hour
0.5    0.5    Rrueck: reinfiltration
0.3    0.3    QDsnow: share of snowmelt as direct runoff
0      read control parameter for storage grids: none read
soil_state.ftz  name of the storage content file

# The infiltration after Green and Ampt: where the rain of a day exceeds what
# the soil surface takes once it has saturated (the clay by the outlet), a
# tenth of the rest still seeps through macropores and the remainder becomes
# direct runoff of the soil model.
[infiltration_model]
1     flow control parameter
1440  time interval
infex.asc   infiltration excess grid
0           write code: no grid output
infex.sta 2001   statistic: mean per subbasin, every step
infsat.asc  saturation marker grid
0           write code
0.1   P: share of the excess that seeps through macropores

@ROUTING@
# The point output: soil storage and albedo at the three stations, one row
# per step in output/stations.txt.
[special_output]
1     flow control parameter
1440  time interval
numfiles = 1;
stations { header = stations; filename = stations.txt;
  entity { ID = soil_storage; Symbol = soil_storage; Xcoords = @X@; Ycoords = @Y@; }
  entity { ID = albedo; Symbol = albedo; Xcoords = @X@; Ycoords = @Y@; }
}

[landuse_table]
4
1 arable method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.20 0.18 0.22 0.20; rsc = 80 55 60 80; LAI = 0.5 3.5 2.0 0.5; Z0 = 0.02 0.3 0.2 0.02;
  VCF = 0.2 0.9 0.7 0.2; RootDepth = 0.2 0.6 0.5 0.2; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
}
2 grass method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.95; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.20 0.20 0.20 0.20; rsc = 70 60 60 70; LAI = 1.0 3.0 3.0 1.5; Z0 = 0.02 0.05 0.05 0.02;
  VCF = 0.8 0.95 0.95 0.8; RootDepth = 0.3 0.4 0.4 0.3; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
}
3 forest method = VariableDayCount {
  RootDist = 1.0; TReduWet = 0.9; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.11 0.11 0.11 0.11; rsc = 90 80 80 90; LAI = 8 9 9 8; Z0 = 1.2 1.2 1.2 1.2;
  VCF = 0.9 0.9 0.9 0.9; RootDepth = 1.0 1.2 1.2 1.0; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
  IntercepCap = 0.2;
}
4 rock method = VariableDayCount {
  RootDist = 1.0; TReduWet = 1.0; HReduDry = 3.45; JulDays = 110 170 250 300;
  Albedo = 0.25 0.25 0.25 0.25; rsc = 500 500 500 500; LAI = 0.1 0.1 0.1 0.1; Z0 = 0.01 0.01 0.01 0.01;
  VCF = 0.05 0.05 0.05 0.05; RootDepth = 0.05 0.05 0.05 0.05; AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300;
}

[soil_table]
3
1 loam        25 38 5e-6 300
2 sandy_loam  18 40 2e-5 200
3 clay        35 45 1e-8 250
"""


# --- routing -----------------------------------------------------------------
ROUTING_SECTION = """\
# The routing: the runoff of the upper part (3) flows through a channel
# into the middle part (2), and with it through a second channel to the
# outlet of the lower part (1).  Tables from 1 to 1000 l/s/km2 in 20
# intervals; each day is routed in 24 sub-intervals.  The channels' tables
# go to wq_table.003 and wq_table.002 in the working folder.  A transfer
# tunnel from the next valley brings the discharge of inflow.dat (m3/s)
# through a channel of its own into the middle part (its table goes to
# wq_tabZL.001); at the outlet a water supply takes a fifth of what is above
# 0.1 m3/s, at most 0.3 m3/s, and writes what it took to
# output/abstraction_1.txt.
[routing_model]
1     flow control parameter
1440  time interval
1 1000 20 24   min. and max. specific discharge (l/s/km2), table intervals, time sub-intervals
routed_discharge.sta 2001   routed discharge: every subbasin, every step
observed_discharge.dat   observed discharge at the outlet (mm per day)
1     column descriptors
1 1   subbasin 1 (the outlet) in column 1
0     time offset of the goodness of fit
TG 2 (AE=%(a2).2f, AErel=1.0)
OL 3 (kh=6, kv=24, Bm=3, Bf=30, Tm=0.8, Mm=30, Mf=10, I=0.02, L=2600, AE=%(a3).2f)
ZL 1 (mode=extern inflow.dat 1 5) (kh=4, kv=24, Bm=1.5, Bf=10, Tm=0.5, Mm=30, Mf=10, I=0.03, L=1200, AE=%(tunnel).2f)
SP 1 (file = reservoir_1.txt V0 = 200000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 600)
TG 1 (AE=%(a1).2f, AErel=1.0)
OL 2 (kh=8, kv=24, Bm=5, Bf=50, Tm=1.0, Mm=30, Mf=10, I=0.01, L=2800, AE=%(a2).2f)
AL 1 (mode=extern abstraction_1.txt 0.1 0.2 0.3 m3/s)
end of the routing descriptions
"""


# The reservoir at the outlet of the middle part (SP 1 above) holds what
# comes down the valley and releases it by two tables of volume (m3) against
# release (m3/s): until 15 January on workdays only (the daily step ends at
# hour 24, which counts for its own day), from 16 January on every day and
# more.  Above 1e6 m3 it would pass its inflow.  Its balance of every day goes
# to output/reservoir_1.txt.
RESERVOIR_RULES = """\
[abstraction_rule_reservoir_1]
4 15 16
0      0     0
1e5    0.02  0.04
5e5    0.15  0.3
1e6    0.6   1.0
WeekDays = 12345 -1
start_hour = 0 0
stop_hour = 24 24

"""


def routing_section(cells):
    """The routing section with the catchment areas (km2) of the subbasins' outlets."""
    km2 = {k: sum(1 for z, _ in cells.values() if z == k) * CELLSIZE * CELLSIZE / 1e6 for k in (1, 2, 3)}
    return ROUTING_SECTION % {"a3": km2[3], "a2": km2[3] + km2[2], "a1": km2[3] + km2[2] + km2[1],
                              "tunnel": TUNNEL_AREA} + RESERVOIR_RULES


# The catchment of the next valley that the tunnel taps, km2.
TUNNEL_AREA = 4.0


def write_inflow(folder):
    """The tunnel's discharge (m3/s) per day: a base flow with the fronts of the
    precipitation file a day later, so that no random number is drawn."""
    rows = []
    with open(os.path.join(folder, "precipitation.dat")) as f:
        for line in f:
            w = line.split()
            if w and w[0].isdigit():
                rows.append((w[:4], sum(float(v) for v in w[4:]) / len(w[4:])))
    lines = ["daily discharge of the transfer tunnel [m3/s], January 2001", "YY MM DD HH tunnel"]
    storage = 10.0
    for date, p in rows:
        q = 0.2 * storage
        storage += p - q
        lines.append("%s %.3f" % (" ".join(date), q * TUNNEL_AREA / 86.4))
    with open(os.path.join(folder, "inflow.dat"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def write_observed_discharge(folder):
    """Observed discharge at the outlet for the goodness of fit: the mean
    precipitation of the stations through a linear storage over a base flow."""
    rows = []
    with open(os.path.join(folder, "precipitation.dat")) as f:
        for line in f:
            w = line.split()
            if w and w[0].isdigit():
                rows.append((w[:4], sum(float(v) for v in w[4:]) / len(w[4:])))
    storage, lines = 20.0, ["YY MM DD HH outlet"]
    for date, p in rows:
        storage += p
        q = 0.15 * storage
        storage -= q
        lines.append("%s %.3f" % (" ".join(date), 0.3 + q))
    with open(os.path.join(folder, "observed_discharge.dat"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
# --- end of routing ------------------------------------------------------------

# --- large catchment -----------------------------------------------------------
# The main example scaled up for the whole-model benchmark: LARGE_NROWS x
# LARGE_NCOLS cells of 100 m under one network of LARGE_STATION_ROWS^2 + 1
# stations, split into LARGE_BLOCK_ROWS x LARGE_BLOCK_COLS subbasins, a month
# of hourly steps.  The control file is the main example's with the time step,
# the period, the stations and the routing made to fit; its output grids are
# off (the run writes its statistics and end-of-run grids only).
LARGE_NROWS, LARGE_NCOLS = 1000, 1000
LARGE_BLOCK_ROWS, LARGE_BLOCK_COLS = 15, 20
LARGE_STATION_ROWS = 7


def large_zone(bi, bj):
    """Subbasin code of a block: column by column from the outlet in the west, the main valley's block first."""
    mid = LARGE_BLOCK_ROWS // 2
    return bj * LARGE_BLOCK_ROWS + (bi - mid) % LARGE_BLOCK_ROWS + 1


def block_start(block, blocks, cells):
    """First row or column (from 1) of a block."""
    return (block * cells + blocks - 1) // blocks + 1


def large_grids(rng):
    """Rows of zones, elevations, land use, soil, topographic factor and flow times."""
    mid = LARGE_BLOCK_ROWS // 2
    block_w = NCOLS / LARGE_BLOCK_COLS
    grids = {k: [] for k in ("zone", "dem", "landuse", "soil", "topo", "flow", "deposition")}
    for r in range(1, NROWS + 1):
        rows = {k: [] for k in grids}
        bi = (r - 1) * LARGE_BLOCK_ROWS // NROWS
        for c in range(1, NCOLS + 1):
            t = (c - 1) / (NCOLS - 1)
            axis = NROWS / 2 + NROWS / 10 * math.sin(t * math.pi * 1.5)
            d = min(1.0, abs(r - axis) / (NROWS / 2))
            bj = (c - 1) * LARGE_BLOCK_COLS // NCOLS
            u = ((c - 1) % block_w + 0.5) / block_w
            # The valley rises to the east and up both flanks; ridges part the subbasins across it.
            z = round(420 + 1500 * t ** 1.3 + 1100 * d ** 1.6 + 250 * (1 - math.sin(math.pi * u)) * (0.3 + d) +
                      15 * math.sin(r * 0.07 + c * 0.03), 1)
            rows["zone"].append(large_zone(bi, bj))
            rows["dem"].append(z)
            rows["landuse"].append(landuse_of(z, r, c, rng))
            rows["soil"].append(LOAM if z < 900 else SANDY_LOAM)
            rows["topo"].append(5.5 + 4.5 * (1 - d) ** 2 + 1.5 * (1 - t))
            # The wind adds snow on the upper northern flanks and blows it off the southern ones.
            high = max(0.0, d - 0.5) / 0.5
            rows["deposition"].append(0.3 * high ** 2 if r < axis else -0.15 * high ** 2)
            # Down to the block's outlet: its western edge in the main valley, the edge towards it elsewhere.
            across = 0 if bi == mid else (r - block_start(bi, LARGE_BLOCK_ROWS, NROWS) if bi > mid else
                                          block_start(bi + 1, LARGE_BLOCK_ROWS, NROWS) - 1 - r)
            rows["flow"].append((c - block_start(bj, LARGE_BLOCK_COLS, NCOLS) + across) * CELLSIZE / FLOW_SPEED)
        for k in grids:
            grids[k].append(rows[k])
    return grids


def large_stations(rng):
    """A regular network with a little jitter, and one station by the outlet."""
    n = LARGE_STATION_ROWS
    stations = [("outlet", NROWS // 2, 3)]
    for a in range(n):
        for b in range(n):
            r = int((a + 0.5) * NROWS / n + rng.uniform(-0.15, 0.15) * NROWS / n)
            c = int((b + 0.5) * NCOLS / n + rng.uniform(-0.15, 0.15) * NCOLS / n)
            stations.append(("st%02d%02d" % (a + 1, b + 1), min(NROWS, max(1, r)), min(NCOLS, max(1, c))))
    return stations


LARGE_VARIABLES = (("precipitation", "hourly precipitation [mm], January 2001", "%.2f", 0, 500),
                   ("temperature", "hourly air temperature [deg C], January 2001", "%.1f", -60, 50),
                   ("global_radiation", "hourly global radiation [Wh/m2], January 2001", "%.0f", 0, 10000),
                   ("air_humidity", "hourly relative air humidity [1/1], January 2001", "%.2f", 0.05, 1),
                   ("wind_speed", "hourly wind speed [m/s], January 2001", "%.1f", 0.1, 50),
                   ("sunshine_duration", "hourly relative sunshine duration [1/1], January 2001", "%.2f", 0, 1))


def write_large_station_files(folder, cells, rng):
    """Hourly records of every variable: the weather of the day, a daily course, the altitude of the station."""
    files = [open(os.path.join(folder, v[0] + ".dat"), "w", newline="\n") for v in LARGE_VARIABLES]
    try:
        for f, v in zip(files, LARGE_VARIABLES):
            alts = station_header(f, v[1], cells)
        wet = False
        for day in range(1, 32):
            wet = rng.random() < (0.6 if wet else 0.3)
            base = rng.expovariate(1 / 7.0) if wet else 0.0
            cold = -2.0 + 4.0 * math.sin(day / 31 * math.pi * 2) + rng.gauss(0, 1.5)
            cold += -6.0 if 3 <= day <= 9 else (5.0 if 12 <= day <= 16 else 0.0)
            clear = rng.random()
            rain_hours = set(rng.sample(range(1, 25), 8)) if wet else set()
            for hour in range(1, 25):
                # Daylight from 8 to 16 h in January.
                sun = max(0.0, math.sin((hour - 7.5) / 9 * math.pi)) if 8 <= hour <= 16 else 0.0
                tmp = [cold + 3 * math.sin((hour - 9) / 24 * 2 * math.pi) - 0.0055 * (a - 400) for a in alts]
                p = [base / 8 * (1 + (a - 400) / 1500) * rng.uniform(0.8, 1.2) if hour in rain_hours else 0.0
                     for a in alts]
                rg = [600 * sun * (0.25 + 0.7 * clear) * (1 + (a - 400) / 6000) for a in alts]
                rh = [min(0.98, 0.95 - 0.3 * clear * sun + rng.uniform(-0.03, 0.03)) for a in alts]
                wind = [max(0.3, (4.0 - 2.5 * clear) * (1 + (a - 400) / 1500) * rng.uniform(0.8, 1.2)) for a in alts]
                ssd = [min(1.0, max(0.0, (1.1 * clear - 0.15 + (a - 400) / 8000))) if sun > 0 else 0.0 for a in alts]
                date = "2001 1 %d %d " % (day, hour)
                for f, values, v in zip(files, (p, tmp, rg, rh, wind, ssd), LARGE_VARIABLES):
                    f.write(date + " ".join(v[2] % x for x in values) + "\n")
    finally:
        for f in files:
            f.close()


def large_routing_section(areas):
    """Side subbasins drain across the valley to its main block, main blocks drain west to the outlet (1)."""
    mid = LARGE_BLOCK_ROWS // 2
    km2 = CELLSIZE * CELLSIZE / 1e6
    upstream = {}
    for bj in range(LARGE_BLOCK_COLS - 1, -1, -1):
        for bi in list(range(0, mid)) + list(range(LARGE_BLOCK_ROWS - 1, mid - 1, -1)):
            code = large_zone(bi, bj)
            upstream[code] = upstream.get(code, 0.0) + areas[code] * km2
            if bi == mid:
                down = large_zone(mid, bj - 1) if bj > 0 else None
            else:
                down = large_zone(bi + 1 if bi < mid else bi - 1, bj)
            if down is not None:
                upstream.setdefault(down, 0.0)
                upstream[down] += upstream[code]
    tribs = {}
    for bj in range(LARGE_BLOCK_COLS):
        for bi in range(LARGE_BLOCK_ROWS):
            code = large_zone(bi, bj)
            if bi == mid:
                if bj > 0:
                    tribs.setdefault(large_zone(mid, bj - 1), []).append(code)
            else:
                tribs.setdefault(large_zone(bi + 1 if bi < mid else bi - 1, bj), []).append(code)
    lines = ["[routing_model]", "1     flow control parameter", "60    time interval",
             "1 1000 20 2   min. and max. specific discharge (l/s/km2), table intervals, time sub-intervals",
             "routed_discharge.sta 2001   routed discharge: every subbasin, every step",
             "observed_discharge.dat   observed discharge at the outlet (mm per step)", "1     column descriptors",
             "1 1   subbasin 1 (the outlet) in column 1", "0     time offset of the goodness of fit"]
    # Upstream elements first: the elements are routed in the order they are listed.
    order = []
    for bj in range(LARGE_BLOCK_COLS - 1, -1, -1):
        for bi in list(range(0, mid)) + list(range(LARGE_BLOCK_ROWS - 1, mid, -1)) + [mid]:
            if large_zone(bi, bj) in tribs:
                order.append(large_zone(bi, bj))
    for code in order:
        lines.append("TG %d (AE=%.2f, AErel=1.0)" % (code, upstream[code]))
        for t in tribs[code]:
            main = (t - 1) % LARGE_BLOCK_ROWS == 0
            length = CELLSIZE * (NCOLS / LARGE_BLOCK_COLS if main else NROWS / LARGE_BLOCK_ROWS)
            lines.append("OL %d (kh=%d, kv=24, Bm=%d, Bf=%d, Tm=1.0, Mm=30, Mf=10, I=0.01, L=%.0f, AE=%.2f)" %
                         (t, 8 if main else 4, 8 if main else 3, 80 if main else 30, length, upstream[t]))
    lines.append("end of the routing descriptions")
    return "\n".join(lines) + "\n"


def replace_section(text, name, body):
    """The text with the lines of section [name] (up to the next empty line) replaced by body."""
    pattern = re.compile(r"^\[%s\]\n.*?\n(?=\n)" % re.escape(name), re.S | re.M)
    new, count = pattern.subn(lambda _: body.rstrip("\n") + "\n", text, count=1)
    if count != 1:
        raise SystemExit("make_example.py: no section [%s] in the control file" % name)
    return new


def large_control_file(stations, areas):
    xs, ys = station_coordinates()
    text = CONTROL_FILE.replace("@ENERGY@", "").replace("@ROUTING@", large_routing_section(areas))
    text = text.replace("@X@", " ".join("%.1f" % x for x in xs)).replace("@Y@", " ".join("%.1f" % y for y in ys))
    text = re.sub(r"\A(#.*\n)+", "# The large catchment of tools/make_example.py --large: %d x %d cells, %d subbasins,\n"
                  "# %d stations, January 2001 in hourly steps, with the modules of the example catchment.\n"
                  % (NROWS, NCOLS, LARGE_BLOCK_ROWS * LARGE_BLOCK_COLS, len(stations)), text)
    text = replace_section(text, "model_time", "[model_time]\n1     starting hour\n1     starting day\n"
                           "1     starting month\n2001  starting year\n24    end hour\n31    end day\n"
                           "1     end month\n2001  end year")
    text = re.sub(r"# The station files hold the data .*?\n(?=\[meteo_data_count\])",
                  "# The station files hold hourly data of January 2001 (hours 1 to 24 of each day);\n"
                  "# each variable has its interpolator section below.\n", text, count=1, flags=re.S)
    text = replace_section(text, "meteo_data_count", "[meteo_data_count]\n%d" % len(LARGE_VARIABLES))
    text = replace_section(text, "meteo_names", "[meteo_names]\n" + "\n".join(v[0] for v in LARGE_VARIABLES))
    sections = "".join(interpolator_section(v[0], v[0] + ".dat", v[3], v[4]) + "\n" for v in LARGE_VARIABLES)
    for v in LARGE_VARIABLES:
        if re.search(r"^\[%s\]$" % v[0], text, re.M):
            text = replace_section(text, v[0], "")
    text = text.replace("[zone_grid]", sections + "[zone_grid]", 1)
    # Hourly modules; the sun's course in each hour as one interval, the shading in every step.
    text = re.sub(r"^1440(\s+)time interval", r"60  \1time interval", text, flags=re.M)
    text = re.sub(r"^\d+(\s+)splittings:.*$", r"1\1splittings: one sub-interval per step", text, flags=re.M)
    text = re.sub(r"^\d+(\s+)recompute.*$", r"1\1recompute in every step", text, flags=re.M)
    # The standard grids are read, not written each step.
    text = re.sub(r"writecode = [12]\b", "writecode = 0", text)
    text = re.sub(r"\n{3,}", "\n\n", text)
    last = LARGE_BLOCK_ROWS * LARGE_BLOCK_COLS
    text = re.sub(r"^1(\s+)\d+(\s+)subbasin codes", lambda m: "1%s%d%ssubbasin codes" % (m.group(1), last, m.group(2)),
                  text, flags=re.M)
    return text


def make_large(folder):
    global NROWS, NCOLS, STATIONS
    NROWS, NCOLS = LARGE_NROWS, LARGE_NCOLS
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20010101)
    g = large_grids(rng)
    STATIONS = large_stations(rng)
    cells = {(r, c): (g["zone"][r - 1][c - 1], g["dem"][r - 1][c - 1]) for _, r, c in STATIONS}
    for name, key, fmt in (("zones", "zone", "%d"), ("dem", "dem", "%.1f"), ("landuse", "landuse", "%d"),
                           ("soil", "soil", "%d"), ("topo_index", "topo", "%.3f"), ("flow_times", "flow", "%.0f"),
                           ("deposition_index", "deposition", "%.3f")):
        rows = g[key]
        write_grid(os.path.join(folder, name + ".asc"), lambda r, c: rows[r - 1][c - 1], fmt)
    write_large_station_files(folder, cells, random.Random(20010102))
    write_observed_discharge(folder)
    areas = {}
    for row in g["zone"]:
        for z in row:
            areas[z] = areas.get(z, 0) + 1
    with open(os.path.join(folder, "catchment.cntrl"), "w", newline="\n") as f:
        f.write(large_control_file(STATIONS, areas))
    print("%s: %d x %d cells, %d subbasins, %d stations" % (folder, NROWS, NCOLS, len(areas), len(STATIONS)))
# --- end of the large catchment --------------------------------------------------


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) == 3 and sys.argv[1] == "--large":
        make_large(sys.argv[2])
        return
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "examples", "catchment")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20010101)
    cells = catchment_cells()
    landuse = {rc: landuse_of(z, rc[0], rc[1], rng) for rc, (_, z) in sorted(cells.items())}

    def soil_of(r, c):
        if (r, c) not in cells:
            return None
        if cells[(r, c)][1] < CLAY_BELOW:
            return CLAY
        return LOAM if cells[(r, c)][1] < 900 else SANDY_LOAM

    write_grid(os.path.join(folder, "zones.asc"), lambda r, c: cells[(r, c)][0] if (r, c) in cells else None, "%d")
    write_grid(os.path.join(folder, "dem.asc"), lambda r, c: cells[(r, c)][1] if (r, c) in cells else None, "%.1f")
    write_grid(os.path.join(folder, "landuse.asc"), lambda r, c: landuse.get((r, c)), "%d")
    write_grid(os.path.join(folder, "soil.asc"), soil_of, "%d")
    write_grid(os.path.join(folder, "topo_index.asc"), lambda r, c: topographic_factor(r, c) if (r, c) in cells else None,
               "%.3f")
    write_grid(os.path.join(folder, "flow_times.asc"), lambda r, c: flow_time(r, c) if (r, c) in cells else None, "%.0f")
    write_grid(os.path.join(folder, "deposition_index.asc"),
               lambda r, c: deposition_index(r, c) if (r, c) in cells else None, "%.3f")
    write_station_files(folder, cells, rng)
    write_energy_station_files(folder, cells, random.Random(20010102))
    write_observed_discharge(folder)
    write_inflow(folder)
    with open(os.path.join(folder, "catchment.cntrl"), "w", newline="\n") as f:
        xs, ys = station_coordinates()
        energy = (interpolator_section("global_radiation", "global_radiation.dat", 0, 10000) +
                  interpolator_section("air_humidity", "air_humidity.dat", 0.05, 1) +
                  interpolator_section("wind_speed", "wind_speed.dat", 0.1, 50) +
                  interpolator_section("sunshine_duration", "sunshine_duration.dat", 0, 1))
        f.write(CONTROL_FILE.replace("@ENERGY@", energy).replace("@ROUTING@", routing_section(cells)).replace("@X@", " ".join("%.1f" % x for x in xs))
                .replace("@Y@", " ".join("%.1f" % y for y in ys)))
    counts = [sum(1 for z, _ in cells.values() if z == k) for k in (1, 2, 3)]
    print("%s: %d cells in the catchment, subbasins %s" % (folder, len(cells), counts))


if __name__ == "__main__":
    main()
