/*
 * Renders an extraction result as PNG figures and a JSON summary, and writes them into a report
 * folder. The drawing helpers map data onto pixel rectangles through Axes; each figure function
 * starts from newImage, paints cells or pixels from nearest-direction lookups, and then adds a
 * grid, a title and labels. summaryJson flattens the result, its verdict and the setup findings,
 * writing an empty value where a quantity is non-finite or was not measured. writeReport renders
 * every figure first, then writes each file through a temporary; on the first failure it deletes
 * what it has written, and the folder too if it created it.
 */
#include "HrtfReport.h"

#include "Coverage.h"
#include "HeadingCheck.h"
#include "SphereRegions.h"
#include "Verdict.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace ormalix::hrtf
{
namespace
{
// Colours are ARGB hex values; gridColour is translucent white.
const juce::Colour background (0xff16181d), panel (0xff23262e), gridColour (0x30ffffff), textColour (0xffe0e0e0);
const juce::Colour coveredColour (0xff2f6f4f), gapColour (0xff7a2430), outsideColour (0xff2a2c33);

// A rectangle of the image mapped onto data coordinates.
struct Axes
{
    juce::Rectangle<float> area;
    // x0 may exceed x1 (drawSphereLevels uses 180 to -180); the mappings still hold because the
    // ratio changes sign, so that axis runs right to left.
    double x0, x1, y0, y1;   // data at the left, right, bottom, top

    // A linear map with no clamping: values outside [x0, x1] land outside the area.
    float x (double v) const { return area.getX() + (float) ((v - x0) / (x1 - x0)) * area.getWidth(); }
    // Pixel y grows downwards, so y0 maps to the area's bottom edge and y1 to its top.
    float y (double v) const { return area.getBottom() - (float) ((v - y0) / (y1 - y0)) * area.getHeight(); }
    // The inverse mappings, used at pixel centres (px + 0.5) to find the data value under each
    // pixel.
    double dataX (float px) const { return x0 + (px - area.getX()) / area.getWidth() * (x1 - x0); }
    double dataY (float py) const { return y0 + (area.getBottom() - py) / area.getHeight() * (y1 - y0); }
};

juce::Font labelFont() { return juce::Font (13.0f); }

// Centred in a 22-pixel band near the top of the image.
void drawTitle (juce::Graphics& g, const juce::String& title, int width)
{
    g.setColour (textColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (title, 0, 8, width, 22, juce::Justification::centred);
}

// Grid lines and tick labels at the given data values; labels left of and below the area.
void drawGrid (juce::Graphics& g, const Axes& a, const std::vector<double>& xs, const std::vector<double>& ys,
               const std::function<juce::String (double)>& yLabel, const juce::String& xTitle, const juce::String& yTitle)
{
    g.setFont (labelFont());
    for (double v : xs)
    {
        g.setColour (gridColour);
        g.drawVerticalLine ((int) std::round (a.x (v)), a.area.getY(), a.area.getBottom());
        g.setColour (textColour);
        // Each x label is 60 pixels wide and centred on its line; each y label is right-aligned,
        // ending 6 pixels left of the area.
        g.drawText (juce::String ((int) std::lround (v)), (int) a.x (v) - 30, (int) a.area.getBottom() + 4, 60, 16,
                    juce::Justification::centred);
    }
    for (double v : ys)
    {
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) std::round (a.y (v)), a.area.getX(), a.area.getRight());
        g.setColour (textColour);
        g.drawText (yLabel (v), (int) a.area.getX() - 66, (int) a.y (v) - 8, 60, 16, juce::Justification::centredRight);
    }
    g.setColour (textColour);
    g.drawText (xTitle, a.area.toNearestInt().withY ((int) a.area.getBottom() + 22).withHeight (18), juce::Justification::centred);
    // Restores the transform when the function returns, so the rotation reaches only the y title.
    juce::Graphics::ScopedSaveState state (g);
    // A quarter turn anticlockwise about (18, centreY): the rectangle below, centred on that point
    // and as long as the area is high, comes out upright along the left margin.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, 18.0f, a.area.getCentreY()));
    g.drawText (yTitle, juce::Rectangle<float> (18.0f - a.area.getHeight() / 2, a.area.getCentreY() - 9, a.area.getHeight(), 18.0f),
                juce::Justification::centred);
}

std::vector<double> steps (double from, double to, double step)
{
    std::vector<double> v;
    // The 1e-9 slack keeps the end value despite accumulated rounding, so steps (-180, 180, 45)
    // gives nine values. step must be positive.
    for (double x = from; x <= to + 1e-9; x += step)
        v.push_back (x);
    return v;
}

std::vector<const Hrir*> horizontalPlane (const HrirSet& set)
{
    // The pointers refer into set.hrirs and hold only while that vector lives and is not resized.
    std::vector<const Hrir*> h;
    for (auto& hrir : set.hrirs)
        if (std::abs (hrir.elevationDeg) <= horizontalPlaneToleranceDeg)
            h.push_back (&hrir);
    return h;
}

// The result lies in [-180, 180]: 270 becomes -90, and 180 stays 180.
double wrapAzimuth (double az) { return std::remainder (az, 360.0); }

// Perceptually ordered dark-blue to yellow, for levels.
juce::Colour levelColour (double fraction)
{
    static const juce::Colour stops[] = { juce::Colour (0xff0d0887), juce::Colour (0xff6a00a8), juce::Colour (0xffb12a90),
                                          juce::Colour (0xffe16462), juce::Colour (0xfffca636), juce::Colour (0xfff0f921) };
    // Five segments between six stops. Example: 0.5 gives f 2.5 and i 2, halfway between the third
    // and fourth stops; 1.0 gives i 4 and the last stop exactly.
    const double f = std::clamp (fraction, 0.0, 1.0) * 5.0;
    const int i = std::min (4, (int) f);
    return stops[i].interpolatedWith (stops[i + 1], (float) (f - i));
}

juce::Image newImage (int width, int height)
{
    // The image is created cleared and then filled with the background.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}
} // namespace

juce::Image drawCoverageMap (const HrirSet& set)
{
    const int width = 860, height = 480;
    auto image = newImage (width, height);
    juce::Graphics g (image);
    // 720 by 360 pixels for 360 by 180 degrees: two pixels per degree.
    const Axes a { { 80.0f, 40.0f, 720.0f, 360.0f }, -180.0, 180.0, -90.0, 90.0 };

    Coverage coverage;
    std::vector<headframe::Direction> measured;
    for (auto& h : set.hrirs)
    {
        coverage.add ({ h.azimuthDeg, h.elevationDeg });
        measured.push_back ({ h.azimuthDeg, h.elevationDeg });
    }

    // Measured, interpolated and extrapolated, pixel by pixel, from the same cells the figure counts.
    const SphereRegions regions (measured);
    // Each pixel is coloured by the region that contains its centre, so the map shows the same
    // cells SphereRegions uses.
    for (int py = (int) a.area.getY(); py < (int) a.area.getBottom(); ++py)
    {
        const double el = a.dataY ((float) py + 0.5f);
        for (int px = (int) a.area.getX(); px < (int) a.area.getRight(); ++px)
            image.setPixelAt (px, py, sphereRegionColour ((int) regions.at ({ a.dataX ((float) px + 0.5f), el })));
    }

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    // Marks Coverage::lowestElevationDeg.
    g.drawHorizontalLine ((int) a.y (Coverage::lowestElevationDeg), a.area.getX(), a.area.getRight());
    drawGrid (g, a, steps (-180, 180, 45), steps (-90, 90, 30), [] (double v) { return juce::String ((int) v); },
              "azimuth (degrees, +90 = left)", "elevation (degrees)");

    g.setColour (juce::Colours::white);
    // Azimuths are wrapped so that values outside ±180 still land on the map.
    for (auto& h : set.hrirs)
        g.fillEllipse (a.x (wrapAzimuth (h.azimuthDeg)) - 2.0f, a.y (h.elevationDeg) - 2.0f, 4.0f, 4.0f);

    drawTitle (g, "Coverage " + juce::String (coverage.percent(), 1) + " % of -40 to +90 degrees, "
                      + juce::String (sphereCoveragePercent (measured), 1) + " % of the sphere ("
                      + juce::String ((int) set.hrirs.size()) + " directions)", width);
    g.setFont (labelFont());
    // The three legend swatches are spaced 170 pixels apart along the bottom.
    const std::pair<SphereRegion, const char*> legend[] = { { SphereRegion::measured, "measured" },
                                                            { SphereRegion::interpolated, "interpolated" },
                                                            { SphereRegion::extrapolated, "extrapolated" } };
    for (int i = 0; i < 3; ++i)
    {
        const float x = 200.0f + 170.0f * (float) i, y = (float) height - 30.0f;
        g.setColour (sphereRegionColour ((int) legend[i].first));
        g.fillRect (x, y, 14.0f, 14.0f);
        g.setColour (textColour);
        g.drawText (legend[i].second, (int) x + 20, (int) y - 1, 140, 16, juce::Justification::centredLeft);
    }
    return image;
}

juce::Colour sphereRegionColour (int region)
{
    // Takes an int so callers can pass a region cast to int; any other value gets outsideColour.
    switch ((SphereRegion) region)
    {
        case SphereRegion::measured: return coveredColour;
        case SphereRegion::interpolated: return juce::Colour (0xffa8782a);
        case SphereRegion::extrapolated: return gapColour;
    }
    return outsideColour;
}

juce::Image drawSphereLevels (const SphereHrirSet& sphere, const HrirSet& measured)
{
    constexpr int panelWidth = 360, panelHeight = 180, rows = (int) std::size (sphereLevelFrequenciesHz);
    // A 80-pixel left margin, two panels each followed by a 60-pixel gap, and 40 pixels on the
    // right; one 230-pixel row per frequency.
    const int width = 80 + 2 * (panelWidth + 60) + 40, height = 50 + rows * (panelHeight + 50) + 20;
    auto image = newImage (width, height);
    juce::Graphics g (image);
    const auto& hrirs = sphere.set.hrirs;
    const double rate = sphere.set.sampleRate;

    // Each ear's level at each frequency, dB (a DFT bin of its own: only four are wanted).
    std::vector<std::array<double, 2>> levels[rows];
    for (int f = 0; f < rows; ++f)
        for (const auto& h : hrirs)
        {
            std::array<double, 2> db {};
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& x = ear == 0 ? h.left : h.right;
                std::complex<double> sum = 0.0;
                // w is negative, so the sum is x[n] e^(-iwn): the transform at exactly this
                // frequency rather than at the nearest FFT bin. The 1e-9 keeps log10 finite, so
                // silence gives -180 dB.
                const double w = -2.0 * juce::MathConstants<double>::pi * sphereLevelFrequenciesHz[f] / rate;
                for (size_t n = 0; n < x.size(); ++n)
                    sum += (double) x[n] * std::polar (1.0, w * (double) n);
                db[(size_t) ear] = 20.0 * std::log10 (std::abs (sum) + 1e-9);
            }
            // levels[f][i] belongs to the grid direction hrirs[i].
            levels[f].push_back (db);
        }

    // The grid direction nearest each 2-degree cell, and whether the cell was measured.
    constexpr int cell = 2, columns = 360 / cell, lines = 180 / cell;
    // nearest stays -1 for a cell with no grid direction to pick, and such cells are not drawn.
    std::vector<int> nearest ((size_t) columns * lines, -1);
    std::vector<bool> measuredCell ((size_t) columns * lines, false);
    Eigen::Matrix3Xd grid (3, (Eigen::Index) hrirs.size());
    for (size_t i = 0; i < hrirs.size(); ++i)
        grid.col ((Eigen::Index) i) = headframe::vectorOf ({ hrirs[i].azimuthDeg, hrirs[i].elevationDeg });
    std::vector<headframe::Direction> measuredDirections;
    for (const auto& h : measured.hrirs)
        measuredDirections.push_back ({ h.azimuthDeg, h.elevationDeg });
    const SphereRegions regions (measuredDirections);
    for (int r = 0; r < lines; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // Cell centres: column 0 sits at azimuth 179 and row 0 at elevation 89.
            const headframe::Direction d { 180.0 - (c + 0.5) * cell, 90.0 - (r + 0.5) * cell };   // left of the map is +180
            const auto index = (size_t) (r * columns + c);
            if (! hrirs.empty())
                (grid.transpose() * headframe::vectorOf (d)).maxCoeff (&nearest[index]);
            // Measured is judged from the measured set's directions, not from the fitted grid.
            measuredCell[index] = regions.at (d) == SphereRegion::measured;
        }

    const double rangeDb = 30.0;
    for (int f = 0; f < rows; ++f)
    {
        double loudest = -200.0;
        // loudest is taken over all directions and both ears at this frequency, so the two ears
        // share one scale while each row has its own.
        for (const auto& db : levels[f])
            loudest = std::max ({ loudest, db[0], db[1] });
        for (int ear = 0; ear < 2; ++ear)
        {
            const Axes a { { 80.0f + (float) ear * (panelWidth + 60), 50.0f + (float) f * (panelHeight + 50), (float) panelWidth, (float) panelHeight },
                           180.0, -180.0, -90.0, 90.0 };
            g.setColour (panel);
            g.fillRect (a.area);
            for (int r = 0; r < lines; ++r)
                for (int c = 0; c < columns; ++c)
                {
                    const auto index = (size_t) (r * columns + c);
                    if (nearest[index] < 0)
                        continue;
                    const double db = levels[f][(size_t) nearest[index]][(size_t) ear];
                    // The measured area's edge in white.
                    const bool edge = (c + 1 < columns && measuredCell[index] != measuredCell[index + 1])
                                      || (r + 1 < lines && measuredCell[index] != measuredCell[index + (size_t) columns]);
                    // A level equal to loudest gives the top colour, and 30 dB below it or lower
                    // gives the bottom colour. Example: loudest -5 dB and db -20 dB give 0.5.
                    g.setColour (edge ? juce::Colours::white : levelColour (1.0 + (db - loudest) / rangeDb));
                    // Two pixels per cell fill exactly the 360 by 180 panel.
                    g.fillRect (a.area.getX() + (float) (c * cell), a.area.getY() + (float) (r * cell), (float) cell, (float) cell);
                }
            g.setColour (textColour);
            g.setFont (labelFont());
            g.drawText ((ear == 0 ? "left ear, " : "right ear, ") + juce::String (sphereLevelFrequenciesHz[f] / 1000.0, 0) + " kHz",
                        a.area.toNearestInt().withY ((int) a.area.getY() - 18).withHeight (16), juce::Justification::centredLeft);
            for (double az : { 180.0, 90.0, 0.0, -90.0, -180.0 })
                g.drawText (juce::String ((int) az), (int) a.x (az) - 20, (int) a.area.getBottom() + 2, 40, 14, juce::Justification::centred);
            for (double el : { 90.0, 0.0, -90.0 })
                g.drawText (juce::String ((int) el), (int) a.area.getX() - 44, (int) a.y (el) - 7, 40, 14, juce::Justification::centredRight);
        }
    }
    drawTitle (g, "The full sphere: each ear's level (azimuth by elevation, +90 = left; " + juce::String ((int) rangeDb)
                      + " dB per row), measured areas outlined", width);
    return image;
}

juce::Image drawHorizontalPlane (const HrirSet& set)
{
    const int width = 860, height = 620;
    auto image = newImage (width, height);
    juce::Graphics g (image);
    const auto hrirs = horizontalPlane (set);
    // The top frequency is capped at Nyquist.
    const double lowHz = 100.0, highHz = std::min (20000.0, set.sampleRate / 2);

    // Magnitude spectra of both ears, in dB.
    size_t taps = 1;
    for (auto* h : hrirs)
        taps = std::max (taps, h->left.size());
    // A power of two of at least 512 and at least the longest left response.
    const int fftSize = (int) juce::nextPowerOfTwo ((int) std::max<size_t> (512, taps));
    Eigen::FFT<float> fft;
    // spectra[ear][j] belongs to hrirs[j].
    std::vector<std::vector<float>> spectra[2];
    float loudest = -200.0f;
    for (auto* h : hrirs)
        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<float> padded ((size_t) fftSize, 0.0f);
            const auto& ir = ear == 0 ? h->left : h->right;
            std::copy (ir.begin(), ir.end(), padded.begin());
            std::vector<std::complex<float>> bins;
            fft.fwd (bins, padded);
            std::vector<float> db (bins.size());
            for (size_t k = 0; k < bins.size(); ++k)
                loudest = std::max (loudest, db[k] = 20.0f * std::log10 (std::abs (bins[k]) + 1e-9f));
            spectra[ear].push_back (std::move (db));
        }

    std::vector<Eigen::Vector3d> directions;
    for (auto* h : hrirs)
        directions.push_back (headframe::vectorOf ({ h->azimuthDeg, h->elevationDeg }));

    const double rangeDb = 50.0;
    for (int ear = 0; ear < 2; ++ear)
    {
        // The y axis is log10 of frequency, from 100 Hz to highHz.
        const Axes a { { 80.0f, 50.0f + ear * 280.0f, 680.0f, 230.0f }, -180.0, 180.0, std::log10 (lowHz), std::log10 (highHz) };
        g.setColour (panel);
        g.fillRect (a.area);
        for (int px = (int) a.area.getX(); px < (int) a.area.getRight(); ++px)
        {
            // The measured direction nearest to this point of the plane, within 10 degrees; a
            // gap stays plain.
            const auto point = headframe::vectorOf ({ a.dataX ((float) px + 0.5f), 0.0 });
            int nearest = -1;
            // Starting closeness at cos 10 degrees lets only directions within 10 degrees of the
            // point win; among those, the largest dot product is the nearest.
            double closeness = std::cos (juce::degreesToRadians (10.0));
            for (size_t i = 0; i < hrirs.size(); ++i)
            {
                const double d = point.dot (directions[i]);
                if (d > closeness)
                    closeness = d, nearest = (int) i;
            }
            if (nearest < 0)
                continue;
            const auto& db = spectra[ear][(size_t) nearest];
            for (int py = (int) a.area.getY(); py < (int) a.area.getBottom(); ++py)
            {
                const double hz = std::pow (10.0, a.dataY ((float) py + 0.5f));
                // The bin nearest hz, capped at fftSize / 2. Example: 1000 Hz at 48 kHz with 512
                // points gives 10.67, rounded to bin 11.
                const auto bin = std::min (db.size() / 2, (size_t) std::lround (hz / set.sampleRate * fftSize));
                image.setPixelAt (px, py, levelColour (1.0 + (db[bin] - loudest) / rangeDb));
            }
        }
        drawGrid (g, a, steps (-180, 180, 45),
                  { std::log10 (100.0), std::log10 (300.0), std::log10 (1000.0), std::log10 (3000.0), std::log10 (10000.0) },
                  [] (double v) { const auto hz = std::pow (10.0, v); return hz >= 1000.0 ? juce::String (hz / 1000.0, 0) + " kHz" : juce::String ((int) std::lround (hz)) + " Hz"; },
                  ear == 0 ? "" : "azimuth (degrees, +90 = left)", ear == 0 ? "left ear" : "right ear");
    }

    // Colour scale.
    const juce::Rectangle<float> scale (790.0f, 50.0f, 16.0f, 510.0f);
    for (int py = 0; py < (int) scale.getHeight(); ++py)
    {
        // The scale's top is 1.0 (the loudest bin, 0 dB) and its bottom approaches 0 (rangeDb
        // below).
        g.setColour (levelColour (1.0 - py / scale.getHeight()));
        g.fillRect (scale.getX(), scale.getY() + (float) py, scale.getWidth(), 1.0f);
    }
    g.setColour (textColour);
    g.setFont (labelFont());
    g.drawText ("0 dB", (int) scale.getX() - 10, (int) scale.getY() - 18, 50, 16, juce::Justification::centred);
    g.drawText ("-" + juce::String ((int) rangeDb), (int) scale.getX() - 10, (int) scale.getBottom() + 2, 50, 16,
                juce::Justification::centred);

    drawTitle (g, "Horizontal plane (elevation within " + juce::String ((int) horizontalPlaneToleranceDeg) + " degrees, "
                      + juce::String ((int) hrirs.size()) + " directions)", width);
    return image;
}

juce::Image drawInterauralTimeDifference (const HrirSet& set)
{
    const int width = 860, height = 480;
    auto image = newImage (width, height);
    juce::Graphics g (image);
    // The y axis covers ±1000 microseconds.
    const Axes a { { 80.0f, 40.0f, 720.0f, 360.0f }, -180.0, 180.0, -1000.0, 1000.0 };
    g.setColour (panel);
    g.fillRect (a.area);
    drawGrid (g, a, steps (-180, 180, 45), steps (-1000, 1000, 250), [] (double v) { return juce::String ((int) v); },
              "azimuth (degrees, +90 = left)", "interaural time difference (microseconds)");

    const auto hrirs = horizontalPlane (set);
    g.setColour (juce::Colour (0xfffca636));
    for (auto* h : hrirs)
    {
        // The ITD is clamped to the axis range, so an outlier sits on the border instead of
        // leaving the plot.
        const double itd = std::clamp (1.0e6 * interauralTimeDifference (h->left, h->right, set.sampleRate), a.y0, a.y1);
        g.fillEllipse (a.x (wrapAzimuth (h->azimuthDeg)) - 2.5f, a.y (itd) - 2.5f, 5.0f, 5.0f);
    }
    drawTitle (g, "Interaural time difference, horizontal plane (positive: left ear first)", width);
    return image;
}

juce::String summaryJson (const ExtractionResult& result)
{
    // JSON has no NaN or infinity.
    auto number = [] (double v) { return std::isfinite (v) ? juce::var (v) : juce::var(); };

    juce::Array<juce::var> chirps;
    for (auto& c : result.chirps)
    {
        // The var that takes this object holds it by reference count, so no delete follows.
        auto* o = new juce::DynamicObject();
        o->setProperty ("time_s", number (c.timeSeconds));
        o->setProperty ("azimuth_deg", number (c.azimuthDeg));
        o->setProperty ("elevation_deg", number (c.elevationDeg));
        o->setProperty ("snr_db", number (c.snrDb));
        o->setProperty ("used", c.used);
        // A reason is written only for chirps that were left out.
        if (! c.used)
            o->setProperty ("reason", juce::String (leftOutReasonWords (c.reason)));
        chirps.add (juce::var (o));
    }

    auto* summary = new juce::DynamicObject();
    summary->setProperty ("chirps_found", result.chirpsFound());
    summary->setProperty ("chirps_used", result.chirpsUsed());
    summary->setProperty ("coverage_percent", number (result.coveragePercent));
    summary->setProperty ("sphere_coverage_percent", number (result.sphereCoveragePercent));
    summary->setProperty ("full_sphere_directions", (int) result.sphere.set.hrirs.size());
    summary->setProperty ("full_sphere_order", result.sphere.order);
    summary->setProperty ("heading_correction_deg", number (result.headingCorrectionDeg));
    summary->setProperty ("heading_refused", result.headingRefused);
    summary->setProperty ("median_snr_db", number (result.medianSnrDb));
    // The verdict is judged from the whole result.
    const auto verdict = judgeMeasurement (result);
    summary->setProperty ("verdict", juce::String (verdictWords (verdict.level)));
    juce::Array<juce::var> reasons;
    for (const auto& r : verdict.reasons)
        reasons.add (juce::String (r));
    summary->setProperty ("reasons", reasons);

    // What was not measured is null, so that a reader tells it from a measured zero.
    const auto& setup = result.setup;
    // An absent value and a present but non-finite one both become an empty var.
    auto found = [&] (const std::optional<double>& v) { return v.has_value() ? number (*v) : juce::var(); };
    summary->setProperty ("head_offset_cm", found (setup.headOffsetCm));
    // tilt stays an empty var when the tilt was not measured.
    juce::var tilt;
    if (setup.trackerTiltDeg.has_value())
    {
        auto* t = new juce::DynamicObject();
        t->setProperty ("pitch", number (setup.trackerTiltDeg->pitch));
        t->setProperty ("roll", number (setup.trackerTiltDeg->roll));
        tilt = juce::var (t);
    }
    summary->setProperty ("tracker_tilt_deg", tilt);
    summary->setProperty ("capsule_offset_us", found (setup.capsuleOffsetUs));
    summary->setProperty ("log_offset_ms", found (setup.logOffsetMs));
    summary->setProperty ("log_drift_ppm", found (setup.logDriftPpm));
    summary->setProperty ("reflection_free_ms", found (setup.reflectionFreeMs));
    summary->setProperty ("distortion_percent", found (setup.distortionPercent));
    juce::Array<juce::var> warnings;
    for (const auto& w : result.warnings)
        warnings.add (juce::String (w));
    summary->setProperty ("warnings", warnings);
    summary->setProperty ("chirps", chirps);
    // Written across several lines with at most six decimal places, ending with a newline.
    return juce::JSON::toString (juce::var (summary), false, 6) + "\n";
}

juce::StringArray setupFindingLines (const SetupFindings& setup)
{
    juce::StringArray lines;
    auto add = [&lines] (const std::optional<double>& v, const char* what, const char* unit, int decimals)
    {
        // A value that is absent or non-finite adds no line; decimals 0 writes it as a rounded
        // integer.
        if (v.has_value() && std::isfinite (*v))
            lines.add (juce::String (what) + ": " + (decimals > 0 ? juce::String (*v, decimals) : juce::String (juce::roundToInt (*v))) + " " + unit);
    };
    add (setup.headOffsetCm, "Head's centre from the chair's turning axis", "cm", 1);
    if (setup.trackerTiltDeg.has_value())
        lines.add ("Head tracker tilted on the forehead: pitch " + juce::String (setup.trackerTiltDeg->pitch, 1)
                   + " degrees, roll " + juce::String (setup.trackerTiltDeg->roll, 1) + " degrees");
    add (setup.capsuleOffsetUs, "Right microphone's arrival after the left's in the system response", "microseconds", 0);
    add (setup.logOffsetMs, "Orientation log's start in the recording", "ms", 0);
    add (setup.logDriftPpm, "Computer's clock against the sound card's", "ppm", 0);
    if (! setup.logClockUnknown.empty())
        lines.add ("Orientation log's timing not measured: " + juce::String (setup.logClockUnknown));
    add (setup.reflectionFreeMs, "Reflection-free time", "ms", 1);
    add (setup.distortionPercent, "Loudspeaker distortion", "%", 1);
    return lines;
}

juce::String writeReport (const ExtractionResult& result, const juce::File& folder)
{
    // Recorded before createDirectory, so undo removes the folder only when this call created it.
    const bool created = ! folder.exists();
    // A file at that path is refused; createDirectory also succeeds when the folder already
    // exists.
    if (folder.existsAsFile() || ! folder.createDirectory())
        return "cannot create the report folder '" + folder.getFullPathName() + "'";

    std::vector<juce::File> written;
    // Deletes only the files this call has written so far, and the folder only if this call made
    // it.
    auto undo = [&] (const juce::String& reason)
    {
        for (auto& f : written)
            f.deleteFile();
        if (created)
            folder.deleteRecursively();
        return reason;
    };

    auto write = [&] (const char* name, const std::function<bool (juce::OutputStream&)>& body)
    {
        const auto target = folder.getChildFile (name);
        // A hidden temporary beside the target, so the target is replaced only once the whole body
        // has been written.
        juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
        {
            // The inner block closes the stream before the temporary replaces the target.
            juce::FileOutputStream out (temporary.getFile());
            if (! out.openedOk() || ! body (out))
                return false;
            out.flush();
            if (! out.getStatus().wasOk())
                return false;
        }
        if (! temporary.overwriteTargetFileWithTemporary())
            return false;
        written.push_back (target);
        return true;
    };

    auto png = [] (const juce::Image& image)
    {
        // The lambda holds its own copy of the image, so it stays valid after the call returns.
        return [image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); };
    };

    // All four figures are rendered when this array is built, before any file is written; the
    // summary's lambda reads result by reference.
    const std::pair<const char*, std::function<bool (juce::OutputStream&)>> files[] = {
        { coverageMapFile, png (drawCoverageMap (result.set)) },
        { horizontalPlaneFile, png (drawHorizontalPlane (result.set)) },
        { itdFile, png (drawInterauralTimeDifference (result.set)) },
        { sphereLevelsFile, png (drawSphereLevels (result.sphere, result.set)) },
        { summaryFile, [&] (juce::OutputStream& out) { return out.writeText (summaryJson (result), false, false, "\n"); } },
    };
    // Writing stops at the first failure, which undoes what was already written.
    for (auto& [name, body] : files)
        if (! write (name, body))
            return undo ("cannot write '" + folder.getChildFile (name).getFullPathName() + "'");
    // An empty string means every file was written; otherwise the text names what failed.
    return {};
}
} // namespace ormalix::hrtf
