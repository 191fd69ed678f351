// Plot drawing. One drawing routine paints onto any cairo surface; the
// surface decides the format. Sizes are in points (1/72 inch); the PNG is
// drawn at twice that resolution so its text stays sharp.
#include "tools/lagfit/plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lagsf::lagfit {
namespace {

constexpr double kWidth = 720.0;
constexpr double kLeft = 72.0;
constexpr double kRight = 24.0;
constexpr double kTop = 52.0;
constexpr double kUpperHeight = 340.0;
constexpr double kGap = 58.0;
constexpr double kLowerHeight = 150.0;
constexpr double kLegendGap = 52.0;  // from the lower panel to the first legend line
constexpr double kLegendLine = 17.0;

std::vector<std::string> legendLines(const PlotPage& page) {
  std::vector<std::string> lines;
  for (const PlotTable& t : page.tables)
    lines.push_back(t.label);
  for (const ReferenceSlope& r : page.references)
    lines.push_back("reference slope " + r.label);
  return lines;
}

// The page grows with the legend.
double pageHeight(const PlotPage& page) {
  return kTop + kUpperHeight + kGap + kLowerHeight + kLegendGap +
         kLegendLine * static_cast<double>(legendLines(page).size());
}

struct Rgb {
  double r, g, b;
};
// Colours that stay apart for readers with the common colour blindnesses.
constexpr Rgb kPalette[] = {{0.00, 0.45, 0.70}, {0.84, 0.37, 0.00}, {0.00, 0.62, 0.45},
                            {0.80, 0.47, 0.65}, {0.34, 0.71, 0.91}, {0.90, 0.62, 0.00}};

Rgb colourOf(std::size_t i) {
  return kPalette[i % std::size(kPalette)];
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

// A frame maps data coordinates onto a rectangle of the page.
struct Frame {
  double left, top, width, height;
  Range x, y;
  double px(double v) const { return left + (v - x.lo) / (x.hi - x.lo) * width; }
  double py(double v) const { return top + height - (v - y.lo) / (y.hi - y.lo) * height; }
};

double niceStep(double span, int wanted) {
  const double raw = span / wanted;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (raw <= m * mag) return m * mag;
  }
  return 10.0 * mag;
}

std::string number(double v, double step) {
  char buf[32];
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v);
  return buf;
}

void text(cairo_t* cr, double x, double y, const std::string& s, double alignX, double alignY) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_move_to(cr, x - e.x_bearing - e.width * alignX, y - e.y_bearing - e.height * alignY);
  cairo_show_text(cr, s.c_str());
}

// Reference slope i gets a dash pattern of its own, so the legend tells
// them apart.
void referenceDash(cairo_t* cr, std::size_t i) {
  static const double patterns[][4] = {{6, 4, 6, 4}, {2, 3, 2, 3}, {9, 3, 2, 3}, {12, 4, 12, 4}};
  cairo_set_dash(cr, patterns[i % std::size(patterns)], 4, 0);
}

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void axes(cairo_t* cr, const Frame& f, const std::string& xLabel, const std::string& yLabel) {
  cairo_set_font_size(cr, 11.0);
  // Grid and ticks.
  const double xs = niceStep(f.x.hi - f.x.lo, 8);
  const double ys = niceStep(f.y.hi - f.y.lo, 6);
  cairo_set_line_width(cr, 0.5);
  for (double v = std::ceil(f.x.lo / xs) * xs; v <= f.x.hi + 1e-9; v += xs) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, f.px(v), f.top);
    cairo_line_to(cr, f.px(v), f.top + f.height);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, f.px(v), f.top + f.height + 5, number(v, xs), 0.5, 0.0);
  }
  for (double v = std::ceil(f.y.lo / ys) * ys; v <= f.y.hi + 1e-9; v += ys) {
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    cairo_move_to(cr, f.left, f.py(v));
    cairo_line_to(cr, f.left + f.width, f.py(v));
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    text(cr, f.left - 6, f.py(v), number(v, ys), 1.0, 0.5);
  }
  cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_stroke(cr);
  cairo_set_font_size(cr, 12.0);
  text(cr, f.left + f.width / 2, f.top + f.height + 22, xLabel, 0.5, 0.0);
  cairo_save(cr);
  cairo_translate(cr, f.left - 50, f.top + f.height / 2);
  cairo_rotate(cr, -M_PI / 2);
  text(cr, 0, 0, yLabel, 0.5, 0.5);
  cairo_restore(cr);
}

// Lag numbers (1, 10, 100, 1000) above the upper panel, at their ln k.
void lagScale(cairo_t* cr, const Frame& f) {
  cairo_set_font_size(cr, 10.0);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  cairo_set_line_width(cr, 0.8);
  for (int decade = 0; decade <= 4; ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double k = m * std::pow(10.0, decade);
      const double v = std::log(k);
      if (v < f.x.lo || v > f.x.hi) continue;
      const double len = m == 1 ? 5.0 : 2.5;
      cairo_move_to(cr, f.px(v), f.top);
      cairo_line_to(cr, f.px(v), f.top - len);
      cairo_stroke(cr);
      if (m == 1) text(cr, f.px(v), f.top - 7, std::to_string(static_cast<int>(k)), 0.5, 1.0);
    }
  }
  text(cr, f.left + f.width, f.top - 20, "lag k", 1.0, 1.0);
}

// The two panels' frames. The upper panel's vertical range takes in the
// points, each fitted line over its fit range and the reference lines over
// the first table's fit range, so none of them is cut off inside it.
struct Frames {
  Frame upper, lower;
};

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

Frames layout(const PlotPage& page) {
  Frames f{{kLeft, kTop, kWidth - kLeft - kRight, kUpperHeight, {}, {}},
           {kLeft, kTop + kUpperHeight + kGap, kWidth - kLeft - kRight, kLowerHeight, {}, {}}};
  f.upper.x.add(0.0);
  for (const PlotTable& t : page.tables)
    for (double v : t.x)
      f.upper.x.add(v);
  f.upper.y = upperY(page);
  f.upper.x.pad(0.03);
  f.upper.y.pad(0.06);
  f.lower.x = f.upper.x;

  // The local slope scatters widely at the smallest lags; the panel shows
  // the middle 96 % of the values, the fitted slopes and the references.
  std::vector<double> all;
  for (const PlotTable& t : page.tables)
    for (double v : t.localSlope)
      if (std::isfinite(v)) all.push_back(v);
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    f.lower.y.add(all[all.size() * 2 / 100]);
    f.lower.y.add(all[std::min(all.size() - 1, all.size() * 98 / 100)]);
  }
  for (const PlotTable& t : page.tables)
    f.lower.y.add(t.slope);
  for (const ReferenceSlope& r : page.references)
    f.lower.y.add(r.value);
  f.lower.y.pad(0.1);
  return f;
}

void shadeFitRanges(cairo_t* cr, const PlotPage& page, const Frames& f) {
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    for (const Frame* frame : {&f.upper, &f.lower}) {
      setColour(cr, colourOf(i), 0.08);
      cairo_rectangle(cr, frame->px(t.fitFirstX), frame->top,
                      frame->px(t.fitLastX) - frame->px(t.fitFirstX), frame->height);
      cairo_fill(cr);
    }
  }
}

// A line in the table's colour over a black edge, so it stands out from the
// points.
void edgedLine(cairo_t* cr, Rgb colour, double width, double x0, double y0, double x1, double y1) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, width + 1.4);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke_preserve(cr);
  setColour(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void clipTo(cairo_t* cr, const Frame& f) {
  cairo_save(cr);
  cairo_rectangle(cr, f.left, f.top, f.width, f.height);
  cairo_clip(cr);
}

void drawPointsAndFits(cairo_t* cr, const PlotPage& page, const Frame& upper) {
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, colourOf(i), 0.75);
    for (std::size_t j = 0; j < t.x.size(); ++j) {
      cairo_arc(cr, upper.px(t.x[j]), upper.py(t.y[j]), 1.6, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    edgedLine(cr, colourOf(i), 1.8, upper.px(t.fitFirstX),
              upper.py(t.intercept + t.slope * t.fitFirstX), upper.px(t.fitLastX),
              upper.py(t.intercept + t.slope * t.fitLastX));
  }
}

void drawReferenceLines(cairo_t* cr, const PlotPage& page, const Frame& upper) {
  if (page.tables.empty()) return;
  const Anchor a = referenceAnchor(page);
  cairo_set_font_size(cr, 10.0);
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    const ReferenceSlope& r = page.references[i];
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    referenceDash(cr, i);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, upper.px(upper.x.lo), upper.py(a.y0 + r.value * (upper.x.lo - a.x0)));
    cairo_line_to(cr, upper.px(upper.x.hi), upper.py(a.y0 + r.value * (upper.x.hi - a.x0)));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // The label sits where the line leaves the panel.
    double xe = upper.x.hi;
    double ye = a.y0 + r.value * (xe - a.x0);
    if (ye > upper.y.hi || ye < upper.y.lo) {
      ye = ye > upper.y.hi ? upper.y.hi : upper.y.lo;
      xe = a.x0 + (ye - a.y0) / r.value;
    }
    text(cr, upper.px(xe) - 4, upper.py(ye) + 4, "slope " + r.label, 1.0, 0.0);
  }
}

void drawLocalSlopes(cairo_t* cr, const PlotPage& page, const Frame& lower) {
  for (std::size_t i = 0; i < page.references.size(); ++i) {
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    referenceDash(cr, i);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, lower.left, lower.py(page.references[i].value));
    cairo_line_to(cr, lower.left + lower.width, lower.py(page.references[i].value));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  for (std::size_t i = 0; i < page.tables.size(); ++i) {
    const PlotTable& t = page.tables[i];
    setColour(cr, colourOf(i), 0.85);
    cairo_set_line_width(cr, 1.0);
    bool drawing = false;
    for (std::size_t j = 0; j < t.localX.size(); ++j) {
      if (!std::isfinite(t.localSlope[j])) {
        drawing = false;
        continue;
      }
      const double px = lower.px(t.localX[j]);
      const double py = lower.py(t.localSlope[j]);
      if (drawing) {
        cairo_line_to(cr, px, py);
      } else {
        cairo_move_to(cr, px, py);
      }
      drawing = true;
    }
    cairo_stroke(cr);
    edgedLine(cr, colourOf(i), 1.6, lower.px(t.fitFirstX), lower.py(t.slope), lower.px(t.fitLastX),
              lower.py(t.slope));
  }
}

// Legend below the panels, where it hides no point: one line per table,
// then one per reference slope.
void drawLegend(cairo_t* cr, const PlotPage& page, const Frame& lower) {
  cairo_set_font_size(cr, 11.0);
  const double lx = kLeft;
  double ly = lower.top + lower.height + kLegendGap;
  const std::vector<std::string> lines = legendLines(page);
  for (std::size_t i = 0; i < lines.size(); ++i, ly += kLegendLine) {
    if (i < page.tables.size()) {
      setColour(cr, colourOf(i));
      cairo_set_line_width(cr, 2.5);
    } else {
      cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
      referenceDash(cr, i - page.tables.size());
      cairo_set_line_width(cr, 1.0);
    }
    cairo_move_to(cr, lx, ly);
    cairo_line_to(cr, lx + 24, ly);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, lx + 30, ly, lines[i], 0.0, 0.5);
  }
}

void drawTitles(cairo_t* cr, const PlotPage& page, const Frame& lower) {
  cairo_set_font_size(cr, 13.0);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  text(cr, kLeft, 8, page.yLabel + " against ln k, fit range shaded", 0.0, 0.0);
  cairo_set_font_size(cr, 11.0);
  text(cr, kLeft, lower.top - 8, "local slope d ln S / d ln k (a twentieth of a decade each side)",
       0.0, 1.0);
}

void draw(cairo_t* cr, const PlotPage& page) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const Frames f = layout(page);
  shadeFitRanges(cr, page, f);
  axes(cr, f.upper, "ln k", page.yLabel);
  axes(cr, f.lower, "ln k", "local slope");
  lagScale(cr, f.upper);
  clipTo(cr, f.upper);
  drawPointsAndFits(cr, page, f.upper);
  drawReferenceLines(cr, page, f.upper);
  cairo_restore(cr);
  clipTo(cr, f.lower);
  drawLocalSlopes(cr, page, f.lower);
  cairo_restore(cr);
  drawLegend(cr, page, f.lower);
  drawTitles(cr, page, f.lower);
}

void check(cairo_status_t status, const std::string& path) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw Error("--plot " + path + ": cannot write the plot (" + cairo_status_to_string(status) +
                ")");
  }
}

// Draws the page onto a surface of `format` that writes to `path`.
void render(const std::string& path, const std::string& shown, PlotFormat format,
            const PlotPage& page) {
  cairo_surface_t* surface = nullptr;
  double scale = 1.0;
  const double height = pageHeight(page);
  switch (format) {
    case PlotFormat::kSvg:
      surface = cairo_svg_surface_create(path.c_str(), kWidth, height);
      break;
    case PlotFormat::kPdf:
      surface = cairo_pdf_surface_create(path.c_str(), kWidth, height);
      break;
    case PlotFormat::kPng:
      scale = 2.0;
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth * scale),
                                           static_cast<int>(height * scale));
      break;
  }
  cairo_status_t status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    check(status, shown);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  draw(cr, page);
  status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::kPng) {
    status = cairo_surface_write_to_png(surface, path.c_str());
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  check(status, shown);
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

VerticalRange upperPanelRange(const PlotPage& page) {
  const Range y = upperY(page);
  return {y.lo, y.hi};
}

void writePlot(const std::string& path, PlotFormat format, const PlotPage& page) {
  // The plot is drawn into a new file beside the target and renamed over it
  // only when whole, so a failure (a full disk) leaves no cut-off plot and
  // an earlier plot of that name stays as it was.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    throw Error("--plot " + path + ": cannot write the plot (" + std::strerror(errno) + ")");
  }
  // mkstemp makes the file private; a plot gets the permissions of any new
  // file (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int modeSet = ::fchmod(fd, 0666 & ~mask);
  (void)modeSet;  // the private mode is a safe fallback
  ::close(fd);
  const RemovedOnSignal removed(temp);
  try {
    render(temp, path, format, page);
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
