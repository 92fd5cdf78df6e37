// Labels: place, text, alignment, colour, sizing to the text and word wrap.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <vector>

#include "elements/label.h"
#include "platform/widgets/window_font.h"

namespace kavo {
namespace {

// Builds label elements in a common parent and checks the QLabel each one holds. Most settings are
// read back from the widget, but QLabel does not tell where it broke its lines, so the wrapped
// side label is judged from its picture: it is grabbed into an image, and inkLines splits that
// into text lines with their extents. The parent gets the window font before a label is made,
// since text sizes and line breaks depend on it.
class LabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        parent.setFont(widgets::windowFont());
        parent.resize(423, 133);
    }
    QWidget parent;
};

TEST_F(LabelTest, StaticTextAtItsPlace) {
    THILabel t(parent, {"T", {5, 2, 11, 17}});
    QLabel& l = t.widget();
    EXPECT_EQ(l.parentWidget(), &parent);
    EXPECT_EQ(l.geometry(), QRect(5, 2, 11, 17));
    EXPECT_EQ(l.text(), QString("T"));
    EXPECT_EQ(l.alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_FALSE(l.wordWrap());
    EXPECT_EQ(l.font(), parent.font());
    EXPECT_TRUE(l.autoFillBackground());
    EXPECT_EQ(l.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(LabelTest, AutoSizeTakesTheSizeOfTheText) {
    // The final true turns on sizing to the text: the position 155, 35 stays, while 78 by 17 gives
    // way to the size hint.
    THILabel prompt(parent,
                    {"Select the input", {155, 35, 78, 17}, Qt::AlignLeft | Qt::AlignTop, true});
    QLabel& l = prompt.widget();
    EXPECT_EQ(l.pos(), QPoint(155, 35));
    EXPECT_EQ(l.size(), l.sizeHint());
}

TEST_F(LabelTest, TextIsNotCutWhenTheSizeIsFixed) {
    const char* text = "25.0     28.5    31.25  32.77  20.0";
    THILabel frequencies(parent, {text, {35, 23, 161, 17}});
    EXPECT_EQ(frequencies.widget().text(), QString(text)) << "the runs of blanks are kept";
    EXPECT_EQ(frequencies.widget().size(), QSize(161, 17));
}

// Rows of the label's picture that hold text, grouped into lines, with the
// leftmost and rightmost text pixel of each line.
struct InkLine {
    // All four are inclusive pixel positions.
    int top, bottom, left, right;
};
std::vector<InkLine> inkLines(const QImage& image, const QColor& background) {
    std::vector<InkLine> lines;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == background.rgb()) continue;
            if (left < 0) left = x;
            right = x;
        }
        if (left < 0) {
            inLine = false;
            continue;
        }
        if (!inLine) lines.push_back({y, y, left, right});
        // The list is not empty here: a line was either just added or is being continued.
        InkLine& line = lines.back();
        line.bottom = y;
        line.left = std::min(line.left, left);
        line.right = std::max(line.right, right);
        inLine = true;
    }
    return lines;
}

TEST_F(LabelTest, SideLabelBreaksIntoThreeCentredLines) {
    for (const char* text : {"SSB   TX    LSB", "SSB   RX    LSB"}) {
        THILabel side(parent,
                      {text, {10, 10, 25, 45}, Qt::AlignHCenter | Qt::AlignTop, false, true});
        const QImage image = side.widget().grab().toImage();
        const std::vector<InkLine> lines =
            inkLines(image, side.widget().palette().color(QPalette::Window));
        ASSERT_EQ(lines.size(), 3u) << text;
        for (const InkLine& line : lines) {
            EXPECT_GT(line.left, 0) << text << ": a line fills the whole width";
            EXPECT_LT(line.right, 24) << text;
            // Columns run from 0 to 24, so 24 - right is the blank on the right. A line from 4 to
            // 19 has 4 on the left and 5 on the right, within the 2 allowed.
            EXPECT_NEAR(line.left, 24 - line.right, 2)
                << text << ": line at rows " << line.top << ".." << line.bottom;
        }
        EXPECT_GT(lines[1].left, lines[0].left) << text << ": the middle word is the narrowest";
    }
}

}  // namespace
}  // namespace kavo
