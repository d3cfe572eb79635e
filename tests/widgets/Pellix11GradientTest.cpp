/*
 * Checks a gradient painter on two levels: the colour calculated for a single band, and the pixels
 * that a complete fill leaves in an image. PaintGradient() fills a rectangle inside a larger
 * marker-coloured image, and At() translates the gradient's coordinates into that image. The
 * direction table feeds two parameterised tests, one for the colours at chosen points and one for
 * exact coverage. Further tests check steady change, empty rectangles and the painter state left
 * for the caller.
 */
#include "widgets/Pellix11_Gradient.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Makes a failed comparison print readable numbers. Alpha is left out, so a test that cares about
// it has to check it separately.
std::string Describe(const QColor &c)
{
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// Largest difference of red, green or blue.
int ColourDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// ---------------------------------------------------------------------------------------------
// Band colours
// ---------------------------------------------------------------------------------------------

struct BandCase
{
    const char *name;
    QColor start;
    QColor end;
    // Bands run from 0 to 254, so a channel is start + (end - start) * band / 254, rounded.
    int band;
    QColor expected;
};

// Each channel is worked out by itself. For band 127 red rises from 10 by 20 * 127 / 254 = 10 to
// 20, while blue falls from 30 by the same amount to 20 and green stays. Falling from 255, the
// middle step of -127.5 rounds to -128 and leaves 127.
const BandCase kBandCases[] = {
    {"first band is the start colour", QColor(10, 200, 30), QColor(250, 0, 90), 0, QColor(10, 200, 30)},
    {"last band is the end colour", QColor(10, 200, 30), QColor(250, 0, 90), 254, QColor(250, 0, 90)},
    // 127 * 255 / 254 = 127.5: the half rounds away from zero in both directions.
    {"middle band rising rounds the half up", QColor(0, 0, 0), QColor(255, 255, 255), 127, QColor(128, 128, 128)},
    {"middle band falling rounds the half down", QColor(255, 255, 255), QColor(0, 0, 0), 127, QColor(127, 127, 127)},
    {"channels move independently", QColor(10, 20, 30), QColor(30, 20, 10), 127, QColor(20, 20, 20)},
    // 1 * 127 / 254 = 0.5 and 1 * 126 / 254 = 0.496.
    {"a half step rounds to one", QColor(0, 73, 200), QColor(127, 200, 73), 1, QColor(1, 74, 199)},
    {"under half a step rounds to none", QColor(0, 200, 0), QColor(126, 74, 0), 1, QColor(0, 200, 0)},
    // Beyond the last band the sum leaves 0-255 and keeps its low 8 bits: 0 + 510 -> 254.
    {"out of range band keeps the low 8 bits", QColor(0, 0, 0), QColor(255, 0, 0), 508, QColor(254, 0, 0)},
};

TEST(GradientBandColorTest, ColoursOfTheBands)
{
    for (const BandCase &c : kBandCases) {
        SCOPED_TRACE(c.name);
        const QColor colour = GradientBandColor(c.start, c.end, c.band);
        EXPECT_EQ(Describe(colour), Describe(c.expected));
        EXPECT_EQ(colour.alpha(), 255);
    }
}

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

// The gradient is painted at an offset inside a larger image filled with a marker colour, so
// that a pixel left unpainted or painted outside the rectangle shows.
constexpr int kWidth = 200;
constexpr int kHeight = 120;
constexpr int kMargin = 10;
// Red and blue both have a green channel of 0, so no mixture of them can be mistaken for the
// marker.
const QColor kMarker(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);

// The width and height change the filled rectangle but not the image, so the result for an empty
// rectangle can be compared with an unpainted image of the same size.
QImage PaintGradient(TxGradDir direction, int width = kWidth, int height = kHeight)
{
    QImage image(kWidth + 2 * kMargin, kHeight + 2 * kMargin, QImage::Format_RGB32);
    image.fill(kMarker);
    QPainter painter(&image);
    // Moves the origin, so the fill has to respect the painter's transformation; one that used raw
    // device coordinates would paint over the margin.
    painter.translate(kMargin, kMargin);
    GradientFill(painter, width, height, direction, kRed, kBlue);
    painter.end();
    return image;
}

// A pixel of the gradient, in the gradient's own coordinates.
QColor At(const QImage &image, int x, int y)
{
    return image.pixelColor(x + kMargin, y + kMargin);
}

struct Probe
{
    int x;
    int y;
    QColor expected;
};

struct DirectionCase
{
    const char *name;
    TxGradDir direction;
    std::vector<Probe> probes;
};

constexpr int kRight = kWidth - 1;
constexpr int kBottom = kHeight - 1;
// With even sizes the centre lies between two pixels, here columns 99 and 100. The elliptic rows
// of the table therefore probe kMidX - 1 and kMidY - 1.
constexpr int kMidX = kWidth / 2;
constexpr int kMidY = kHeight / 2;

// Red is the first colour, blue the second throughout.
const DirectionCase kDirectionCases[] = {
    {"TopToBottom", TxTopToBottom, {{kMidX, 0, kBlue}, {kMidX, kBottom, kRed}}},
    {"BottomToTop", TxBottomToTop, {{kMidX, 0, kRed}, {kMidX, kBottom, kBlue}}},
    {"LeftToRight", TxLeftToRight, {{0, kMidY, kBlue}, {kRight, kMidY, kRed}}},
    {"RightToLeft", TxRightToLeft, {{0, kMidY, kRed}, {kRight, kMidY, kBlue}}},
    {"EdgesToCenter",
     TxEdgesToCenter,
     {{0, 0, kBlue}, {kRight, kBottom, kBlue}, {kMidX, 0, kBlue}, {kMidX, kMidY, kRed}}},
    {"CenterToEdges",
     TxCenterToEdges,
     {{0, 0, kRed}, {kRight, kBottom, kRed}, {0, kMidY, kRed}, {kMidX, kMidY, kBlue}}},
    {"HCenterToEdges",
     TxHCenterToEdges,
     {{kMidX, 0, kRed}, {kMidX, kBottom, kRed}, {0, kMidY, kBlue}, {kRight, kMidY, kBlue}}},
    {"EdgesToHCenter",
     TxEdgesToHCenter,
     {{kMidX, 0, kBlue}, {kMidX, kBottom, kBlue}, {0, kMidY, kRed}, {kRight, kMidY, kRed}}},
    {"VCenterToEdges",
     TxVCenterToEdges,
     {{0, kMidY, kRed}, {kRight, kMidY, kRed}, {kMidX, 0, kBlue}, {kMidX, kBottom, kBlue}}},
    {"EdgesToVCenter",
     TxEdgesToVCenter,
     {{0, kMidY, kBlue}, {kRight, kMidY, kBlue}, {kMidX, 0, kRed}, {kMidX, kBottom, kRed}}},
    {"TopLeft", TxTopLeft, {{0, 0, kBlue}, {kRight, kBottom, kRed}}},
    {"BottomLeft", TxBottomLeft, {{0, kBottom, kBlue}, {kRight, 0, kRed}}},
    {"TopRight", TxTopRight, {{kRight, 0, kBlue}, {0, kBottom, kRed}}},
    {"BottomRight", TxBottomRight, {{kRight, kBottom, kBlue}, {0, 0, kRed}}},
    {"EllipticIn",
     TxEllipticIn,
     {{0, 0, kBlue}, {kRight, 0, kBlue}, {0, kBottom, kBlue}, {kRight, kBottom, kBlue}, {kMidX - 1, kMidY - 1, kRed}}},
    {"EllipticOut",
     TxEllipticOut,
     {{0, 0, kRed}, {kRight, 0, kRed}, {0, kBottom, kRed}, {kRight, kBottom, kRed}, {kMidX - 1, kMidY - 1, kBlue}}},
};

// GoogleTest finds this function through the type of its argument and prints the name instead of
// the raw bytes of the case.
void PrintTo(const DirectionCase &c, std::ostream *os)
{
    *os << c.name;
}

class GradientDirectionTest : public ::testing::TestWithParam<DirectionCase>
{};

// The outermost bands sit a few steps away from the pure colours: with 255 bands over 120 or
// 200 pixels a pixel at an edge shows one of the first few bands.
constexpr int kEdgeTolerance = 8;

TEST_P(GradientDirectionTest, ColoursWhereTheDirectionPutsThem)
{
    const DirectionCase &c = GetParam();
    const QImage image = PaintGradient(c.direction);
    for (const Probe &p : c.probes) {
        SCOPED_TRACE("pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        const QColor actual = At(image, p.x, p.y);
        // One band changes red or blue by about 1, and over 120 rows each pixel spans about two
        // bands, so a tolerance of 8 reaches some four rows from the edge.
        EXPECT_LE(ColourDistance(actual, p.expected), kEdgeTolerance)
            << Describe(actual) << " expected near " << Describe(p.expected);
    }
}

TEST_P(GradientDirectionTest, CoversTheRectangleAndNothingElse)
{
    const QImage image = PaintGradient(GetParam().direction);
    // In image coordinates, because the loop visits the whole image including the margin.
    const QRect inside(kMargin, kMargin, kWidth, kHeight);
    int unpainted = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact: a pixel inside that still has the marker colour was
            // skipped, and one outside that has lost it was painted by mistake.
            const bool marker = image.pixelColor(x, y) == kMarker;
            if (inside.contains(x, y))
                unpainted += marker ? 1 : 0;
            else
                outside += marker ? 0 : 1;
        }
    }
    EXPECT_EQ(unpainted, 0);
    EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(AllDirections, GradientDirectionTest, ::testing::ValuesIn(kDirectionCases),
                         [](const ::testing::TestParamInfo<DirectionCase> &info) {
                             // The names become part of the test names, so they have to be unique
                             // and consist of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

// Along its axis a linear gradient moves steadily from one colour to the other: no band is out
// of place.
TEST(GradientFillTest, LinearGradientsChangeSteadily)
{
    struct Case
    {
        const char *name;
        TxGradDir direction;
        bool vertical;
    };
    const Case cases[] = {
        {"TopToBottom", TxTopToBottom, true},
        {"BottomToTop", TxBottomToTop, true},
        {"LeftToRight", TxLeftToRight, false},
        {"RightToLeft", TxRightToLeft, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = PaintGradient(c.direction);
        const int length = c.vertical ? kHeight : kWidth;
        // Red is enough to follow the gradient, since it runs between 0 and 255 while blue moves
        // the opposite way and green stays at 0.
        const auto redAt = [&](int i) { return c.vertical ? At(image, kMidX, i).red() : At(image, i, kMidY).red(); };
        // Taken from the two ends, so one check serves both senses: when red falls from 200 to 199
        // the difference of -1 times -1 gives 1.
        const int step = redAt(length - 1) > redAt(0) ? 1 : -1;
        for (int i = 1; i < length; ++i) {
            SCOPED_TRACE(i);
            // Equal neighbours are allowed, because two pixels may lie in the same band.
            EXPECT_GE((redAt(i) - redAt(i - 1)) * step, 0);
        }
        // A single flat colour would pass the loop above. The ends therefore have to differ by at
        // least 255 - 16 = 239.
        EXPECT_GE(std::abs(redAt(length - 1) - redAt(0)), 255 - 2 * kEdgeTolerance);
    }
}

TEST(GradientFillTest, EmptyRectangleDrawsNothing)
{
    const struct
    {
        const char *name;
        int width;
        int height;
    } cases[] = {
        {"zero width", 0, kHeight},
        {"zero height", kWidth, 0},
        {"zero both", 0, 0},
        {"negative width", -5, kHeight},
    };
    QImage untouched(kWidth + 2 * kMargin, kHeight + 2 * kMargin, QImage::Format_RGB32);
    untouched.fill(kMarker);
    for (const auto &c : cases) {
        // Takes one direction from each group: straight, from the centre across, from the centre
        // down, diagonal and elliptic. An empty size has to be caught for each of them.
        for (TxGradDir direction : {TxTopToBottom, TxHCenterToEdges, TxVCenterToEdges, TxTopLeft, TxEllipticIn}) {
            SCOPED_TRACE(std::string(c.name) + ", direction " + std::to_string(direction));
            EXPECT_TRUE(PaintGradient(direction, c.width, c.height) == untouched);
        }
    }
}

// Callers that go on drawing find the brush at the last colour and a visible pen.
TEST(GradientFillTest, LeavesTheLastBrushAndASolidPen)
{
    QImage image(20, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    // Starts from a dashed pen and no brush, so the changes made by the fill can be told from what
    // was there before.
    painter.setPen(QPen(QColor(1, 2, 3), 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);

    GradientFill(painter, 20, 20, TxTopToBottom, kRed, kBlue);
    EXPECT_EQ(painter.pen().style(), Qt::SolidLine);
    // Only the style of the pen changes; its colour comes back as the caller had set it.
    EXPECT_EQ(painter.pen().color(), QColor(1, 2, 3));
    EXPECT_EQ(painter.brush().style(), Qt::SolidPattern);
    EXPECT_EQ(painter.brush().color(), kRed); // the end colour of TopToBottom is the first
    EXPECT_FALSE(painter.hasClipping());

    // Uses the same painter again, so the second fill has to replace the brush that the first one
    // left.
    GradientFill(painter, 20, 20, TxBottomToTop, kRed, kBlue);
    EXPECT_EQ(painter.brush().color(), kBlue);
}

} // namespace
