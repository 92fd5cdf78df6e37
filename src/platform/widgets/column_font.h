#pragma once
// A font for a line of numbers that runs of blanks space out to columns drawn
// elsewhere, such as the band selectors' frequency label: the line was spaced for
// one particular font, and with any other the numbers drift off their columns or
// run out of their box. fitToColumns keeps the base font's look where it can and
// chooses a family, a pixel size and a width of the blanks so that the line fits
// the box and every number's centre falls on its column. The glyphs themselves
// are never squeezed (no letter spacing). Window thread only.

#include <QFont>
#include <QSize>
#include <QString>
#include <span>

namespace kavo::widgets {

struct ColumnFit {
    QFont font;
    double width = 0;        // advance of the whole line, in pixels
    double worstOffset = 0;  // largest distance of a number's centre from its column
};

// The widest offset the search accepts, as measured by the font metrics; what is
// drawn may lie up to about a pixel further off.
inline constexpr double kColumnTolerance = 2.0;

// `centres` holds one column centre per run of non-blank characters in `text`, in
// pixels from the box's left edge. Tries the base font's own family first, then a
// few common sans-serif families, each from the base font's pixel size downwards;
// the first fit within kColumnTolerance is returned, otherwise the closest one
// that fits the box (the base font itself when nothing fits).
ColumnFit fitToColumns(const QFont& base, const QString& text, QSize box,
                       std::span<const double> centres);

// How `font` places the numbers of `text` against `centres` (no search).
ColumnFit measureColumns(const QFont& font, const QString& text, std::span<const double> centres);

}  // namespace kavo::widgets
