// The plot's drawing: one routine that paints a page onto any cairo context
// (the surface decides the format): the white page, the text's font and
// options, then the figure its layout placed: the second-order figure, or
// with orders the figure of every order.
//
// It never chooses a place or a size (the layout does), and never makes,
// writes or names a file (the caller's surface is where the drawing goes).
#pragma once

#include <cairo.h>

#include "tools/lagfit/plot.h"

namespace lagsf::lagfit::plotting {

// Draws `page` in `style` on `cr` (its units points, scaled by the caller
// for a PNG's pixels) and records in `record` what went where. A failure
// of cairo is left in `cr`'s status for the caller to read; nothing else
// can fail.
void draw(cairo_t* cr, const PlotPage& page, const PlotStyle& style, PlotDrawing& record);

}  // namespace lagsf::lagfit::plotting
