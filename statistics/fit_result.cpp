// The analysis of one table as the result's schema holds it. See
// fit_result.h; the fields' meanings are in package/lagsf/fit.h.
#include "statistics/fit_result.h"

#include <cmath>

namespace lagsf::stats {
namespace {

// Neither orders nor checks its ends: the caller passes the lower one first, and a NaN goes
// through as it is. Where an end may be missing, finiteInterval stands in front of it.
ConfidenceInterval between(double low, double high) {
  return {low, high};
}

// An interval whose lower end is a number; none when it is not (no
// resamples gave one).
std::optional<ConfidenceInterval> finiteInterval(double low, double high) {
  // The lower end alone decides, and an infinite one counts as missing just as a NaN does.
  if (!std::isfinite(low)) return std::nullopt;
  return between(low, high);
}

// Filled by position, so the values must keep the order of FitBlockBootstrap's fields. The last is
// the bootstrap's bias, the resamples' mean less the least-squares slope: a mean of 1.02 against a
// slope of 1.00 gives 0.02.
FitBlockBootstrap blockBootstrapOf(const BootstrapResult& b, double olsSlope) {
  return {b.resamples,      b.dropped, b.block, b.seed,
          b.spread,         b.sd,      b.mean,  between(b.percentileLow, b.percentileHigh),
          b.mean - olsSlope};
}

// Two intervals go in side by side, the percentile one first and the `ci` one after it. The label
// tests normalTheory first, so drawnFromLaw counts only when that is false, and "simulation" is
// what remains when neither is set.
FitParametric parametricOf(const ParametricResult& p) {
  return {p.resamples,
          p.dropped,
          p.seed,
          p.hurst,
          p.sd,
          p.mean,
          between(p.percentileLow, p.percentileHigh),
          between(p.ciLow, p.ciHigh),
          p.normalTheory   ? "normal-theory"
          : p.drawnFromLaw ? "sums-law"
                           : "simulation"};
}

// `lags` must be the very list the check was run over, since the check names its worst places by
// index into it.
FitLineCheck lineCheckOf(const LineCheck& c, const std::vector<int>& lags, double hurst) {
  FitLineCheck out;
  out.statistic = "smaller p-value of curvature and local slope";
  out.pValue = c.pValue;
  out.level = kLineCheckLevel;
  out.warns = c.warns;
  out.resamples = c.resamples;
  out.curvatureP = c.pQuadratic;
  out.localSlopeMax = c.localSlopeMax;
  out.localSlopeP = c.pLocalSlope;
  out.smoothT2 = c.polynomialT2;
  out.smoothP = c.pPolynomial;
  // These are positions, not lags: with lags {1, 2, 4, 8} a worst index of 2 is reported as lag 4.
  for (std::size_t i : c.worst)
    out.departsAt.push_back(lags[i]);
  out.departures = c.departureZ;
  out.hurst = hurst;
  return out;
}

// --lags auto: the range found, the crossover to the range beside it (when
// one was found) and how the search went.
void addScaling(const ScalingRange& s, int searchLast, FitResult& out) {
  out.scalingRange = FitLagRange{s.range.firstLag, s.range.lastLag};
  // The crossover needs both its lag and the range on its other side; with either absent the field
  // stays empty, while the scaling range above and the search below are still reported.
  if (s.crossover && s.other) {
    FitCrossover c;
    c.lag = *s.crossover;
    // Half an interval is not reported: both ends must be there, or the crossover goes out without
    // one.
    if (s.crossoverLow && s.crossoverHigh) c.ci = between(*s.crossoverLow, *s.crossoverHigh);
    c.otherLags = {s.other->firstLag, s.other->lastLag};
    c.otherSlope = s.other->slope;
    c.otherSlopeCi = between(s.other->slopeLow, s.other->slopeHigh);
    c.otherIsLine = s.other->line;
    out.crossover = c;
  }
  out.scalingSearch = FitScalingSearch{{1, searchLast}, s.wholeRangeIsLine, s.shortOfDecade,
                                       s.rangesChecked, s.searchedTo,       s.rangeIsLower};
}

FitInversion inversionOf(const TestInversion& run) {
  const exponent::InversionResult& v = run.inversion;
  FitInversion out;
  out.replicatesPerExponent = run.replicates;
  out.simulated = v.simulated;
  out.exponents = v.exponents;
  out.below = v.below;
  out.clippedLow = v.clippedLow;
  out.clippedHigh = v.clippedHigh;
  out.pastLow = v.pastLow;
  out.pastHigh = v.pastHigh;
  out.seed = run.seed;
  // The same precedence as in parametricOf: normal theory first, then the law of the sums, else
  // simulation.
  out.method = v.normalTheory ? "normal-theory" : v.drawnFromLaw ? "sums-law" : "simulation";
  return out;
}

// The fit, the interval and the least-squares line.
void addFit(const TableResult& r, FitResult& out) {
  out.table = r.table;
  out.lags = {r.points.firstLag, r.points.lastLag};
  out.lagsFitted = r.ols.n;
  out.leftOut = r.points.leftOut;
  if (r.request.points) out.points = *r.request.points;
  out.weights = r.request.weights == Weights::kLog ? "log" : "none";
  // The slope of the estimator in use, which need not be the least-squares one; that is kept apart
  // in olsSlope and olsIntercept below.
  out.slope = r.slope();
  out.r2 = r.ols.r2;
  // A mean square that grows as k^2H has slope 2H in the logs, so H is half the slope: 1.0 gives
  // 0.5. The interval's ends are halved in the same way.
  out.hurst = r.slope() / 2;
  // Without an interval these fields stay unset, so a reader can tell "none made" from an interval
  // of zeros.
  if (r.hasInterval()) {
    out.slopeSe = r.slopeSe();
    out.slopeCi = between(r.ciLow(), r.ciHigh());
    out.hurstCi = between(r.ciLow() / 2, r.ciHigh() / 2);
    out.intervalModel = intervalModel(r);
  }
  out.interval = r.intervalName();
  out.olsSe = r.ols.slopeSe;
  out.olsCi = between(r.ols.ciLow, r.ols.ciHigh);
  out.tQuantile = r.ols.tQuantile;
  if (r.bootstrap) out.bootstrap = blockBootstrapOf(*r.bootstrap, r.ols.slope);
  out.defaultLags = r.defaultRange;
  if (r.parametric) out.parametric = parametricOf(*r.parametric);
  // A result in `exponent` is what marks the generalised fit; the same test decides whether `gls`
  // is filled.
  out.estimator = r.exponent ? "gls-mean-squares" : "ols";
  out.olsSlope = r.ols.slope;
  out.olsIntercept = r.ols.intercept;
  if (r.exponent) out.gls = FitGls{r.exponent->lags, r.exponent->slope, r.exponent->slopeSe};
  if (const TestInversion* run = r.inversion()) out.inversion = inversionOf(*run);
  if (r.hasInterval()) out.hurstCiClipped = std::array<bool, 2>{r.edgeLow(), r.edgeHigh()};
  if (!r.intervalWithheld.empty()) out.intervalWithheld = r.intervalWithheld;
}

// The checks of the fit: the bend, the local slopes, the line check, the
// range search, and the tails.
void addChecks(const TableResult& r, FitResult& out) {
  out.bend = {r.bend.lowerSlope, r.bend.upperSlope, r.bend.value(), r.bendZ, kBendThreshold};
  out.localSlopes = r.localSlopes;
  out.curve = r.curve;
  out.curveSlopes = r.curveSlopes;
  if (r.lineCheck) out.lineCheck = lineCheckOf(*r.lineCheck, r.lineCheckLags, r.lineCheckHurst);
  if (r.scaling) addScaling(*r.scaling, r.searchLast, out);
  if (r.tails) out.tails = FitTails{r.tails->alpha, r.tails->upper, r.tails->k, r.tails->warns};
}

}  // namespace

// Appends to `orders` and `signedOrders` without clearing them, so `out` must come with both
// empty; a second call on the same result would list each order twice.
void addMultifractal(const MultifractalResult& m, FitResult& out) {
  for (const OrderExponent& e : m.orders) {
    FitOrder o;
    o.q = e.q;
    o.zeta = e.zeta;
    o.zetaCi = finiteInterval(e.ciLow, e.ciHigh);
    // The exponent per unit of order: zeta = 1 at q = 2 gives h = 0.5. It needs q other than 0.
    o.h = e.zeta / e.q;
    o.momentMayBeInfinite = e.momentMayBeInfinite;
    o.fitted = e.fitted;
    o.ess = e.ess;
    o.essCi = finiteInterval(e.essLow, e.essHigh);
    o.intercept = e.intercept;
    o.lnS = e.lnStructure;
    out.orders.push_back(std::move(o));
  }
  out.intermittency =
      FitIntermittency{m.lambda2, finiteInterval(m.lambda2Low, m.lambda2High), m.logNormalH,
                       FitLagRange{m.firstLag, m.lastLag}, m.integralScale};
  // The empty list, the nullopt and the false at the end only hold places; the lines below fill
  // them through the optional, which must therefore be set first.
  out.multifractal = FitMultifractalTest{m.pValue,     m.hurst,      m.resamplesFbm, m.resamplesMrw,
                                         m.heavyTails, m.tail.alpha, m.tail.count,   {},
                                         std::nullopt, false};
  for (const NullTest& t : m.nulls)
    out.multifractal->nulls.push_back({t.name, t.pValue, t.resamples});
  // An empty `held` leaves the field unset rather than an empty value.
  if (!m.held.empty()) out.multifractal->held = m.held;
  out.multifractal->claimed = m.claimed;
  const MagnitudeResult& g = m.magnitudes;
  out.magnitudes = FitMagnitudes{g.lambda2,
                                 finiteInterval(g.lambda2Low, g.lambda2High),
                                 g.c1,
                                 finiteInterval(g.c1Low, g.c1High),
                                 g.c2,
                                 g.c3,
                                 finiteInterval(g.c3Low, g.c3High),
                                 g.integralScale,
                                 finiteInterval(g.integralScaleLow, g.integralScaleHigh),
                                 g.memoryTime,
                                 g.shortMemory,
                                 FitLagRange{1, g.lastTau}};
  for (const SignedOrder& s : m.signedOrders)
    out.signedOrders.push_back({s.q, s.sign, s.zeta, s.share, s.asymmetry, s.lags, s.pValue});
}

// Builds the result in stages: the fit, its checks, then each optional analysis that was run, and
// last the two texts.
FitResult fitResultOf(const TableResult& r) {
  FitResult out;
  addFit(r, out);
  addChecks(r, out);
  // The outer test asks whether the header was determined at all; the dereferenced value then says
  // which way, names or data.
  if (r.csvHeader) {
    out.csvHeader =
        FitCsvHeader{*r.csvHeader ? "names" : "data", r.csvHeaderAuto ? "auto" : "option"};
  }
  if (!r.csvFile.empty()) out.csvGaps = r.csvGaps;
  if (r.multifractal) addMultifractal(*r.multifractal, out);
  for (const Warning& w : r.warnings)
    out.warnings.push_back({w.kind, w.measure, w.value, w.threshold, w.message});
  out.profile = r.profile;
  if (r.measurementNoise) {
    const MeasurementNoise& m = *r.measurementNoise;
    FitMeasurementNoise f;
    f.lags = m.lags;
    f.floorShare = m.fit.share();
    f.slope = m.fit.slope;
    // Halved because it comes from a slope; the inversion's ends below are passed on unhalved,
    // being in terms of H already.
    f.hurst = m.fit.slope / 2;
    f.pValue = m.pValue;
    f.level = kFloorLevel;
    f.warns = m.warns;
    f.resamples = m.resamples;
    if (m.intervalMade) {
      f.hurstCi = between(m.inversion.low, m.inversion.high);
      f.hurstCiClipped = std::array<bool, 2>{m.inversion.clippedLow, m.inversion.clippedHigh};
      f.replicatesPerExponent = m.replicates;
      f.simulated = m.inversion.simulated;
    }
    out.measurementNoise = f;
  }
  if (r.volatility) {
    const VolatilityCheck& v = *r.volatility;
    out.volatility = FitVolatility{
        v.test.order, v.test.lags,        v.test.statistic, v.test.pValue,    kVolatilityLevel,
        v.warns,      v.spread.resamples, v.spread.sd,      v.spread.modelSd, v.spread.factor};
  }
  if (r.cycle) {
    const CycleCheck& c = *r.cycle;
    FitCycle f{c.statistic, c.pValue, kCycleLevel, c.warns, std::nullopt, c.period, c.resamples};
    // Lags start at 1, so a fallsFrom of 0 means no falling stretch and leaves `falls` unset.
    if (c.fallsFrom > 0) f.falls = FitLagRange{c.fallsFrom, c.fallsTo};
    out.cycle = f;
  }
  if (r.spikes) {
    const SpikeCheck& c = *r.spikes;
    out.spikes = FitSpikes{c.scale, c.count, c.largest, c.at, kSpikeScales, c.warns};
  }
  if (r.noise) {
    const NoiseCheck& c = *r.noise;
    out.noise = FitNoiseCheck{c.statistic,  c.pValue,     kNoiseLevel, c.noiseHurst,
                              c.lowerSlope, c.upperSlope, c.warns,     c.resamples};
  }
  // Copies of the ends of `lags`, so they must follow addFit, which sets it.
  out.firstLag = out.lags.first;
  out.lastLag = out.lags.last;
  // Must stay after every other field: the text is made from `out` as it stands here, and a field
  // set later would be missing from it.
  out.json = jsonText(out) + "\n";
  // Made from the table's own result, not from `out`; the braces pass it as a list of one table.
  out.text = formatText({r});
  return out;
}

}  // namespace lagsf::stats
