// The band selectors' frequency label as it is drawn: whatever the window font,
// the five numbers fit the label's box and each sits on its column of buttons.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "controls/band_selector.h"
#include "platform/widgets/window_font.h"

namespace kavo {
namespace {

// Columns of the label's picture that hold ink, cut into `count` runs at the
// count - 1 widest gaps (blanks between numbers are wider than any gap inside one).
struct InkRun {
    int first, last;
    double centre() const { return (first + last) / 2.0; }
};

std::vector<InkRun> inkRuns(QLabel& label, std::size_t count) {
    const QImage image = label.grab().toImage();
    std::vector<int> inked;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                inked.push_back(x);
                break;
            }
        }
    }
    if (inked.empty()) return {};
    std::vector<std::size_t> cuts;  // run boundaries: index of the first column of a run
    for (std::size_t i = 1; i < inked.size(); ++i)
        if (inked[i] - inked[i - 1] > 1) cuts.push_back(i);
    std::sort(cuts.begin(), cuts.end(), [&](std::size_t a, std::size_t b) {
        return inked[a] - inked[a - 1] > inked[b] - inked[b - 1];
    });
    if (cuts.size() > count - 1) cuts.resize(count - 1);
    std::sort(cuts.begin(), cuts.end());
    std::vector<InkRun> runs;
    std::size_t begin = 0;
    for (std::size_t cut : cuts) {
        runs.push_back({inked[begin], inked[cut - 1]});
        begin = cut;
    }
    runs.push_back({inked[begin], inked.back()});
    return runs;
}

class BandLabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link_dispatch::set(true);
        parent.resize(423, 133);
    }
    void TearDown() override {
        widgets::pretendBitmapFontMissing(false);
        link_dispatch::set(false);
    }

    // The receive selector on a window whose font is `font`.
    TClassChildPanel_265B180& build(const QFont& font) {
        parent.setFont(font);
        container = std::make_unique<THIMultiElement>();
        container->build([&](THIMultiElement& c) {
            return std::make_unique<TClassChildPanel_265B180>(c, parent);
        });
        return static_cast<TClassChildPanel_265B180&>(*container->child());
    }

    // Checks that the drawn label fits its box and puts every number within 3
    // pixels of the centre of its column's upper button.
    static void expectNumbersOnTheirColumns(BandSelector& selector) {
        QLabel& label = selector.frequencyLabel().widget();
        const QFontMetricsF metrics(label.font());
        EXPECT_LE(metrics.horizontalAdvance(label.text()), label.width());
        EXPECT_LE(metrics.height(), label.height());
        const std::vector<InkRun> runs = inkRuns(label, 5);
        ASSERT_EQ(runs.size(), 5u);
        EXPECT_GE(runs.front().first, 0);
        EXPECT_LT(runs.back().last, label.width() - 1) << "the last number runs into the edge";
        for (int column = 0; column < 5; ++column) {
            const QRect button = selector.button(2 * column).geometry();
            const double centre = button.left() + button.width() / 2.0 - label.x();
            EXPECT_NEAR(runs[static_cast<std::size_t>(column)].centre(), centre, 3.0)
                << "column " << column;
        }
    }

    QWidget parent;
    std::unique_ptr<THIMultiElement> container;
};

TEST_F(BandLabelTest, WithTheSystemsWindowFontTheNumbersSitOnTheirColumns) {
    BandSelector& selector = build(widgets::windowFont());
    QLabel& label = selector.frequencyLabel().widget();
    SCOPED_TRACE(QFontInfo(label.font()).family().toStdString());
    expectNumbersOnTheirColumns(selector);
    EXPECT_EQ(selector.sideLabel().widget().font(), parent.font());
    if (widgets::isBitmapMsSansSerif(parent.font())) {
        EXPECT_EQ(label.font(), parent.font()) << "the bitmap font needs no fallback";
    }
}

TEST_F(BandLabelTest, WithoutTheBitmapFontTheLabelAloneGetsAFittedFont) {
    widgets::pretendBitmapFontMissing(true);
    // The window font as it comes out on systems without the bitmap font, and a few
    // families and sizes a desktop may give instead; those not installed are skipped.
    struct WindowFont {
        const char* family;
        int points;
    };
    const WindowFont fonts[] = {
        {"MS Sans Serif", 8}, {"DejaVu Sans", 8},    {"DejaVu Sans", 12},
        {"DejaVu Serif", 8},  {"Nimbus Sans", 8},    {"Liberation Sans", 8},
        {"Noto Sans", 8},     {"Noto Sans Mono", 8}, {"DejaVu Sans Mono", 8},
    };
    int tried = 0;
    for (const WindowFont& f : fonts) {
        QFont font = widgets::windowFont();
        font.setFamilies({QString::fromLatin1(f.family)});
        font.setPointSize(f.points);
        const QString family = QFontInfo(font).family();
        if (f.family != std::string("MS Sans Serif") && !family.startsWith(f.family)) continue;
        ++tried;
        SCOPED_TRACE(std::string(f.family) + " " + std::to_string(f.points) + " pt, shown as " +
                     family.toStdString());
        BandSelector& selector = build(font);
        QLabel& label = selector.frequencyLabel().widget();
        const QFontInfo chosen(label.font());
        SCOPED_TRACE("label: " + chosen.family().toStdString() + " " +
                     std::to_string(chosen.pixelSize()) + " px, blanks " +
                     std::to_string(label.font().wordSpacing()) + " px wider");
        expectNumbersOnTheirColumns(selector);
        // Every other control keeps the window's font.
        EXPECT_EQ(selector.sideLabel().widget().font(), parent.font());
        EXPECT_EQ(selector.button(0).font(), parent.font());
        EXPECT_LE(chosen.pixelSize(), QFontInfo(font).pixelSize()) << "never larger than the rest";
    }
    EXPECT_GE(tried, 2) << "too few families installed to tell";
}

}  // namespace
}  // namespace kavo
