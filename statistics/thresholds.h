// The decision thresholds of lagfit's analysis: the values past which a
// warning is given or a curve is read as bent. The results' text and JSON
// (results.h) report them beside the measures they judge.
#pragma once

namespace lagsf::stats {

// The bend of the table's curve is reported as a z against the bends of
// straight fBm lines simulated at the fitted exponent with the same N and
// lags; this is the z a reader should take as a bend (the line check, which
// sees bends and humps alike, is what warns).
inline constexpr double kBendThreshold = 4.0;
// The line check warns when its p-value is at most this: on fBm from H 0.1
// to 0.9 and N 1,000 to 50,000 it then warns in 1 to 5 % of series, and in
// 90 to 100 % of the series with no single exponent that its study tried.
inline constexpr double kLineCheckLevel = 0.03;
// A slope below this (H below 0.05) or above 2 minus this is at the edge of
// what fractional Brownian motion can give: stationary noise, or a smooth or
// trending series. With an interval, the warning is given when the whole
// interval lies past the edge (the slope of fBm at H 0.9 and N 1,000
// scatters past 1.9 in 6 % of series); without one, when the slope does.
inline constexpr double kEdgeSlope = 0.1;
// The noise check (noise_check.h) warns when its p-value is at most this
// and the curve flattens; see tools/lagfit/README.md for its level on fBm
// and its power on fractional Gaussian noise.
inline constexpr double kNoiseLevel = 0.03;
// The measurement-noise check (measurement_noise.h) warns, and gives the H
// that accounts for the floor, when the floor's p-value is at most this.
inline constexpr double kFloorLevel = 0.01;
// The volatility check (volatility.h) warns, and widens the interval, when
// the ARCH LM test's p-value is at most this.
inline constexpr double kVolatilityLevel = 0.01;
// The cycle check (cycle_check.h) warns when its p-value is at most this.
inline constexpr double kCycleLevel = 0.01;
// The least series length an interval (and the simulations behind it and
// the checks) is made for: the default estimate fits the mean squares of
// lags 1 to N / 20, and needs 3 of them. Below it lagfit gives the slope
// alone and says why.
inline constexpr int kLeastIntervalPoints = 60;
// The range warning: a last lag past N / 10.
inline constexpr double kRangeShare = 0.1;

}  // namespace lagsf::stats
