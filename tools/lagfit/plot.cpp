// Plot drawing. One drawing routine paints onto any cairo surface; the
// surface decides the format. Sizes are in points (1/72 inch); a PNG is
// drawn at the style's dots per inch and carries them in a pHYs chunk, so
// that a document places it at the page size.
//
// The layout is worked out from the page and the font size before anything
// is drawn: the rows of numbers above and below the panels, the margin the
// numbers and titles of the vertical axes need, the two panels in what is
// left, then the legend in the upper panel's emptiest corner and each
// reference label beside its line where it fits inside the frame. Text is
// measured with hinting off, so the layout is the same on every surface.
#include "tools/lagfit/plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lagsf::lagfit {
namespace {

struct Rgb {
  double r, g, b;
};
// Colours that stay apart for readers with the common colour blindnesses.
constexpr Rgb kPalette[] = {{0.00, 0.45, 0.70}, {0.84, 0.37, 0.00}, {0.00, 0.62, 0.45},
                            {0.80, 0.47, 0.65}, {0.34, 0.71, 0.91}, {0.90, 0.62, 0.00}};

Rgb colourOf(std::size_t i) {
  return kPalette[i % std::size(kPalette)];
}

// A table's fitted line: its colour, darker, so that it shows through the
// points drawn over it.
Rgb lineColourOf(std::size_t i) {
  const Rgb c = colourOf(i);
  return {c.r * 0.55, c.g * 0.55, c.b * 0.55};
}

// A point's radius at 8 pt text.
constexpr double kPointRadius = 0.9;

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

struct Range {
  double lo = INFINITY, hi = -INFINITY;
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  void pad(double fraction) {
    if (!(lo <= hi)) lo = 0.0, hi = 1.0;
    if (hi - lo < 1e-9) lo -= 0.5, hi += 0.5;
    const double p = (hi - lo) * fraction;
    lo -= p;
    hi += p;
  }
};

bool overlaps(const PlotBox& a, const PlotBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const PlotBox& inner, const PlotBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

PlotBox grown(const PlotBox& b, double by) {
  return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

bool holds(const PlotBox& b, double x, double y) {
  return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// Whether the segment (x0, y0)-(x1, y1) passes through the box (clipped
// against its four sides in turn).
bool crosses(const PlotBox& b, double x0, double y0, double x1, double y1) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {x0 - b.left, b.right - x0, y0 - b.top, b.bottom - y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// A frame maps data coordinates onto a rectangle of the page.
struct Frame {
  double left = 0.0, top = 0.0, width = 0.0, height = 0.0;
  Range x, y;
  double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
  double py(double v) const { return top + height - (v - y.lo) / (y.hi - y.lo) * height; }
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  PlotBox box() const { return {left, top, right(), bottom()}; }
};

// The text split into its UTF-8 characters, every byte that does not begin
// a well-formed one taken as '?': cairo refuses to draw malformed text, and
// a table's name is whatever bytes its file name has.
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k)
      ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && n > 1) {
      // No overlong forms, surrogates or code points past U+10FFFF.
      unsigned cp = c & (0xFF >> (n + 1));
      for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= least[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok && c < 0x20) ok = false;  // a control character draws nothing readable
    out.push_back(ok ? s.substr(i, n) : "?");
    i += ok ? n : 1;
  }
  return out;
}

std::string drawable(const std::string& s) {
  std::string out;
  for (const std::string& c : characters(s))
    out += c;
  return out;
}

// How far the ink of any text reaches above and below its baseline, and
// the height of a digit, at one font size.
struct LineMetrics {
  double above = 0.0, below = 0.0, digit = 0.0;
  double height() const { return above + below; }
};

// Draws text and records where it went.
class Canvas {
 public:
  Canvas(cairo_t* cr, PlotDrawing& record) : cr_(cr), record_(record) {}

  cairo_t* cr() const { return cr_; }

  void setSize(double size) {
    cairo_set_font_size(cr_, size);
    size_ = size;
  }
  double size() const { return size_; }

  LineMetrics metrics() const {
    cairo_text_extents_t e, d;
    cairo_text_extents(cr_, "(dlgkp0", &e);
    cairo_text_extents(cr_, "0", &d);
    return {-e.y_bearing, e.height + e.y_bearing, d.height};
  }

  double width(const std::string& s) const {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.width;
  }

  // The ink box `s` gets with its baseline at `baseline` and the left edge of
  // its ink at x - alignX * its width.
  PlotBox box(const std::string& s, double x, double baseline, double alignX) const {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    const double left = x - e.width * alignX;
    return {left, baseline + e.y_bearing, left + e.width, baseline + e.y_bearing + e.height};
  }

  PlotBox text(TextKind kind, const std::string& s, double x, double baseline, double alignX) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    const PlotBox b = box(s, x, baseline, alignX);
    cairo_move_to(cr_, b.left - e.x_bearing, baseline);
    cairo_show_text(cr_, s.c_str());
    record_.texts.push_back({kind, s, size_, b});
    return b;
  }

  // `s` turned a quarter to the left (it reads upwards), its ink box
  // centred on (cx, cy).
  PlotBox upwardText(TextKind kind, const std::string& s, double cx, double cy) {
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    // Turned, the text's own x runs up the page and its own y to the right.
    const PlotBox b{cx - e.height / 2, cy - e.width / 2, cx + e.height / 2, cy + e.width / 2};
    cairo_save(cr_);
    cairo_translate(cr_, b.left - e.y_bearing, b.bottom + e.x_bearing);
    cairo_rotate(cr_, -M_PI / 2);
    cairo_move_to(cr_, 0, 0);
    cairo_show_text(cr_, s.c_str());
    cairo_restore(cr_);
    record_.texts.push_back({kind, s, size_, b});
    return b;
  }

  // Text with subscripts: "_q" sets the one character after the underscore
  // smaller and lowered, so that "S_q(k)" reads as S with a subscript q. Only
  // titles lagfit writes itself take this form (a file name may hold "_").
  struct RichInk {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;  // from the pen, y down
  };
  RichInk richInk(const std::string& s) const {
    RichInk ink{INFINITY, INFINITY, -INFINITY, -INFINITY};
    double pen = 0.0;
    forEachRun(s, [&](const std::string& run, double size, double shift) {
      cairo_set_font_size(cr_, size);
      cairo_text_extents_t e;
      cairo_text_extents(cr_, run.c_str(), &e);
      ink.left = std::min(ink.left, pen + e.x_bearing);
      ink.right = std::max(ink.right, pen + e.x_bearing + e.width);
      ink.top = std::min(ink.top, shift + e.y_bearing);
      ink.bottom = std::max(ink.bottom, shift + e.y_bearing + e.height);
      pen += e.x_advance;
    });
    cairo_set_font_size(cr_, size_);
    if (!(ink.left <= ink.right)) ink = {};
    return ink;
  }
  double richWidth(const std::string& s) const {
    const RichInk ink = richInk(s);
    return ink.right - ink.left;
  }

  // A text with subscripts turned a quarter to the left, as upwardText.
  PlotBox upwardRichText(TextKind kind, const std::string& s, double cx, double cy) {
    const RichInk ink = richInk(s);
    const double w = ink.right - ink.left, h = ink.bottom - ink.top;
    const PlotBox b{cx - h / 2, cy - w / 2, cx + h / 2, cy + w / 2};
    cairo_save(cr_);
    cairo_translate(cr_, b.left - ink.top, b.bottom + ink.left);
    cairo_rotate(cr_, -M_PI / 2);
    double pen = 0.0;
    forEachRun(s, [&](const std::string& run, double size, double shift) {
      cairo_set_font_size(cr_, size);
      cairo_move_to(cr_, pen, shift);
      cairo_show_text(cr_, run.c_str());
      cairo_text_extents_t e;
      cairo_text_extents(cr_, run.c_str(), &e);
      pen += e.x_advance;
    });
    cairo_restore(cr_);
    cairo_set_font_size(cr_, size_);
    record_.texts.push_back({kind, s, size_, b});
    return b;
  }

  // `s` followed by `suffix`, `s` cut in its middle (an ellipsis in place of
  // what is left out) until the whole is at most `room` wide; empty when not
  // even the ellipsis fits.
  std::string fitted(const std::string& s, double room, const std::string& suffix = "") const {
    if (width(s + suffix) <= room) return s + suffix;
    const std::vector<std::string> chars = characters(s);
    for (std::size_t keep = chars.size(); keep-- > 0;) {
      std::string t;
      const std::size_t head = (keep + 1) / 2;
      for (std::size_t i = 0; i < head; ++i)
        t += chars[i];
      t += "\u2026";
      for (std::size_t i = chars.size() - (keep - head); i < chars.size(); ++i)
        t += chars[i];
      if (width(t + suffix) <= room) return t + suffix;
    }
    return "";
  }

 private:
  // Calls `f(run, size, shift)` for each run of `s`: the plain runs at the
  // text's size, each subscript at 0.7 of it and 0.22 of it lower.
  template <typename F>
  void forEachRun(const std::string& s, F f) const {
    std::string plain;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '_' && i + 1 < s.size()) {
        if (!plain.empty()) f(plain, size_, 0.0);
        plain.clear();
        f(s.substr(i + 1, 1), 0.7 * size_, 0.22 * size_);
        ++i;
        continue;
      }
      plain += s[i];
    }
    if (!plain.empty()) f(plain, size_, 0.0);
  }

  cairo_t* cr_;
  PlotDrawing& record_;
  double size_ = 0.0;
};

double niceStep(double span, int wanted) {
  const double raw = span / wanted;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (raw <= m * mag) return m * mag;
  }
  return 10.0 * mag;
}

// A tick's number with as many decimals as the step has (2.5: one, so
// that -2.5, 0.0, 2.5 are not shown as -2, 0, 2).
std::string number(double v, double step) {
  char buf[32];
  int decimals = 0;
  while (decimals < 6) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) break;
    ++decimals;
  }
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return buf;
}

struct Tick {
  double value = 0.0;
  std::string label;  // empty: a grid line only
  bool major = true;  // on the lag scale: a power of ten
};

std::vector<double> multiples(const Range& r, double step) {
  std::vector<double> out;
  for (double v = std::ceil(r.lo / step - 1e-9) * step; v <= r.hi + step * 1e-9; v += step)
    out.push_back(v);
  return out;
}

// Where the reference lines pass: through the first table's fitted line at
// the middle of its fit range, so they can be compared with it by eye.
struct Anchor {
  double x0 = 0.0, y0 = 0.0;
};

Anchor referenceAnchor(const PlotPage& page) {
  if (page.tables.empty()) return {};
  const PlotTable& t = page.tables.front();
  const double x0 = (t.fitFirstX + t.fitLastX) / 2;
  return {x0, t.intercept + t.slope * x0};
}

Range upperY(const PlotPage& page) {
  Range y;
  for (const PlotTable& t : page.tables) {
    for (double v : t.y)
      y.add(v);
    y.add(t.intercept + t.slope * t.fitFirstX);
    y.add(t.intercept + t.slope * t.fitLastX);
  }
  if (!page.tables.empty()) {
    const Anchor a = referenceAnchor(page);
    const PlotTable& t = page.tables.front();
    for (const ReferenceSlope& r : page.references) {
      y.add(a.y0 + r.value * (t.fitFirstX - a.x0));
      y.add(a.y0 + r.value * (t.fitLastX - a.x0));
    }
  }
  return y;
}

// The part of reference line `r` inside the frame, as the ln k at its two
// ends; false when it misses the frame.
bool visiblePart(const Frame& f, const Anchor& a, double slope, double& from, double& to) {
  from = f.x.lo;
  to = f.x.hi;
  if (slope != 0.0) {
    double xa = a.x0 + (f.y.lo - a.y0) / slope;
    double xb = a.x0 + (f.y.hi - a.y0) / slope;
    if (xa > xb) std::swap(xa, xb);
    from = std::max(from, xa);
    to = std::min(to, xb);
  } else if (a.y0 < f.y.lo || a.y0 > f.y.hi) {
    return false;
  }
  return from < to;
}

struct LegendRow {
  std::string text;
  int table = -1;  // the table whose line sample leads the row; -1 none
};

struct Legend {
  PlotBox box;
  std::vector<LegendRow> rows;
};

struct ReferenceLabel {
  std::string text;
  PlotBox box;  // ink box
  bool shown = false;
};

// Every place and size the drawing uses, in points.
struct Layout {
  double font = 0.0;   // axis titles
  double small = 0.0;  // numbers, legend and labels
  double unit = 1.0;   // line widths and marks: 1 at 8 pt text
  LineMetrics titleLine, smallLine;
  Frame upper, lower;
  double lagBaseline = 0.0;     // the lag numbers above the upper panel
  double numberBaseline = 0.0;  // the ln k numbers below the lower panel
  std::vector<Tick> xTicks;     // ln k, both panels
  std::vector<Tick> lagTicks;   // 1, 2, ... 10, 20, ...; labels at powers of ten
  std::vector<Tick> upperTicks, lowerTicks;
  std::string upperTitle, lowerTitle;
  double yNumbersRight = 0.0;  // the right edge of the vertical axes' numbers
  double lagTitleRight = 0.0;  // and of "lag k" and "ln k"
  double lnTitleRight = 0.0;
  double yTitleCentre = 0.0;  // the x of the turned titles' centre
  Legend legend;
  std::vector<ReferenceLabel> referenceLabels;
  double legendRowHeight = 0.0, legendPad = 0.0, legendSample = 0.0;
};

// Labelled ticks of a vertical axis: grid lines at nice steps, a number at
// each whose ink stays inside the frame's height (so it meets neither the
// rows of numbers above and below the panels nor the other panel's).
std::vector<Tick> verticalTicks(const Frame& f, const LineMetrics& m) {
  const double span = f.y.hi - f.y.lo;
  std::vector<Tick> best;
  for (int wanted = std::max(2, static_cast<int>(f.height / (2.6 * m.height())));; ++wanted) {
    const double step = niceStep(span, wanted);
    if (step / span * f.height < 1.5 * m.height() && !best.empty()) break;
    std::vector<Tick> ticks;
    int labelled = 0;
    for (double v : multiples(f.y, step)) {
      const double y = f.py(v);
      const bool fits = y - m.digit / 2 >= f.top && y + m.digit / 2 <= f.bottom();
      ticks.push_back({v, fits ? number(v, step) : ""});
      labelled += fits;
    }
    best = ticks;
    if (labelled >= 2 || wanted >= 12) break;
  }
  return best;
}

// Ticks of a horizontal axis: the most numbers that keep a font size between
// them and lie between `from` and `to` across the page.
std::vector<Tick> horizontalTicks(const Frame& f, const Canvas& c, double baseline, double from,
                                  double to, double font) {
  std::vector<Tick> ticks;
  for (int wanted = 8; wanted >= 1; --wanted) {
    const double step = niceStep(f.x.hi - f.x.lo, wanted);
    ticks.clear();
    bool crowded = false;
    double lastRight = -INFINITY;
    for (double v : multiples(f.x, step)) {
      const std::string label = number(v, step);
      const PlotBox b = c.box(label, f.px(v), baseline, 0.5);
      const bool onPage = b.left >= from && b.right <= to;
      if (onPage && b.left < lastRight + font) crowded = true;
      if (onPage) lastRight = b.right;
      ticks.push_back({v, onPage ? label : ""});
    }
    if (!crowded) break;
  }
  return ticks;
}

// The ln k ticks: the most numbers that keep a font size between them and
// stay on the page.
std::vector<Tick> lnkTicks(const Frame& f, const Canvas& c, double baseline, double pageWidth,
                           double margin, double font) {
  return horizontalTicks(f, c, baseline, margin, pageWidth - margin, font);
}

// The lag scale above the upper panel: a tick at every lag 1..9 times a
// power of ten, a number at each power of ten that has room. A range of
// less than two decades' numbers (a short table) numbers every tick that
// has room instead.
std::vector<Tick> lagTicks(const Frame& f, const Canvas& c, double baseline, double pageWidth,
                           double margin, double font) {
  std::vector<Tick> ticks;
  for (int decade = 0; decade <= 4; ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double v = std::log(m * std::pow(10.0, decade));
      if (v >= f.x.lo && v <= f.x.hi) ticks.push_back({v, "", m == 1});
    }
  }
  const auto numberTicks = [&](bool every) {
    int numbered = 0;
    double lastRight = -INFINITY;
    for (Tick& t : ticks) {
      t.label.clear();
      if (!t.major && !every) continue;
      const std::string label = std::to_string(std::lround(std::exp(t.value)));
      const PlotBox b = c.box(label, f.px(t.value), baseline, 0.5);
      if (b.left < lastRight + font / 2 || b.left < margin || b.right > pageWidth - margin)
        continue;
      t.label = label;
      lastRight = b.right;
      ++numbered;
    }
    return numbered;
  };
  if (numberTicks(false) < 2) numberTicks(true);
  return ticks;
}

// The first title that fits `room`, else the last cut to fit.
std::string fittingTitle(const Canvas& c, const std::vector<std::string>& candidates, double room) {
  for (const std::string& t : candidates)
    if (c.width(t) <= room) return t;
  return c.fitted(candidates.back(), room);
}

// The points and line samples of the upper panel that a box would hide.
int hidden(const PlotPage& page, const Frame& f, const PlotBox& b) {
  int n = 0;
  for (const PlotTable& t : page.tables) {
    for (std::size_t j = 0; j < t.x.size(); ++j)
      n += holds(b, f.px(t.x[j]), f.py(t.y[j]));
    for (double x = t.fitFirstX; x <= t.fitLastX; x += (f.x.hi - f.x.lo) / 200)
      n += holds(b, f.px(x), f.py(t.intercept + t.slope * x));
  }
  const Anchor a = referenceAnchor(page);
  for (const ReferenceSlope& r : page.references) {
    for (double x = f.x.lo; x <= f.x.hi; x += (f.x.hi - f.x.lo) / 200) {
      const double y = a.y0 + r.value * (x - a.x0);
      if (y >= f.y.lo && y <= f.y.hi) n += holds(b, f.px(x), f.py(y));
    }
  }
  return n;
}

// The legend: a row per table, its name and the summary of its fit, or two
// rows when that is too wide, or a row with the name shortened; as many
// rows as the upper panel holds. It goes in the corner of the upper panel
// where it hides the fewest points and lines.
Legend layOutLegend(const PlotPage& page, const Layout& l, Canvas& c, std::size_t maxRows) {
  Legend legend;
  if (page.tables.empty()) return legend;
  c.setSize(l.small);
  const double inset = 0.3 * l.font;
  const double pad = l.legendPad, sample = l.legendSample;
  const double rowHeight = l.legendRowHeight;
  const double room = l.upper.width - 2 * inset - 2 * pad - sample;
  // At most a little over half the panel, so that the points and the
  // reference labels keep room beside it.
  const double tallest = std::min(l.upper.height - 2 * inset, 0.55 * l.upper.height) - 2 * pad +
                         (rowHeight - l.smallLine.height());
  const std::size_t rowsThatFit =
      std::min(maxRows, static_cast<std::size_t>(std::max(0.0, std::floor(tallest / rowHeight))));
  if (rowsThatFit == 0 || room <= 0) return legend;

  std::vector<LegendRow> rows;
  bool oneRowEach = true;
  for (const PlotTable& t : page.tables)
    oneRowEach = oneRowEach && c.width(drawable(t.name + "  " + t.summary)) <= room;
  if (oneRowEach) {
    for (std::size_t i = 0; i < page.tables.size(); ++i)
      rows.push_back(
          {drawable(page.tables[i].name + "  " + page.tables[i].summary), static_cast<int>(i)});
  } else if (2 * page.tables.size() <= rowsThatFit) {
    for (std::size_t i = 0; i < page.tables.size(); ++i) {
      rows.push_back({c.fitted(drawable(page.tables[i].name), room), static_cast<int>(i)});
      rows.push_back({c.fitted(drawable(page.tables[i].summary), room), -1});
    }
  } else {
    // One row each: the name with the whole summary, else with the slope
    // alone, else the name shortened before the slope, but to no fewer than
    // six of its characters and the ellipsis; else the name alone.
    for (std::size_t i = 0; i < page.tables.size(); ++i) {
      const PlotTable& t = page.tables[i];
      const std::string name = drawable(t.name);
      const std::string slope = "  " + drawable(t.slopeText);
      std::string row = name + "  " + drawable(t.summary);
      if (c.width(row) > room) row = name + slope;
      if (c.width(row) > room) {
        row = c.fitted(name, room, slope);
        const std::size_t kept = characters(row).size() - characters(slope).size();
        if (kept < std::min<std::size_t>(7, characters(name).size())) row = c.fitted(name, room);
      }
      rows.push_back({row, static_cast<int>(i)});
    }
  }
  if (rows.size() > rowsThatFit) {
    // The rows that fit, the last of them saying how many tables are not named.
    rows.resize(rowsThatFit - 1);
    std::size_t named = 0;
    for (const LegendRow& r : rows)
      named += r.table >= 0;
    rows.push_back(
        {c.fitted("and " + std::to_string(page.tables.size() - named) + " more", room), -1});
  }
  double widest = 0.0;
  for (const LegendRow& r : rows)
    widest = std::max(widest, c.width(r.text));
  const double w = widest + 2 * pad + sample;
  const double h =
      static_cast<double>(rows.size()) * rowHeight - (rowHeight - l.smallLine.height()) + 2 * pad;
  const Frame& f = l.upper;
  const PlotBox corners[] = {
      {f.left + inset, f.top + inset, f.left + inset + w, f.top + inset + h},
      {f.right() - inset - w, f.top + inset, f.right() - inset, f.top + inset + h},
      {f.right() - inset - w, f.bottom() - inset - h, f.right() - inset, f.bottom() - inset},
      {f.left + inset, f.bottom() - inset - h, f.left + inset + w, f.bottom() - inset},
  };
  int best = -1, fewest = 0;
  for (int i = 0; i < 4; ++i) {
    const int n = hidden(page, f, corners[i]);
    if (best < 0 || n < fewest) best = i, fewest = n;
  }
  legend.box = corners[best];
  legend.rows = rows;
  return legend;
}

// Each reference line's label, "slope 2/3", beside its line inside the
// frame: on the side of the line away from it, at the point nearest the
// line's far end where the label keeps clear of the legend, the other labels
// and lines, and hides the fewest points.
//
// Returns false when a label found no place clear of the legend and the
// other labels; such a label is not shown.
bool layOutReferenceLabels(const PlotPage& page, Layout& l, Canvas& c) {
  l.referenceLabels.clear();
  if (page.tables.empty()) return true;
  bool clear = true;
  c.setSize(l.small);
  const Frame& f = l.upper;
  const Anchor a = referenceAnchor(page);
  const PlotBox within = grown(f.box(), -0.2 * l.font);
  const double gap = 0.25 * l.font;
  const double pointRadius = kPointRadius * l.unit;
  std::vector<PlotBox> taken;
  if (!l.legend.rows.empty()) taken.push_back(grown(l.legend.box, 0.2 * l.font));
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const ReferenceSlope& r = page.references[i];
    ReferenceLabel label{"slope " + drawable(r.label), {}, false};
    double from = 0, to = 0;
    if (!visiblePart(f, a, r.value, from, to)) {
      l.referenceLabels.push_back(label);
      continue;
    }
    const PlotBox ink = c.box(label.text, 0, 0, 0);
    const double w = ink.right - ink.left, h = ink.bottom - ink.top;
    double bestCost = INFINITY;
    constexpr int kSteps = 160;
    for (int s = 0; s <= kSteps; ++s) {
      const double x = to - (to - from) * s / kSteps;
      const double px = f.px(x), py = f.py(a.y0 + r.value * (x - a.x0));
      // A line rising to the right leaves the space below-right and
      // above-left of each of its points free; a falling one above-right and
      // below-left.
      const bool rising = r.value > 0;
      const PlotBox sides[] = {
          rising ? PlotBox{px + gap, py + gap, px + gap + w, py + gap + h}
                 : PlotBox{px + gap, py - gap - h, px + gap + w, py - gap},
          rising ? PlotBox{px - gap - w, py - gap - h, px - gap, py - gap}
                 : PlotBox{px - gap - w, py + gap, px - gap, py + gap + h},
      };
      for (const PlotBox& b : sides) {
        if (!inside(b, within)) continue;
        double cost = 0.02 * (f.px(to) - px);
        for (const PlotBox& t : taken)
          if (overlaps(b, t)) cost += 1e6;
        // Other lines keep a gap's distance from the label, so that it is
        // not read as theirs.
        const PlotBox near = grown(b, gap);
        for (std::size_t j = 0; j < page.references.size(); ++j) {
          if (j == i) continue;
          const double v = page.references[j].value;
          if (crosses(near, f.px(f.x.lo), f.py(a.y0 + v * (f.x.lo - a.x0)), f.px(f.x.hi),
                      f.py(a.y0 + v * (f.x.hi - a.x0))))
            cost += 1e3;
        }
        for (const PlotTable& t : page.tables) {
          if (crosses(near, f.px(t.fitFirstX), f.py(t.intercept + t.slope * t.fitFirstX),
                      f.px(t.fitLastX), f.py(t.intercept + t.slope * t.fitLastX)))
            cost += 1e3;
          for (std::size_t j = 0; j < t.x.size(); ++j)
            cost += 3 * holds(grown(b, pointRadius + gap), f.px(t.x[j]), f.py(t.y[j]));
        }
        if (cost < bestCost) {
          bestCost = cost;
          label.box = b;
          label.shown = true;
        }
      }
    }
    if (bestCost >= 1e6) {
      label.shown = false;
      clear = false;
    }
    if (label.shown) taken.push_back(grown(label.box, 0.2 * l.font));
    l.referenceLabels.push_back(label);
  }
  return clear;
}

Layout layOut(const PlotPage& page, const PlotStyle& style, Canvas& c) {
  Layout l;
  l.font = style.fontSize;
  l.small = 0.9 * style.fontSize;
  l.unit = style.fontSize / 8.0;
  c.setSize(l.font);
  l.titleLine = c.metrics();
  c.setSize(l.small);
  l.smallLine = c.metrics();
  const double f = l.font;
  const double margin = 0.3 * f;  // from the page's edges
  const double tick = 0.3 * f;
  const double row = std::max(l.titleLine.height(), l.smallLine.height());

  // Rows of numbers above and below the panels, the panels between them.
  const double above = std::max(l.titleLine.above, l.smallLine.above);
  l.lagBaseline = margin + above;
  const double top = margin + row + 0.2 * f + tick;
  l.numberBaseline = style.height - margin - std::max(l.titleLine.below, l.smallLine.below);
  const double bottom = l.numberBaseline - above - 0.2 * f;
  const double gap = 0.5 * f;
  const double both = bottom - top - gap;
  l.upper.top = top;
  l.upper.height = 0.6 * both;
  l.lower.top = top + l.upper.height + gap;
  l.lower.height = both - l.upper.height;

  // Data ranges.
  l.upper.x.add(0.0);
  for (const PlotTable& t : page.tables)
    for (double v : t.x)
      l.upper.x.add(v);
  l.upper.y = upperY(page);
  l.upper.x.pad(0.03);
  l.upper.y.pad(0.06);
  l.lower.x = l.upper.x;
  // The local slope scatters widely at the smallest lags; the panel shows
  // the middle 96 % of the values, the fitted slopes and the references.
  std::vector<double> all;
  for (const PlotTable& t : page.tables)
    for (double v : t.localSlope)
      if (std::isfinite(v)) all.push_back(v);
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    l.lower.y.add(all[all.size() * 2 / 100]);
    l.lower.y.add(all[std::min(all.size() - 1, all.size() * 98 / 100)]);
  }
  for (const PlotTable& t : page.tables)
    l.lower.y.add(t.slope);
  for (const ReferenceSlope& r : page.references)
    l.lower.y.add(r.value);
  l.lower.y.pad(0.1);

  // The vertical axes: their numbers, then the turned titles, set the left
  // margin; "lag k" and "ln k" head the rows of numbers in it.
  l.upperTicks = verticalTicks(l.upper, l.smallLine);
  l.lowerTicks = verticalTicks(l.lower, l.smallLine);
  double numbers = 0.0;
  for (const auto* ticks : {&l.upperTicks, &l.lowerTicks})
    for (const Tick& t : *ticks)
      if (!t.label.empty()) numbers = std::max(numbers, c.width(t.label));
  c.setSize(l.font);
  const double lagTitle = c.width("lag k"), lnTitle = c.width("ln k");
  const double numberGap = 0.3 * f;
  const double needed = std::max(margin + l.titleLine.height() + 0.35 * f + numbers + numberGap,
                                 margin + std::max(lagTitle, lnTitle) + numberGap);
  l.yTitleCentre = margin + l.titleLine.height() / 2;
  c.setSize(l.small);
  const double right = margin + c.width("1000") / 2;
  // "lag k" and "ln k" end before the first number of their row, which may
  // reach left of the frame; the margin grows until they fit.
  const auto titleRight = [&](const std::vector<Tick>& ticks, double baseline) {
    double r = l.yNumbersRight;
    for (const Tick& t : ticks) {
      if (t.label.empty()) continue;
      r = std::min(r, c.box(t.label, l.lower.px(t.value), baseline, 0.5).left - 0.4 * f);
      break;
    }
    return r;
  };
  for (double left = needed;;) {
    l.upper.left = l.lower.left = left;
    l.upper.width = l.lower.width = style.width - left - right;
    l.yNumbersRight = left - numberGap;
    l.xTicks = lnkTicks(l.lower, c, l.numberBaseline, style.width, margin, f);
    l.lagTicks = lagTicks(l.upper, c, l.lagBaseline, style.width, margin, f);
    l.lagTitleRight = titleRight(l.lagTicks, l.lagBaseline);
    l.lnTitleRight = titleRight(l.xTicks, l.numberBaseline);
    const double lacking =
        std::max(margin + lagTitle - l.lagTitleRight, margin + lnTitle - l.lnTitleRight);
    if (lacking <= 1e-9 || left > style.width / 3) break;
    left += lacking;
  }

  // A panel too short for its title takes a shorter form of it:
  // ln(S(k) / (N - k)), ln(S(k)/(N-k)), ln(S/(N-k)).
  c.setSize(l.font);
  std::vector<std::string> titles = {page.yLabel};
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{" / ", "/"}, {" - ", "-"}, {"(k)", ""}}) {
    std::string t = titles.back();
    for (std::size_t at; (at = t.find(from)) != std::string::npos;)
      t.replace(at, from.size(), to);
    if (t != titles.back()) titles.push_back(t);
  }
  l.upperTitle = fittingTitle(c, titles, l.upper.height);
  l.lowerTitle = fittingTitle(c, {"local slope", "slope"}, l.lower.height);

  l.legendPad = 0.35 * f;
  l.legendSample = 1.5 * f + 0.35 * f;  // the line sample and the space after it
  l.legendRowHeight = l.smallLine.height() + 0.25 * f;
  // The legend gives up rows (down to two: a table and how many more, or
  // one for a single table) until every reference label has a place of its
  // own.
  const std::size_t fewest = std::min<std::size_t>(2, page.tables.size());
  for (std::size_t rows = SIZE_MAX;;) {
    l.legend = layOutLegend(page, l, c, rows);
    if (layOutReferenceLabels(page, l, c) || l.legend.rows.size() <= fewest) break;
    rows = l.legend.rows.size() - 1;
  }
  return l;
}

// Reference slope i gets a dash pattern of its own, as in both panels.
void referenceDash(cairo_t* cr, std::size_t i, double unit) {
  static const double patterns[][4] = {
      {4, 2.5, 4, 2.5}, {1.2, 1.8, 1.2, 1.8}, {6, 2, 1.2, 2}, {8, 2.5, 8, 2.5}};
  double scaled[4];
  for (int k = 0; k < 4; ++k)
    scaled[k] = patterns[i % std::size(patterns)][k] * unit;
  cairo_set_dash(cr, scaled, 4, 0);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void clipTo(cairo_t* cr, const Frame& f) {
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
}

// One shading per panel from the first table's first fitted lag to the
// last table's last: each table's own range is where its fitted line runs,
// and shadings laid over each other would darken to grey.
void shadeFitRange(cairo_t* cr, const PlotPage& page, const Frame& f) {
  Range fit;
  for (const PlotTable& t : page.tables) {
    fit.add(t.fitFirstX);
    fit.add(t.fitLastX);
  }
  if (!(fit.lo <= fit.hi)) return;
  cairo_set_source_rgb(cr, 0.925, 0.925, 0.925);
  cairo_rectangle(cr, f.px(fit.lo), f.top, f.px(fit.hi) - f.px(fit.lo), f.height);
  cairo_fill(cr);
}

void grid(cairo_t* cr, const Layout& l, const Frame& f, const std::vector<Tick>& yTicks) {
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
  cairo_set_line_width(cr, 0.4 * l.unit);
  for (const Tick& t : l.xTicks)
    line(cr, f.px(t.value), f.top, f.px(t.value), f.bottom());
  for (const Tick& t : yTicks)
    line(cr, f.left, f.py(t.value), f.right(), f.py(t.value));
}

void drawUpperPanel(cairo_t* cr, const PlotPage& page, const Layout& l) {
  const Frame& f = l.upper;
  clipTo(cr, f);
  shadeFitRange(cr, page, f);
  grid(cr, l, f, l.upperTicks);
  // Lines first, the points over them.
  const Anchor a = referenceAnchor(page);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const double v = page.references[i].value;
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 0.7 * l.unit);
    referenceDash(cr, i, l.unit);
    line(cr, f.px(f.x.lo), f.py(a.y0 + v * (f.x.lo - a.x0)), f.px(f.x.hi),
         f.py(a.y0 + v * (f.x.hi - a.x0)));
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, lineColourOf(i));
    cairo_set_line_width(cr, 0.9 * l.unit);
    line(cr, f.px(t.fitFirstX), f.py(t.intercept + t.slope * t.fitFirstX), f.px(t.fitLastX),
         f.py(t.intercept + t.slope * t.fitLastX));
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, colourOf(i), 0.75);
    for (std::size_t j = 0; j < t.x.size(); ++j) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, f.px(t.x[j]), f.py(t.y[j]), kPointRadius * l.unit, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  cairo_restore(cr);
}

void drawLowerPanel(cairo_t* cr, const PlotPage& page, const Layout& l) {
  const Frame& f = l.lower;
  clipTo(cr, f);
  shadeFitRange(cr, page, f);
  grid(cr, l, f, l.lowerTicks);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 0.7 * l.unit);
    referenceDash(cr, i, l.unit);
    const double y = f.py(page.references[i].value);
    line(cr, f.left, y, f.right(), y);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, lineColourOf(i));
    cairo_set_line_width(cr, 0.9 * l.unit);
    line(cr, f.px(t.fitFirstX), f.py(t.slope), f.px(t.fitLastX), f.py(t.slope));
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, colourOf(i), 0.9);
    cairo_set_line_width(cr, 0.8 * l.unit);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    bool drawing = false;
    for (std::size_t j = 0; j < t.localX.size(); ++j) {
      if (!std::isfinite(t.localSlope[j])) {
        drawing = false;
        continue;
      }
      const double px = f.px(t.localX[j]);
      const double py = f.py(t.localSlope[j]);
      if (drawing) {
        cairo_line_to(cr, px, py);
      } else {
        cairo_move_to(cr, px, py);
      }
      drawing = true;
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// The panels' frames, in the axes' dark grey.
void strokeFrames(cairo_t* cr, double unit, std::initializer_list<const Frame*> frames) {
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 0.6 * unit);
  for (const Frame* f : frames) {
    cairo_rectangle(cr, f->left, f->top, f->width, f->height);
    cairo_stroke(cr);
  }
}

// The lag scale above a panel: ticks up from its top edge, their numbers on
// `baseline` (the size is the caller's).
void drawLagScale(Canvas& c, const Frame& f, const std::vector<Tick>& ticks, double baseline,
                  double font, double unit, double small) {
  cairo_t* cr = c.cr();
  cairo_set_line_width(cr, 0.5 * unit);
  for (const Tick& t : ticks)
    line(cr, f.px(t.value), f.top, f.px(t.value), f.top - (t.major ? 0.3 : 0.15) * font);
  c.setSize(small);
  for (const Tick& t : ticks)
    if (!t.label.empty()) c.text(TextKind::kAxisNumber, t.label, f.px(t.value), baseline, 0.5);
}

// A horizontal axis's numbers under a panel, centred on their ticks.
void drawXNumbers(Canvas& c, const Frame& f, const std::vector<Tick>& ticks, double baseline) {
  for (const Tick& t : ticks)
    if (!t.label.empty()) c.text(TextKind::kAxisNumber, t.label, f.px(t.value), baseline, 0.5);
}

// A vertical axis's numbers, ending at `right`, centred on their ticks.
void drawYNumbers(Canvas& c, const Frame& f, const std::vector<Tick>& ticks, double right,
                  double digit) {
  for (const Tick& t : ticks)
    if (!t.label.empty())
      c.text(TextKind::kAxisNumber, t.label, right, f.py(t.value) + digit / 2, 1.0);
}

// A translucent white box with a light frame, so the points under it still
// show (the legend, the key).
void translucentBox(cairo_t* cr, const PlotBox& b, double unit) {
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
  cairo_set_line_width(cr, 0.4 * unit);
  cairo_stroke(cr);
}

void drawAxes(Canvas& c, const Layout& l) {
  strokeFrames(c.cr(), l.unit, {&l.upper, &l.lower});
  drawLagScale(c, l.upper, l.lagTicks, l.lagBaseline, l.font, l.unit, l.small);
  drawXNumbers(c, l.lower, l.xTicks, l.numberBaseline);
  drawYNumbers(c, l.upper, l.upperTicks, l.yNumbersRight, l.smallLine.digit);
  drawYNumbers(c, l.lower, l.lowerTicks, l.yNumbersRight, l.smallLine.digit);
  c.setSize(l.font);
  c.text(TextKind::kAxisTitle, "lag k", l.lagTitleRight, l.lagBaseline, 1.0);
  c.text(TextKind::kAxisTitle, "ln k", l.lnTitleRight, l.numberBaseline, 1.0);
  if (!l.upperTitle.empty())
    c.upwardText(TextKind::kAxisTitle, l.upperTitle, l.yTitleCentre,
                 l.upper.top + l.upper.height / 2);
  if (!l.lowerTitle.empty())
    c.upwardText(TextKind::kAxisTitle, l.lowerTitle, l.yTitleCentre,
                 l.lower.top + l.lower.height / 2);
}

// The legend on a translucent white box, so the points under it still show.
void drawLegend(Canvas& c, const Layout& l) {
  if (l.legend.rows.empty()) return;
  cairo_t* cr = c.cr();
  const PlotBox& b = l.legend.box;
  translucentBox(cr, b, l.unit);
  c.setSize(l.small);
  double baseline = b.top + l.legendPad + l.smallLine.above;
  const double textLeft = b.left + l.legendPad + l.legendSample;
  for (const LegendRow& r : l.legend.rows) {
    if (r.table >= 0) {
      const double y = baseline - l.smallLine.digit / 2;
      setColour(cr, lineColourOf(static_cast<std::size_t>(r.table)));
      cairo_set_line_width(cr, 0.9 * l.unit);
      line(cr, b.left + l.legendPad, y, b.left + l.legendPad + 1.5 * l.font, y);
      setColour(cr, colourOf(static_cast<std::size_t>(r.table)), 0.75);
      cairo_new_sub_path(cr);
      cairo_arc(cr, b.left + l.legendPad + 0.75 * l.font, y, 1.4 * l.unit, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    c.text(TextKind::kLegend, r.text, textLeft, baseline, 0.0);
    baseline += l.legendRowHeight;
  }
}

void drawReferenceLabels(Canvas& c, const Layout& l) {
  c.setSize(l.small);
  cairo_set_source_rgb(c.cr(), 0.2, 0.2, 0.2);
  for (const ReferenceLabel& r : l.referenceLabels) {
    if (!r.shown) continue;
    const PlotBox ink = c.box(r.text, 0, 0, 0);
    c.text(TextKind::kReference, r.text, r.box.left, r.box.top - ink.top, 0.0);
  }
}

PlacedPanel placed(const Frame& f) {
  return {f.box(), f.x.lo, f.x.hi, f.y.lo, f.y.hi};
}

// --- The figure of every order -------------------------------------------
//
// Two panels: the curves ln(S_q(k) / S_q(k0)) against ln k and the exponents
// zeta(q) against q. Side by side when the page is about as wide as it is
// tall or wider and both panels can be at least seven font sizes wide (a
// journal column can): the fan of curves then has the page's height, which
// it needs more than width. Else the curves above the exponents. Each curve
// is named at its end, in a column right of its panel, so that the names
// never cover a point. The key of the exponents' lines and markers goes
// under their panel when side by side (a column's panel is too narrow to
// hold it without hiding marks), else inside it, in a band above the marks.

// A flagged order's colour, in both panels: its moment may be infinite, so
// it is drawn hollow and grey, not as a point of the spectrum.
constexpr Rgb kFlaggedGrey = {0.6, 0.6, 0.6};

Rgb orderColour(const PlotOrder& o, std::size_t i) {
  return o.momentMayBeInfinite ? kFlaggedGrey : colourOf(i);
}

Rgb orderLineColour(const PlotOrder& o, std::size_t i) {
  return o.momentMayBeInfinite ? kFlaggedGrey : lineColourOf(i);
}

// An order as the labels show it: 2, 2.5, 0.25.
std::string orderText(double q) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", q);
  return buf;
}

std::string fixed(double v, int places) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// A reference slope r of the second order's curve (--ref) is, in the
// exponents' panel, the monofractal line with zeta(2) = r: zeta(q) = r q / 2.
double referenceZeta(const ReferenceSlope& r, double q) {
  return r.value * q / 2;
}

double logNormalZeta(const PlotOrders& o, double q) {
  return (o.logNormalH + o.lambda2 / 2) * q - o.lambda2 * q * q / 2;
}

bool hasLogNormal(const PlotOrders& o) {
  return std::isfinite(o.lambda2) && std::isfinite(o.logNormalH);
}

enum class KeySample { kInterval, kMonofractal, kReference, kLogNormal, kFlagged };

struct KeyRow {
  std::string text;
  KeySample sample;
  std::size_t reference = 0;  // which, for a reference's row
};

struct OrderLabel {
  std::string text;
  std::size_t order = 0;
  PlotBox box;  // ink box
};

struct OrdersLayout {
  double font = 0.0, small = 0.0, unit = 1.0;
  LineMetrics titleLine, smallLine;
  bool sideBySide = true;
  bool keyOutside = false;  // under the exponents' numbers, not inside their panel
  Frame curves, exponents;
  double lagBaseline = 0.0;        // the lag numbers above the curves
  double curvesBaseline = 0.0;     // the ln k numbers below them
  double exponentsBaseline = 0.0;  // the q numbers below the exponents
  std::vector<Tick> lagTicks, lnTicks, curveTicks, qTicks, zetaTicks;
  std::string curvesTitle, zetaTitle;
  double curvesNumbersRight = 0.0, curvesTitleCentre = 0.0;
  double zetaNumbersRight = 0.0, zetaTitleCentre = 0.0;
  double lagTitleRight = 0.0, lnTitleRight = 0.0, qTitleRight = 0.0;
  std::vector<OrderLabel> labels;
  PlotBox keyBox;
  std::vector<KeyRow> key;
  double keyPad = 0.0, keySample = 0.0, keyRowHeight = 0.0;
};

double fittedEnd(const PlotOrder& o, double x) {
  return o.intercept + o.zeta * x;
}

// How much of the exponents' panel a box would hide: the markers, the
// intervals, and points along the lines and the curve.
int hiddenInExponents(const PlotPage& page, const Frame& f, const PlotBox& b) {
  const PlotOrders& orders = page.orders;
  int n = 0;
  for (const PlotOrder& o : orders.curves) {
    // A marker or an interval hidden costs more than a stretch of line.
    n += 50 * holds(b, f.px(o.q), f.py(o.zeta));
    if (std::isfinite(o.ciLow)) {
      n += 10 * (holds(b, f.px(o.q), f.py(o.ciLow)) + holds(b, f.px(o.q), f.py(o.ciHigh)));
      n += 20 * crosses(b, f.px(o.q), f.py(o.ciLow), f.px(o.q), f.py(o.ciHigh));
    }
  }
  for (int s = 0; s <= 100; ++s) {
    const double q = f.x.lo + (f.x.hi - f.x.lo) * s / 100;
    const double mono = orders.hurst * q;
    if (mono >= f.y.lo && mono <= f.y.hi) n += holds(b, f.px(q), f.py(mono));
    for (const ReferenceSlope& r : page.references) {
      const double v = referenceZeta(r, q);
      if (v >= f.y.lo && v <= f.y.hi) n += holds(b, f.px(q), f.py(v));
    }
    if (!hasLogNormal(orders)) continue;
    const double curve = logNormalZeta(orders, q);
    if (curve >= f.y.lo && curve <= f.y.hi) n += holds(b, f.px(q), f.py(curve));
  }
  return n;
}

// The key of the exponents' panel: a row for the intervals, the monofractal
// line, the log-normal curve when there is one and the flagged orders when
// there are any, each in the longest of its wordings that fits.
struct KeyWanted {
  std::vector<std::string> wordings;  // the longest first
  KeySample sample;
  int priority;  // the lowest is given up first when rows are short
  std::size_t reference = 0;
};

std::vector<KeyWanted> keyWanted(const PlotPage& page) {
  const PlotOrders& orders = page.orders;
  std::vector<KeyWanted> wanted;
  bool intervals = false, flagged = false;
  for (const PlotOrder& o : orders.curves) {
    intervals = intervals || std::isfinite(o.ciLow);
    flagged = flagged || o.momentMayBeInfinite;
  }
  const std::string h = fixed(orders.hurst, 3);
  if (intervals)
    wanted.push_back(
        {{"\u03b6(q), 95 % interval", "95 % interval", "95 %"}, KeySample::kInterval, 0});
  wanted.push_back(
      {{"q H, H = \u03b6(2)/2 = " + h, "q H, H = " + h, "q H"}, KeySample::kMonofractal, 3});
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const std::string r = drawable(page.references[i].label);
    wanted.push_back(
        {{"monofractal, \u03b6(2) = " + r, "\u03b6(2) = " + r}, KeySample::kReference, 2, i});
  }
  if (hasLogNormal(orders)) {
    const std::string lambda = fixed(orders.lambda2, 3);
    wanted.push_back({{"log-normal, \u03bb\u00b2 = " + lambda, "\u03bb\u00b2 = " + lambda},
                      KeySample::kLogNormal,
                      1});
  }
  if (flagged)
    wanted.push_back({{"moment may be infinite", "moment may be \u221e", "may be \u221e"},
                      KeySample::kFlagged,
                      4});
  return wanted;
}

double keyHeight(const OrdersLayout& l, std::size_t rows) {
  return static_cast<double>(rows) * l.keyRowHeight - (l.keyRowHeight - l.smallLine.height()) +
         2 * l.keyPad;
}

// The key's rows for text `room` wide, at most `maxRows` of them (the
// intervals' row given up first, then the curve's, then the references'),
// each in the longest
// wording that fits, cut in its middle when none does; and the box's width.
double layOutKeyRows(const PlotPage& page, OrdersLayout& l, Canvas& c, double room,
                     std::size_t maxRows) {
  c.setSize(l.small);
  l.key.clear();
  if (room <= 0 || maxRows == 0) return 0.0;
  std::vector<KeyWanted> wanted = keyWanted(page);
  while (wanted.size() > maxRows) {
    wanted.erase(std::min_element(
        wanted.begin(), wanted.end(),
        [](const KeyWanted& a, const KeyWanted& b) { return a.priority < b.priority; }));
  }
  for (const KeyWanted& w : wanted) {
    std::string text;
    for (const std::string& t : w.wordings) {
      if (c.width(t) <= room) {
        text = t;
        break;
      }
    }
    if (text.empty()) text = c.fitted(w.wordings.back(), room);
    if (!text.empty()) l.key.push_back({text, w.sample, w.reference});
  }
  double widest = 0.0;
  for (const KeyRow& r : l.key)
    widest = std::max(widest, c.width(r.text));
  return widest + 2 * l.keyPad + l.keySample;
}

// The key inside the exponents' panel, no taller than a little over half of
// it, in the corner where it hides the fewest marks.
void layOutKeyInside(const PlotPage& page, OrdersLayout& l, Canvas& c) {
  const Frame& f = l.exponents;
  const double inset = 0.3 * l.font;
  const double room = f.width - 2 * inset - 2 * l.keyPad - l.keySample;
  const double tallest = std::min(f.height - 2 * inset, 0.55 * f.height) - 2 * l.keyPad +
                         (l.keyRowHeight - l.smallLine.height());
  const auto rows = static_cast<std::size_t>(std::max(0.0, std::floor(tallest / l.keyRowHeight)));
  const double w = layOutKeyRows(page, l, c, room, rows);
  if (l.key.empty()) return;
  const double height = keyHeight(l, l.key.size());
  const PlotBox corners[] = {
      {f.left + inset, f.top + inset, f.left + inset + w, f.top + inset + height},
      {f.right() - inset - w, f.bottom() - inset - height, f.right() - inset, f.bottom() - inset},
      {f.right() - inset - w, f.top + inset, f.right() - inset, f.top + inset + height},
      {f.left + inset, f.bottom() - inset - height, f.left + inset + w, f.bottom() - inset},
  };
  int best = -1, fewest = 0;
  for (int i = 0; i < 4; ++i) {
    const int n = hiddenInExponents(page, f, corners[i]);
    if (best < 0 || n < fewest) best = i, fewest = n;
  }
  l.keyBox = corners[best];
}

// Each curve's name beside the end of its fitted line, in the column right
// of the curves' panel: moved apart where the ends lie closer than a line of
// text, and, when the column cannot hold them all, only every second (third,
// ...) order named, the last always among them.
void layOutOrderLabels(const PlotPage& page, OrdersLayout& l, Canvas& c,
                       const std::vector<std::string>& texts, double columnLeft) {
  const PlotOrders& orders = page.orders;
  c.setSize(l.small);
  const Frame& f = l.curves;
  const std::size_t n = orders.curves.size();
  const double spacing = 0.15 * l.font;
  for (std::size_t every = 1; every <= n; ++every) {
    std::vector<OrderLabel> labels;
    std::vector<double> centre;
    for (std::size_t i = 0; i < n; ++i) {
      if ((n - 1 - i) % every != 0) continue;
      OrderLabel label{texts[i], i, c.box(texts[i], columnLeft, 0, 0)};
      const double h = label.box.bottom - label.box.top;
      const double y = f.py(fittedEnd(orders.curves[i], orders.fitLastX));
      centre.push_back(std::clamp(y, f.top + h / 2, f.bottom() - h / 2));
      labels.push_back(label);
    }
    // Top to bottom on the page, then pushed down past each other, then up
    // from the frame's bottom.
    std::vector<std::size_t> by(labels.size());
    for (std::size_t i = 0; i < by.size(); ++i)
      by[i] = i;
    std::sort(by.begin(), by.end(), [&](std::size_t a, std::size_t b) {
      return centre[a] < centre[b] || (centre[a] == centre[b] && a > b);
    });
    const auto heightOf = [&](std::size_t i) { return labels[i].box.bottom - labels[i].box.top; };
    for (std::size_t j = 1; j < by.size(); ++j) {
      const std::size_t a = by[j - 1], b = by[j];
      centre[b] = std::max(centre[b], centre[a] + (heightOf(a) + heightOf(b)) / 2 + spacing);
    }
    for (std::size_t j = by.size(); j-- > 0;) {
      const std::size_t b = by[j];
      const double limit =
          j + 1 < by.size() ? centre[by[j + 1]] - (heightOf(by[j + 1]) + heightOf(b)) / 2 - spacing
                            : f.bottom() - heightOf(b) / 2;
      centre[b] = std::min(centre[b], limit);
    }
    if (!by.empty() && centre[by.front()] - heightOf(by.front()) / 2 < f.top - 1e-9) continue;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const double h = heightOf(i);
      labels[i].box.top = centre[i] - h / 2;
      labels[i].box.bottom = centre[i] + h / 2;
    }
    l.labels = labels;
    return;
  }
  l.labels.clear();
}

OrdersLayout layOutOrders(const PlotPage& page, const PlotStyle& style, Canvas& c) {
  const PlotOrders& orders = page.orders;
  OrdersLayout l;
  l.font = style.fontSize;
  l.small = 0.9 * style.fontSize;
  l.unit = style.fontSize / 8.0;
  c.setSize(l.font);
  l.titleLine = c.metrics();
  c.setSize(l.small);
  l.smallLine = c.metrics();
  const double f = l.font;
  const double margin = 0.3 * f;
  const double tick = 0.3 * f;
  const double row = std::max(l.titleLine.height(), l.smallLine.height());
  const double above = std::max(l.titleLine.above, l.smallLine.above);
  const double below = std::max(l.titleLine.below, l.smallLine.below);
  const double numberGap = 0.3 * f;
  const double panelGap = 0.5 * f;

  // Data ranges.
  l.curves.x.add(orders.fitFirstX);
  l.curves.x.add(orders.fitLastX);
  for (const PlotOrder& o : orders.curves) {
    for (double v : o.x)
      l.curves.x.add(v);
    for (double v : o.y)
      l.curves.y.add(v);
    l.curves.y.add(fittedEnd(o, orders.fitFirstX));
    l.curves.y.add(fittedEnd(o, orders.fitLastX));
  }
  l.curves.x.pad(0.03);
  l.curves.y.pad(0.04);
  double qMax = 0.0;
  l.exponents.x.add(0.0);
  l.exponents.y.add(0.0);
  for (const PlotOrder& o : orders.curves) {
    qMax = std::max(qMax, o.q);
    l.exponents.x.add(o.q);
    l.exponents.y.add(o.zeta);
    l.exponents.y.add(o.ciLow);
    l.exponents.y.add(o.ciHigh);
  }
  l.exponents.y.add(orders.hurst * qMax);
  for (const ReferenceSlope& r : page.references)
    l.exponents.y.add(referenceZeta(r, qMax));
  if (hasLogNormal(orders))
    for (int s = 0; s <= 50; ++s)
      l.exponents.y.add(logNormalZeta(orders, qMax * s / 50));
  l.exponents.x.pad(0.08);
  l.exponents.y.pad(0.06);

  // The names at the curves' ends: "q = 3", or the number alone when the
  // longer names would take more than a fifth of the page's width.
  c.setSize(l.small);
  std::vector<std::string> labelTexts;
  double labelWidth = 0.0;
  for (const bool named : {true, false}) {
    labelTexts.clear();
    labelWidth = 0.0;
    for (const PlotOrder& o : orders.curves) {
      labelTexts.push_back((named ? "q = " : "") + orderText(o.q));
      labelWidth = std::max(labelWidth, c.width(labelTexts.back()));
    }
    if (labelWidth <= 0.2 * style.width) break;
  }
  const double labelGap = 0.25 * f;
  const double labelColumn = labelGap + labelWidth;

  // Rows of numbers: the lags above the curves, ln k below them, q below the
  // exponents; side by side the two rows below are one.
  l.lagBaseline = margin + above;
  const double top = margin + row + 0.2 * f + tick;
  const double pageBaseline = style.height - margin - below;
  const double bottom = pageBaseline - above - 0.2 * f;
  c.setSize(l.font);
  const double lagTitle = c.width("lag k"), lnTitle = c.width("ln k"), qTitle = c.width("q");
  c.setSize(l.small);
  const double right = margin + c.width("10") / 2;
  const auto numbersWidth = [&](const std::vector<Tick>& ticks) {
    double w = 0.0;
    for (const Tick& t : ticks)
      if (!t.label.empty()) w = std::max(w, c.width(t.label));
    return w;
  };
  // The column of a vertical axis: its turned title, its numbers.
  const auto axisColumn = [&](double numbers) {
    return l.titleLine.height() + 0.35 * f + numbers + numberGap;
  };
  // The first number of a row of ticks, where a title ending before it must end.
  const auto titleRight = [&](const Frame& frame, const std::vector<Tick>& ticks, double baseline,
                              double fallback) {
    for (const Tick& t : ticks)
      if (!t.label.empty())
        return std::min(fallback, c.box(t.label, frame.px(t.value), baseline, 0.5).left - 0.4 * f);
    return fallback;
  };

  l.keyPad = 0.35 * f;
  l.keySample = 1.2 * f + 0.3 * f;  // the sample and the space after it
  l.keyRowHeight = l.smallLine.height() + 0.25 * f;
  const std::vector<KeyWanted> wantedKey = keyWanted(page);
  const std::size_t keyRows = wantedKey.size();
  c.setSize(l.small);
  double fullKeyWidth = 0.0;
  for (const KeyWanted& w : wantedKey)
    fullKeyWidth = std::max(fullKeyWidth, c.width(w.wordings.front()));
  fullKeyWidth += 2 * l.keyPad + l.keySample;
  double keyTop = 0.0, zetaColumn = 0.0;
  const Range exponentsRange = l.exponents.y;
  for (const bool side : {true, false}) {
    l.sideBySide = side;
    l.keyOutside = false;
    if (side) {
      l.curves.top = l.exponents.top = top;
      l.curves.height = l.exponents.height = bottom - top;
      l.curvesBaseline = l.exponentsBaseline = pageBaseline;
      // The key under the exponents' numbers, in their column, while that
      // leaves the panel at least half the curves' height.
      keyTop = style.height - margin - keyHeight(l, keyRows);
      const double baseline = keyTop - 0.4 * f - below;
      const double height = baseline - above - 0.2 * f - top;
      if (height >= 0.5 * l.curves.height) {
        l.keyOutside = true;
        l.exponentsBaseline = baseline;
        l.exponents.height = height;
      }
    } else {
      const double between = 0.2 * f + row + panelGap;
      const double both = bottom - top - between;
      l.curves.top = top;
      l.curves.height = 0.55 * both;
      l.curvesBaseline = l.curves.bottom() + 0.2 * f + above;
      l.exponents.top = l.curves.bottom() + between;
      l.exponents.height = bottom - l.exponents.top;
      l.exponentsBaseline = pageBaseline;
    }
    // A key inside the exponents' panel gets a band of its own above the
    // marks, when that leaves them most of the panel.
    l.exponents.y = exponentsRange;
    const double band = keyHeight(l, keyRows) + 0.6 * f;
    if (!l.keyOutside && band < 0.5 * l.exponents.height) {
      Range& y = l.exponents.y;
      y.hi = y.lo + (y.hi - y.lo) * l.exponents.height / (l.exponents.height - band);
    }
    l.curveTicks = verticalTicks(l.curves, l.smallLine);
    l.zetaTicks = verticalTicks(l.exponents, l.smallLine);
    c.setSize(l.small);
    const double curveNumbers = numbersWidth(l.curveTicks);
    const double zetaNumbers = numbersWidth(l.zetaTicks);
    double left = std::max(margin + axisColumn(curveNumbers),
                           margin + std::max(lagTitle, lnTitle) + numberGap);
    if (!side)
      left = std::max({left, margin + axisColumn(zetaNumbers), margin + qTitle + numberGap});
    zetaColumn = axisColumn(zetaNumbers) + panelGap;
    for (;;) {
      l.curves.left = l.exponents.left = left;
      if (side) {
        // The curves take 55 % of the width the panels share, down to 45 %
        // when the key below the exponents needs that for its longest
        // wordings.
        const double inner = style.width - left - labelColumn - zetaColumn - right;
        const double keyNeeds = fullKeyWidth - zetaColumn + 0.5 * panelGap - right + margin;
        l.curves.width = inner - std::clamp(keyNeeds, 0.45 * inner, 0.55 * inner);
        l.exponents.left = left + l.curves.width + labelColumn + zetaColumn;
        l.exponents.width = inner - l.curves.width;
        l.zetaNumbersRight = l.exponents.left - numberGap;
        l.zetaTitleCentre = l.zetaNumbersRight - zetaNumbers - 0.35 * f - l.titleLine.height() / 2;
      } else {
        l.curves.width = style.width - left - right - labelColumn;
        l.exponents.width = style.width - left - right;
        l.zetaNumbersRight = left - numberGap;
        l.zetaTitleCentre = margin + l.titleLine.height() / 2;
      }
      l.curvesNumbersRight = left - numberGap;
      l.curvesTitleCentre = margin + l.titleLine.height() / 2;
      c.setSize(l.small);
      // Side by side, the ln k numbers end before the exponents' column and
      // the q numbers begin in it, right of its title.
      const double curvesEnd =
          side ? l.curves.right() + labelColumn + 0.5 * panelGap : style.width - margin;
      const double qFrom =
          side ? l.exponents.left - zetaColumn + 0.5 * panelGap + qTitle + 0.4 * f : margin;
      l.lnTicks = horizontalTicks(l.curves, c, l.curvesBaseline, margin, curvesEnd, f);
      l.qTicks =
          horizontalTicks(l.exponents, c, l.exponentsBaseline, qFrom, style.width - margin, f);
      l.lagTicks = lagTicks(l.curves, c, l.lagBaseline, style.width, margin, f);
      l.lagTitleRight = titleRight(l.curves, l.lagTicks, l.lagBaseline, l.curvesNumbersRight);
      l.lnTitleRight = titleRight(l.curves, l.lnTicks, l.curvesBaseline, l.curvesNumbersRight);
      l.qTitleRight = titleRight(l.exponents, l.qTicks, l.exponentsBaseline, l.zetaNumbersRight);
      double lacking =
          std::max(margin + lagTitle - l.lagTitleRight, margin + lnTitle - l.lnTitleRight);
      if (!side) lacking = std::max(lacking, margin + qTitle - l.qTitleRight);
      if (lacking <= 1e-9 || left > style.width / 3) break;
      left += lacking;
    }
    // Side by side needs room for both panels.
    if (!side || (l.curves.width >= 7 * f && l.exponents.width >= 7 * f &&
                  style.width >= 0.9 * style.height))
      break;
  }

  c.setSize(l.font);
  const std::string k0 = std::to_string(orders.normalLag);
  // The longest form of the curves' title that fits; on a panel too short
  // for any, none (a shortened one would name another quantity).
  for (const std::string& t :
       {"ln(S_q(k) / S_q(" + k0 + "))", "ln(S_q(k)/S_q(" + k0 + "))", "ln(S_q/S_q(" + k0 + "))"}) {
    if (c.richWidth(t) > l.curves.height) continue;
    l.curvesTitle = t;
    break;
  }
  l.zetaTitle = fittingTitle(c, {"\u03b6(q)", "\u03b6"}, l.exponents.height);

  layOutOrderLabels(page, l, c, labelTexts, l.curves.right() + labelGap);
  if (l.keyOutside) {
    const double columnLeft = l.exponents.left - zetaColumn + 0.5 * panelGap;
    const double w = layOutKeyRows(
        page, l, c, style.width - margin - columnLeft - 2 * l.keyPad - l.keySample, keyRows);
    const double left = std::max(columnLeft, std::min(l.exponents.left, style.width - margin - w));
    l.keyBox = {left, keyTop, left + w, keyTop + keyHeight(l, l.key.size())};
  } else {
    layOutKeyInside(page, l, c);
  }
  return l;
}

void gridLines(cairo_t* cr, double unit, const Frame& f, const std::vector<Tick>& xTicks,
               const std::vector<Tick>& yTicks) {
  cairo_set_source_rgb(cr, 0.82, 0.82, 0.82);
  cairo_set_line_width(cr, 0.4 * unit);
  for (const Tick& t : xTicks)
    line(cr, f.px(t.value), f.top, f.px(t.value), f.bottom());
  for (const Tick& t : yTicks)
    line(cr, f.left, f.py(t.value), f.right(), f.py(t.value));
}

// A marker of the exponents' panel: filled in the order's colour, or hollow
// and grey for an order whose moment may be infinite.
void orderMarker(cairo_t* cr, double x, double y, double radius, const PlotOrder& o, std::size_t i,
                 double unit) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  if (o.momentMayBeInfinite) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    setColour(cr, kFlaggedGrey);
    cairo_set_line_width(cr, 0.7 * unit);
    cairo_stroke(cr);
  } else {
    setColour(cr, orderColour(o, i));
    cairo_fill(cr);
  }
}

void drawCurves(cairo_t* cr, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  const Frame& f = l.curves;
  clipTo(cr, f);
  cairo_set_source_rgb(cr, 0.925, 0.925, 0.925);
  cairo_rectangle(cr, f.px(orders.fitFirstX), f.top, f.px(orders.fitLastX) - f.px(orders.fitFirstX),
                  f.height);
  cairo_fill(cr);
  gridLines(cr, l.unit, f, l.lnTicks, l.curveTicks);
  // The fitted lines first, the points over them; the flagged orders under
  // the others.
  for (const bool flagged : {true, false}) {
    for (std::size_t i = 0; i < orders.curves.size(); ++i) {
      const PlotOrder& o = orders.curves[i];
      if (o.momentMayBeInfinite != flagged) continue;
      setColour(cr, orderLineColour(o, i));
      cairo_set_line_width(cr, 0.9 * l.unit);
      line(cr, f.px(orders.fitFirstX), f.py(fittedEnd(o, orders.fitFirstX)), f.px(orders.fitLastX),
           f.py(fittedEnd(o, orders.fitLastX)));
    }
  }
  for (const bool flagged : {true, false}) {
    for (std::size_t i = 0; i < orders.curves.size(); ++i) {
      const PlotOrder& o = orders.curves[i];
      if (o.momentMayBeInfinite != flagged) continue;
      for (std::size_t j = 0; j < o.x.size(); ++j) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, f.px(o.x[j]), f.py(o.y[j]), kPointRadius * l.unit, 0, 2 * M_PI);
        if (flagged) {
          setColour(cr, kFlaggedGrey);
          cairo_set_line_width(cr, 0.4 * l.unit);
          cairo_stroke(cr);
        } else {
          setColour(cr, colourOf(i), 0.75);
          cairo_fill(cr);
        }
      }
    }
  }
  cairo_restore(cr);
}

void drawExponents(cairo_t* cr, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  const Frame& f = l.exponents;
  clipTo(cr, f);
  gridLines(cr, l.unit, f, l.qTicks, l.zetaTicks);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
  cairo_set_line_width(cr, 0.8 * l.unit);
  referenceDash(cr, 0, l.unit);
  line(cr, f.px(f.x.lo), f.py(orders.hurst * f.x.lo), f.px(f.x.hi), f.py(orders.hurst * f.x.hi));
  // The references in the dashes after the monofractal line's.
  cairo_set_line_width(cr, 0.7 * l.unit);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const ReferenceSlope& r = page.references[i];
    referenceDash(cr, i + 1, l.unit);
    line(cr, f.px(f.x.lo), f.py(referenceZeta(r, f.x.lo)), f.px(f.x.hi),
         f.py(referenceZeta(r, f.x.hi)));
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  if (hasLogNormal(orders)) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 0.8 * l.unit);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int s = 0; s <= 200; ++s) {
      const double q = f.x.lo + (f.x.hi - f.x.lo) * s / 200;
      const double px = f.px(q), py = f.py(logNormalZeta(orders, q));
      if (s == 0) {
        cairo_move_to(cr, px, py);
      } else {
        cairo_line_to(cr, px, py);
      }
    }
    cairo_stroke(cr);
  }
  const double cap = 0.25 * l.font;
  for (std::size_t i = 0; i < orders.curves.size(); ++i) {
    const PlotOrder& o = orders.curves[i];
    if (!std::isfinite(o.ciLow) || !std::isfinite(o.ciHigh)) continue;
    setColour(cr, orderLineColour(o, i));
    cairo_set_line_width(cr, 0.7 * l.unit);
    const double x = f.px(o.q);
    line(cr, x, f.py(o.ciLow), x, f.py(o.ciHigh));
    line(cr, x - cap / 2, f.py(o.ciLow), x + cap / 2, f.py(o.ciLow));
    line(cr, x - cap / 2, f.py(o.ciHigh), x + cap / 2, f.py(o.ciHigh));
  }
  for (std::size_t i = 0; i < orders.curves.size(); ++i) {
    const PlotOrder& o = orders.curves[i];
    orderMarker(cr, f.px(o.q), f.py(o.zeta), 1.7 * l.unit, o, i, l.unit);
  }
  cairo_restore(cr);
}

void drawOrdersAxes(Canvas& c, const OrdersLayout& l) {
  strokeFrames(c.cr(), l.unit, {&l.curves, &l.exponents});
  drawLagScale(c, l.curves, l.lagTicks, l.lagBaseline, l.font, l.unit, l.small);
  drawXNumbers(c, l.curves, l.lnTicks, l.curvesBaseline);
  drawXNumbers(c, l.exponents, l.qTicks, l.exponentsBaseline);
  drawYNumbers(c, l.curves, l.curveTicks, l.curvesNumbersRight, l.smallLine.digit);
  drawYNumbers(c, l.exponents, l.zetaTicks, l.zetaNumbersRight, l.smallLine.digit);
  c.setSize(l.font);
  c.text(TextKind::kAxisTitle, "lag k", l.lagTitleRight, l.lagBaseline, 1.0);
  c.text(TextKind::kAxisTitle, "ln k", l.lnTitleRight, l.curvesBaseline, 1.0);
  c.text(TextKind::kAxisTitle, "q", l.qTitleRight, l.exponentsBaseline, 1.0);
  if (!l.curvesTitle.empty())
    c.upwardRichText(TextKind::kAxisTitle, l.curvesTitle, l.curvesTitleCentre,
                     l.curves.top + l.curves.height / 2);
  if (!l.zetaTitle.empty())
    c.upwardText(TextKind::kAxisTitle, l.zetaTitle, l.zetaTitleCentre,
                 l.exponents.top + l.exponents.height / 2);
}

void drawOrderLabels(Canvas& c, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  c.setSize(l.small);
  for (const OrderLabel& label : l.labels) {
    const PlotOrder& o = orders.curves[label.order];
    setColour(c.cr(), orderLineColour(o, label.order));
    const PlotBox ink = c.box(label.text, 0, 0, 0);
    c.text(TextKind::kOrderLabel, label.text, label.box.left, label.box.top - ink.top, 0.0);
  }
}

void drawKey(Canvas& c, const PlotPage& page, const OrdersLayout& l) {
  const PlotOrders& orders = page.orders;
  if (l.key.empty()) return;
  cairo_t* cr = c.cr();
  const PlotBox& b = l.keyBox;
  translucentBox(cr, b, l.unit);
  c.setSize(l.small);
  double baseline = b.top + l.keyPad + l.smallLine.above;
  const double sampleLeft = b.left + l.keyPad, sampleWidth = 1.2 * l.font;
  const double middle = sampleLeft + sampleWidth / 2;
  // The interval's sample looks like the first unflagged order with one.
  std::size_t first = 0;
  while (first + 1 < orders.curves.size() &&
         (orders.curves[first].momentMayBeInfinite || !std::isfinite(orders.curves[first].ciLow)))
    ++first;
  PlotOrder flagged;
  flagged.momentMayBeInfinite = true;
  for (const KeyRow& r : l.key) {
    const double y = baseline - l.smallLine.digit / 2;
    switch (r.sample) {
      case KeySample::kInterval: {
        const double half = 0.45 * l.smallLine.height();
        const PlotOrder& o = orders.curves[first];
        setColour(cr, orderLineColour(o, first));
        cairo_set_line_width(cr, 0.7 * l.unit);
        line(cr, middle, y - half, middle, y + half);
        orderMarker(cr, middle, y, 1.7 * l.unit, o, first, l.unit);
        break;
      }
      case KeySample::kMonofractal:
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 0.8 * l.unit);
        referenceDash(cr, 0, l.unit);
        line(cr, sampleLeft, y, sampleLeft + sampleWidth, y);
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      case KeySample::kReference:
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 0.7 * l.unit);
        referenceDash(cr, r.reference + 1, l.unit);
        line(cr, sampleLeft, y, sampleLeft + sampleWidth, y);
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      case KeySample::kLogNormal:
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 0.8 * l.unit);
        line(cr, sampleLeft, y, sampleLeft + sampleWidth, y);
        break;
      case KeySample::kFlagged:
        orderMarker(cr, middle, y, 1.7 * l.unit, flagged, 0, l.unit);
        break;
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    c.text(TextKind::kLegend, r.text, b.left + l.keyPad + l.keySample, baseline, 0.0);
    baseline += l.keyRowHeight;
  }
}

void drawOrdersFigure(Canvas& c, const PlotPage& page, const PlotStyle& style,
                      PlotDrawing& record) {
  const OrdersLayout l = layOutOrders(page, style, c);
  record.curves = placed(l.curves);
  record.exponents = placed(l.exponents);
  if (!l.key.empty()) record.legend = l.keyBox;
  drawCurves(c.cr(), page, l);
  drawExponents(c.cr(), page, l);
  drawOrdersAxes(c, l);
  drawOrderLabels(c, page, l);
  drawKey(c, page, l);
}

void draw(cairo_t* cr, const PlotPage& page, const PlotStyle& style, PlotDrawing& record) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Unhinted, so that text measures the same on every surface and at every
  // resolution, and the layout with it.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  Canvas c(cr, record);
  record.width = style.width;
  record.height = style.height;
  if (!page.orders.curves.empty()) {
    drawOrdersFigure(c, page, style, record);
    return;
  }
  const Layout l = layOut(page, style, c);
  record.upper = placed(l.upper);
  record.lower = placed(l.lower);
  if (!l.legend.rows.empty()) record.legend = l.legend.box;
  drawUpperPanel(cr, page, l);
  drawLowerPanel(cr, page, l);
  drawAxes(c, l);
  drawLegend(c, l);
  drawReferenceLabels(c, l);
}

[[noreturn]] void fail(const std::string& shown, const std::string& reason) {
  throw Error("--plot " + shown + ": cannot write the plot (" + reason + ")");
}

void check(cairo_status_t status, const std::string& shown) {
  if (status != CAIRO_STATUS_SUCCESS) fail(shown, cairo_status_to_string(status));
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The PNG cairo made, with a pHYs chunk after its header (8 bytes of
// signature, 25 of IHDR) that gives its pixels per metre: cairo writes none,
// and without one a document takes the image at 72 or 96 dpi.
std::string withResolution(const std::string& png, int dpi) {
  const std::uint32_t perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  const std::string body = "pHYs" + bigEndian(perMetre) + bigEndian(perMetre) + '\x01';
  const std::string chunk = bigEndian(9) + body + bigEndian(crc32(body));
  return png.substr(0, 33) + chunk + png.substr(33);
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void writeBytes(const std::string& path, const std::string& shown, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail(shown, std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(shown, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fail(shown, std::strerror(errno));
}

// Draws the page onto a surface of `format` that writes to `path`.
void render(const std::string& path, const std::string& shown, PlotFormat format,
            const PlotPage& page, const PlotStyle& style) {
  cairo_surface_t* surface = nullptr;
  double scale = 1.0;
  switch (format) {
    case PlotFormat::kSvg:
      surface = cairo_svg_surface_create(path.c_str(), style.width, style.height);
      break;
    case PlotFormat::kPdf:
      surface = cairo_pdf_surface_create(path.c_str(), style.width, style.height);
      break;
    case PlotFormat::kPng:
      scale = style.dpi / 72.0;
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                           static_cast<int>(std::lround(style.width * scale)),
                                           static_cast<int>(std::lround(style.height * scale)));
      break;
  }
  cairo_status_t status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    check(status, shown);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  PlotDrawing record;
  draw(cr, page, style, record);
  status = cairo_status(cr);
  cairo_destroy(cr);
  std::string png;
  if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::kPng) {
    status = cairo_surface_write_to_png_stream(surface, appendTo, &png);
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  check(status, shown);
  if (format == PlotFormat::kPng) writeBytes(path, shown, withResolution(png, style.dpi));
}

// The hidden file a plot is being drawn into, for the signal handler: a
// Ctrl-C, a kill or a hang-up while it is drawn takes it away before the
// signal ends lagfit as it would have. Only async-signal-safe calls in the
// handler (unlink, signal, raise).
char gDrawing[4096];
volatile std::sig_atomic_t gDrawingSet = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeDrawingAndEnd(int signal) {
  if (gDrawingSet) ::unlink(gDrawing);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Takes the handlers for the time a plot is drawn, and gives the earlier
// ones back; a signal ignored when lagfit started (nohup) stays ignored.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::string& path) {
    if (path.size() >= sizeof gDrawing) return;  // mkstemp's names are far shorter
    std::memcpy(gDrawing, path.c_str(), path.size() + 1);
    gDrawingSet = 1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = removeDrawingAndEnd;
      sigemptyset(&action.sa_mask);
      ::sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  ~RemovedOnSignal() {
    if (!gDrawingSet) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
    gDrawingSet = 0;
  }
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  struct sigaction saved_[std::size(kEndingSignals)] = {};
};

}  // namespace

PlotOrders plotOrdersOf(const FitResult& result, double zeta2) {
  PlotOrders p;
  const FitIntermittency& in = *result.intermittency;
  const std::vector<double>& first = result.orders.front().lnS;
  p.normalLag = in.lags.first;
  while (p.normalLag < static_cast<int>(first.size()) && !std::isfinite(first[p.normalLag - 1]))
    ++p.normalLag;
  p.fitFirstX = std::log(static_cast<double>(in.lags.first));
  p.fitLastX = std::log(static_cast<double>(in.lags.last));
  p.hurst = zeta2 / 2;
  p.lambda2 = in.lambda2;
  p.logNormalH = in.logNormalH;
  for (const FitOrder& e : result.orders) {
    PlotOrder o;
    o.q = e.q;
    o.zeta = e.zeta;
    o.ciLow = e.zetaCi ? e.zetaCi->low : NAN;
    o.ciHigh = e.zetaCi ? e.zetaCi->high : NAN;
    o.momentMayBeInfinite = e.momentMayBeInfinite;
    const double at = e.lnS[static_cast<std::size_t>(p.normalLag - 1)];
    o.intercept = e.intercept - at;
    for (std::size_t k = 1; k <= e.lnS.size(); ++k) {
      if (!std::isfinite(e.lnS[k - 1])) continue;
      o.x.push_back(std::log(static_cast<double>(k)));
      o.y.push_back(e.lnS[k - 1] - at);
    }
    p.curves.push_back(o);
  }
  return p;
}

PlotOrders plotOrdersOf(const stats::MultifractalResult& m) {
  FitResult result;
  stats::addMultifractal(m, result);
  return plotOrdersOf(result, m.zeta2);
}

VerticalRange upperPanelRange(const PlotPage& page) {
  const Range y = upperY(page);
  return {y.lo, y.hi};
}

PlotDrawing drawnPlot(const PlotPage& page, const PlotStyle& style) {
  const cairo_rectangle_t extents{0, 0, style.width, style.height};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_t* cr = cairo_create(surface);
  PlotDrawing record;
  draw(cr, page, style, record);
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw Error(cairo_status_to_string(status));
  return record;
}

void writePlot(const std::string& path, PlotFormat format, const PlotPage& page,
               const PlotStyle& style) {
  // The plot is drawn into a new file beside the target and renamed over it
  // only when whole, so a failure (a full disk) leaves no cut-off plot and
  // an earlier plot of that name stays as it was.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";
  // The ending signals are held from before the hidden file is made until
  // their handlers know its name: one that came between would end lagfit
  // and leave the file behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals)
    sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw Error("--plot " + path + ": cannot write the plot (" + std::strerror(error) + ")");
  }
  // mkstemp makes the file private; a plot gets the permissions of any new
  // file (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int modeSet = ::fchmod(fd, 0666 & ~mask);
  (void)modeSet;  // the private mode is a safe fallback
  ::close(fd);
  const RemovedOnSignal removed(temp);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a signal held comes now, to the handler
  try {
    render(temp, path, format, page, style);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Error("--plot " + path + ": cannot write the plot (" + std::strerror(error) + ")");
  }
}

}  // namespace lagsf::lagfit
