// The plot's text (see the header): the UTF-8 filter, the metrics and the
// canvas.
#include "tools/lagfit/plot_text.h"

#include <algorithm>
#include <cmath>

namespace lagsf::lagfit::plotting {
namespace {

// The byte count of the character `lead` begins by its form; 0 for a byte
// that begins none.
std::size_t sequenceLength(unsigned char lead) {
  return lead < 0x80           ? 1
         : (lead >> 5) == 0x6  ? 2
         : (lead >> 4) == 0xE  ? 3
         : (lead >> 3) == 0x1E ? 4
                               : 0;
}

// Whether the n bytes at s[i] are one character cairo draws: continuation
// bytes after the lead, no overlong form, surrogate or code point past
// U+10FFFF, no noncharacter (U+FDD0 to U+FDEF and the last two of every
// plane, which cairo refuses as it refuses malformed text), and no control
// character.
bool wellFormed(const std::string& s, std::size_t i, std::size_t n) {
  const auto c = static_cast<unsigned char>(s[i]);
  bool ok = n > 0 && i + n <= s.size();
  for (std::size_t k = 1; ok && k < n; ++k)
    ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  if (ok && n > 1) {
    unsigned cp = c & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = cp >= least[n] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) &&
         (cp < 0xFDD0 || cp > 0xFDEF) && (cp & 0xFFFE) != 0xFFFE;
  }
  return ok && c >= 0x20;  // a control character draws nothing readable
}

// Calls `f(run, size, shift)` for each run of `s` at text size `size`: the
// plain runs at that size, each subscript at 0.7 of it and 0.22 of it lower.
template <typename F>
void forEachRun(const std::string& s, double size, F f) {
  std::string plain;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '_' && i + 1 < s.size()) {
      if (!plain.empty()) f(plain, size, 0.0);
      plain.clear();
      f(s.substr(i + 1, 1), 0.7 * size, 0.22 * size);
      ++i;
      continue;
    }
    plain += s[i];
  }
  if (!plain.empty()) f(plain, size, 0.0);
}

}  // namespace

std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = sequenceLength(static_cast<unsigned char>(s[i]));
    const bool ok = wellFormed(s, i, n);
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

void Canvas::setSize(double size) {
  cairo_set_font_size(cr_, size);
  size_ = size;
}

LineMetrics Canvas::metrics() const {
  cairo_text_extents_t e, d;
  cairo_text_extents(cr_, "(dlgkp0", &e);
  cairo_text_extents(cr_, "0", &d);
  return {-e.y_bearing, e.height + e.y_bearing, d.height};
}

double Canvas::width(const std::string& s) const {
  cairo_text_extents_t e;
  cairo_text_extents(cr_, s.c_str(), &e);
  return e.width;
}

PlotBox Canvas::box(const std::string& s, double x, double baseline, double alignX) const {
  cairo_text_extents_t e;
  cairo_text_extents(cr_, s.c_str(), &e);
  const double left = x - e.width * alignX;
  return {left, baseline + e.y_bearing, left + e.width, baseline + e.y_bearing + e.height};
}

PlotBox Canvas::text(TextKind kind, const std::string& s, double x, double baseline,
                     double alignX) {
  cairo_text_extents_t e;
  cairo_text_extents(cr_, s.c_str(), &e);
  const PlotBox b = box(s, x, baseline, alignX);
  cairo_move_to(cr_, b.left - e.x_bearing, baseline);
  cairo_show_text(cr_, s.c_str());
  record_.texts.push_back({kind, s, size_, b});
  return b;
}

PlotBox Canvas::upwardText(TextKind kind, const std::string& s, double cx, double cy) {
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

Canvas::RichInk Canvas::richInk(const std::string& s) const {
  RichInk ink{INFINITY, INFINITY, -INFINITY, -INFINITY};
  double pen = 0.0;
  forEachRun(s, size_, [&](const std::string& run, double size, double shift) {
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

double Canvas::richWidth(const std::string& s) const {
  const RichInk ink = richInk(s);
  return ink.right - ink.left;
}

PlotBox Canvas::upwardRichText(TextKind kind, const std::string& s, double cx, double cy) {
  const RichInk ink = richInk(s);
  const double w = ink.right - ink.left, h = ink.bottom - ink.top;
  const PlotBox b{cx - h / 2, cy - w / 2, cx + h / 2, cy + w / 2};
  cairo_save(cr_);
  cairo_translate(cr_, b.left - ink.top, b.bottom + ink.left);
  cairo_rotate(cr_, -M_PI / 2);
  double pen = 0.0;
  forEachRun(s, size_, [&](const std::string& run, double size, double shift) {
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

std::string Canvas::fitted(const std::string& s, double room, const std::string& suffix) const {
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

std::string fittingTitle(const Canvas& c, const std::vector<std::string>& candidates, double room) {
  for (const std::string& t : candidates)
    if (c.width(t) <= room) return t;
  return c.fitted(candidates.back(), room);
}

}  // namespace lagsf::lagfit::plotting
