// The plot's text: the filter that makes any bytes drawable as UTF-8, the
// metrics of a line of text at a font size, and the canvas that measures
// text, draws it (level, turned upwards, with subscripts) and records where
// each went in the drawing's record.
//
// Every text reaches cairo through here, measured with the font options the
// drawing set (unhinted), so that layout and drawing see the same widths.
// It never chooses a place or a size for a text (the layout does), and never
// draws anything but text.
#pragma once

#include <string>
#include <vector>

#include <cairo.h>

#include "tools/lagfit/plot.h"

namespace lagsf::lagfit::plotting {

// The text split into its UTF-8 characters. Every byte that does not begin
// a well-formed character (a stray continuation byte, a cut sequence, an
// overlong form, a surrogate, a code point past U+10FFFF, a noncharacter
// such as U+FFFF, a control character) is taken as "?": cairo refuses to
// draw such text, and a table's name is whatever bytes its file name has.
std::vector<std::string> characters(const std::string& s);

// The text with those bytes replaced: `characters` joined.
std::string drawable(const std::string& s);

// How far the ink of any text reaches above and below its baseline, and
// the height of a digit, at one font size.
struct LineMetrics {
  double above = 0.0, below = 0.0, digit = 0.0;
  double height() const { return above + below; }
};

// Measures and draws text on a cairo context at the size last set, and
// records each text drawn (its kind, size and ink box) in `record`. The
// texts given must be drawable (see `drawable`); lagfit's own words are.
class Canvas {
 public:
  Canvas(cairo_t* cr, PlotDrawing& record) : cr_(cr), record_(record) {}

  cairo_t* cr() const { return cr_; }

  void setSize(double size);
  double size() const { return size_; }

  LineMetrics metrics() const;
  // The width of the ink of `s`.
  double width(const std::string& s) const;

  // The ink box `s` gets with its baseline at `baseline` and the left edge of
  // its ink at x - alignX * its width.
  PlotBox box(const std::string& s, double x, double baseline, double alignX) const;

  // Draws `s` where `box` puts it and returns its ink box.
  PlotBox text(TextKind kind, const std::string& s, double x, double baseline, double alignX);

  // `s` turned a quarter to the left (it reads upwards), its ink box
  // centred on (cx, cy).
  PlotBox upwardText(TextKind kind, const std::string& s, double cx, double cy);

  // Text with subscripts: "_q" sets the one character after the underscore
  // smaller and lowered, so that "S_q(k)" reads as S with a subscript q. Only
  // titles lagfit writes itself take this form (a file name may hold "_").
  // The width of its ink; 0 for an empty text.
  double richWidth(const std::string& s) const;
  // A text with subscripts turned a quarter to the left, as upwardText.
  PlotBox upwardRichText(TextKind kind, const std::string& s, double cx, double cy);

  // `s` followed by `suffix`, `s` cut in its middle (an ellipsis in place of
  // what is left out) until the whole is at most `room` wide; empty when not
  // even the ellipsis fits.
  std::string fitted(const std::string& s, double room, const std::string& suffix = "") const;

 private:
  // The ink of a text with subscripts, from its pen position, y down.
  struct RichInk {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  };
  RichInk richInk(const std::string& s) const;

  cairo_t* cr_;
  PlotDrawing& record_;
  double size_ = 0.0;
};

// The first of `candidates` (the longest first) whose width fits `room`,
// else the last cut in its middle to fit (empty when nothing fits).
// `candidates` must not be empty.
std::string fittingTitle(const Canvas& c, const std::vector<std::string>& candidates, double room);

}  // namespace lagsf::lagfit::plotting
