#include "platform/widgets/column_font.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kavo::widgets {

namespace {

constexpr int kSmallestPixels = 8;     // below this a digit is hard to read
constexpr double kSpacingStep = 0.25;  // pixels added to or taken from each blank
constexpr double kWidestExtra = 3.0;
constexpr double kNarrowestBlank = 1.0;  // a blank never shrinks below one pixel

// Families tried after the base font's own, in this order.
const char* const kFamilies[] = {"DejaVu Sans", "Liberation Sans", "Nimbus Sans", "Noto Sans",
                                 "Sans Serif"};

struct Run {
    qsizetype begin, end;
};

std::vector<Run> runsOf(const QString& text) {
    std::vector<Run> runs;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ') ++i;
        const qsizetype begin = i;
        while (i < text.size() && text[i] != u' ') ++i;
        if (i > begin) runs.push_back({begin, i});
    }
    return runs;
}

// Measures `font` and keeps it only when the line fits the box.
std::optional<ColumnFit> fitting(const QFont& font, const QString& text, QSize box,
                                 std::span<const double> centres) {
    ColumnFit fit = measureColumns(font, text, centres);
    if (fit.width > box.width() || QFontMetricsF(font).height() > box.height()) return std::nullopt;
    return fit;
}

// The blank width that puts the numbers closest to their columns at this size.
std::optional<ColumnFit> bestSpacing(QFont font, const QString& text, QSize box,
                                     std::span<const double> centres) {
    font.setWordSpacing(0);
    const double blank = QFontMetricsF(font).horizontalAdvance(u' ');
    std::optional<ColumnFit> best;
    const double narrowest = std::ceil((kNarrowestBlank - blank) / kSpacingStep) * kSpacingStep;
    for (double extra = narrowest; extra <= kWidestExtra; extra += kSpacingStep) {
        font.setWordSpacing(extra);
        std::optional<ColumnFit> fit = fitting(font, text, box, centres);
        if (fit && (!best || fit->worstOffset < best->worstOffset)) best = fit;
    }
    return best;
}

}  // namespace

ColumnFit measureColumns(const QFont& font, const QString& text, std::span<const double> centres) {
    const QFontMetricsF metrics(font);
    ColumnFit fit{font, metrics.horizontalAdvance(text), 0};
    const std::vector<Run> runs = runsOf(text);
    if (runs.size() != centres.size()) {
        fit.worstOffset = INFINITY;
        return fit;
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const double left = metrics.horizontalAdvance(text.left(runs[i].begin));
        const double right = metrics.horizontalAdvance(text.left(runs[i].end));
        fit.worstOffset = std::max(fit.worstOffset, std::abs((left + right) / 2 - centres[i]));
    }
    return fit;
}

ColumnFit fitToColumns(const QFont& base, const QString& text, QSize box,
                       std::span<const double> centres) {
    const QFontInfo baseInfo(base);
    QStringList families{baseInfo.family()};
    for (const char* family : kFamilies) {
        // The family the system gives for that name: one already tried adds nothing.
        const QString resolved = QFontInfo(QFont(QString::fromLatin1(family))).family();
        if (!families.contains(resolved)) families.append(resolved);
    }
    std::optional<ColumnFit> closest;
    for (const QString& family : families) {
        for (int pixels = std::max(baseInfo.pixelSize(), kSmallestPixels);
             pixels >= kSmallestPixels; --pixels) {
            QFont font(base);
            font.setFamilies({family});
            font.setPixelSize(pixels);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
            std::optional<ColumnFit> fit = bestSpacing(font, text, box, centres);
            if (!fit) continue;
            if (fit->worstOffset <= kColumnTolerance) return *fit;
            if (!closest || fit->worstOffset < closest->worstOffset) closest = fit;
        }
    }
    return closest ? *closest : measureColumns(base, text, centres);
}

}  // namespace kavo::widgets
