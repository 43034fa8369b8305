#pragma once
// Where the sun stands for the model area: declination and equation of time of
// a date, elevation and azimuth at an hour, the cosine of the angle of incidence
// on a sloped surface, sunrise and sunset, and the night and day shares of the
// current step.
//
// Every module gets these by deriving from teilmodellklasse, which inherits this
// class; the module base fills the position and step fields below (latitude,
// longitude, reference_meridian, time_step, time_shift, step_hour, step_day,
// step_month) and day_share() fills the result fields.  The operations are
// virtual and call one another through the object.
//
// Angles in the arguments are degrees unless an operation says radians; hours
// are local clock hours.  Dates carry no year: February has february_days
// days, 28 unless the module base sets 29 for the step of a leap year (then
// the days after February count one more, as in the real calendar).

#include <array>
#include <cmath>
#include <cstdint>

namespace vandra {

// The sun's direction, its terms taken once for every surface it shines on:
// azimuth (radians) and the sine and cosine of the zenith angle.
struct sun_direction {
    double azimuth = 0;
    double sin_zenith = 0, cos_zenith = 1;
};
inline sun_direction direction_of_sun(double azimuth, double zenith) {
    return {azimuth, std::sin(zenith), std::cos(zenith)};
}
// The cosine of the angle of incidence of the sun on a slope whose aspect and
// slope angle (radians) are the azimuth and zenith of its normal:
// cos(aspect − azimuth)·sin z·sin slope + cos z·cos slope.
inline double slope_incidence(const sun_direction& sun, double aspect, double slope) {
    return std::cos(aspect - sun.azimuth) * sun.sin_zenith * std::sin(slope) + sun.cos_zenith * std::cos(slope);
}

class sun_geometry {
public:
    sun_geometry() = default;
    virtual ~sun_geometry() = default;

    // Solar declination in degrees.
    virtual double declination(std::int64_t day, std::int64_t month) const;
    // Equation of time in hours, linear between the firsts of two months.
    virtual double equation_of_time(std::int64_t day, std::int64_t month) const;
    // Elevation of the sun in degrees as a magnitude: below the horizon the
    // depression comes back as a positive number.
    virtual double sun_elevation(std::int64_t day, std::int64_t month, double phi, double lambda,
                                 double hour) const;
    // Azimuth (radians, from north, clockwise) and signed elevation (radians).
    virtual void sun_position(std::int64_t day, std::int64_t month, double& azimuth, double& elevation,
                              double phi, double lambda, double hour) const;
    // cos(azimuth2 - azimuth1) sin(zenith1) sin(zenith2) + cos(zenith1) cos(zenith2), radians:
    // slope_incidence of the sun at (azimuth1, zenith1) on the slope (azimuth2, zenith2).
    virtual double incidence_cosine(double azimuth1, double zenith1, double azimuth2, double zenith2) const;
    // Local clock hours of sunrise and sunset.  Polar day gives 0 and 24, polar
    // night 12 and 12 (no daylight), both in solar time.
    virtual void sunrise_sunset(std::int64_t day, std::int64_t month, double& rise, double& set, double phi,
                                double lambda) const;
    // Sunrise, sunset and the night and day shares of the step that ends at
    // step_hour + time_shift on step_day.step_month.  Needs time_step > 0.
    virtual void day_share();

    // Constants of the formulas; pi at the precision the model's formulas use,
    // and every degree-radian conversion goes through pi / 180.
    double pi = 3.141592653;
    double deg_per_rad = 57.29577952383886;
    // Equation of time in minutes on the first of December (index 0), January (1)
    // ... December (12) and January again (13).
    std::array<double, 14> eot_minutes{11.3, -3.2, -13.6, -12.6, -4.2, 2.8, 2.5,
                                       -3.5, -6.3, -0.3,  10.0, 16.4, 11.3, -3.2};

    // Position of the model area and the reference meridian of its clock, degrees.
    double latitude = 0;
    double longitude = 0;
    double reference_meridian = 0;
    // Module time step in minutes, and the shift from the hour of the
    // meteorological data to the end of the step in hours.
    double time_step = 0;
    double time_shift = 0;
    // Days of February in the year of the current step.
    int february_days = 28;
    // Time of the current step.
    std::int64_t step_hour = 0;
    std::int64_t step_day = 0;
    std::int64_t step_month = 0;

    // Results of day_share().
    double sunrise = 0;                // hours in [0, 24)
    double sunset = 0;                 // hours in [0, 24)
    double night_before_sunrise = 0;   // hours from the step start to a sunrise inside the step, else 0
    double night_after_sunset = 0;     // the step's other night hours (all of them when no sunrise falls in it)
    double night_share = 0;            // 0..1
    double day_share_value = 0;        // 0..1
    int night_step = 0;                // 1 when the step counts as wholly dark

protected:
    // Days of month 1..12 with February as february_days.
    int month_length(std::int64_t month) const;
    // Day of the year of day.month; months outside 1..12 count as the nearest
    // of them.
    std::int64_t day_of_year(std::int64_t day, std::int64_t month) const;
};

}  // namespace vandra
