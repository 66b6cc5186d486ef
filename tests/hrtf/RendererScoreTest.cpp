// The renderer's-eye score proven on known cases: the truth file itself, the same with its ears
// swapped, and with a cap held out of it.
#include "KemarSet.h"

#include "hrtf/SofaWriter.h"
#include "support/RendererScore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <netcdf.h>

using namespace ormalix;
using namespace ormalix::test;

namespace
{
std::shared_ptr<const sim::SofaHrirSet> kemarTruth()
{
    juce::String error;
    auto set = sim::SofaHrirSet::load (sim::SofaHrirSet::defaultFile(), error);
    EXPECT_NE (set, nullptr) << error;
    return set;
}

// `file`'s Data.Delay replaced by one per direction and ear (samples): the old variable renamed
// aside, as SOFA's per-measurement form M x R.
bool putDelays (const juce::File& file, const std::vector<double>& delays)
{
    int nc = 0, dims[2] = {}, var = 0;
    if (nc_open (file.getFullPathName().toRawUTF8(), NC_WRITE, &nc) != NC_NOERR)
        return false;
    const bool ok = nc_redef (nc) == NC_NOERR && nc_inq_varid (nc, "Data.Delay", &var) == NC_NOERR
                 && nc_rename_var (nc, var, "Unused.Delay") == NC_NOERR && nc_inq_dimid (nc, "M", &dims[0]) == NC_NOERR
                 && nc_inq_dimid (nc, "R", &dims[1]) == NC_NOERR && nc_def_var (nc, "Data.Delay", NC_DOUBLE, 2, dims, &var) == NC_NOERR
                 && nc_enddef (nc) == NC_NOERR && nc_put_var_double (nc, var, delays.data()) == NC_NOERR;
    return nc_close (nc) == NC_NOERR && ok;
}

// A SourceMeasuredDistance (M, degrees) added to `file`, as a full-sphere set carries it.
bool putMeasuredDistance (const juce::File& file, const std::vector<double>& degrees)
{
    int nc = 0, dim = 0, var = 0;
    if (nc_open (file.getFullPathName().toRawUTF8(), NC_WRITE, &nc) != NC_NOERR)
        return false;
    const bool ok = nc_redef (nc) == NC_NOERR && nc_inq_dimid (nc, "M", &dim) == NC_NOERR
                 && nc_def_var (nc, "SourceMeasuredDistance", NC_DOUBLE, 1, &dim, &var) == NC_NOERR
                 && nc_enddef (nc) == NC_NOERR && nc_put_var_double (nc, var, degrees.data()) == NC_NOERR;
    return nc_close (nc) == NC_NOERR && ok;
}

bool inCap (const hrtf::Hrir& h, const headframe::Direction& centre, double radiusDeg)
{
    return headframe::degreesBetween ({ h.azimuthDeg, h.elevationDeg }, centre) <= radiusDeg;
}
} // namespace

TEST (RendererScore, TheTruthItselfScoresNearZero)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    const auto s = scoreAsRenderer (juce::File (kemarSofaPath), *truth, 0.0);
    ASSERT_TRUE (s.ok) << s.error;
    std::printf ("%s\n", describe (s).c_str());
    EXPECT_EQ (s.measured.directions, (size_t) truth->size());
    EXPECT_EQ (s.gaps.directions + s.below.directions, 0u);
    EXPECT_LE (s.measured.magnitudeMedianDb, 0.1);
    EXPECT_LE (s.measured.magnitude95Db, 0.3);
    EXPECT_LE (s.measured.itdMedianUs, 2.0);
}

// Known faults must show: the ears swapped, and a cap of directions missing from the file, where
// the renderer can only interpolate from the cap's edge.
TEST (RendererScore, KnownFaultsShowInTheirRegion)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;

    auto swapped = kemarSet();
    ASSERT_FALSE (swapped.hrirs.empty());
    for (auto& h : swapped.hrirs)
        std::swap (h.left, h.right);
    const auto swappedFile = temp.folder.getChildFile ("swapped.sofa");
    ASSERT_EQ (hrtf::writeSofa (swapped, swappedFile), "");
    const auto s = scoreAsRenderer (swappedFile, *truth, 0.0);
    ASSERT_TRUE (s.ok) << s.error;
    std::printf ("ears swapped: %s\n", describe (s).c_str());
    EXPECT_GE (s.measured.magnitudeMedianDb, 3.0);
    EXPECT_GE (s.measured.itdMedianUs, 300.0);

    // A 20-degree cap around (30, 20) held out and declared a gap.
    const headframe::Direction centre { 30.0, 20.0 };
    auto holed = kemarSet();
    const auto before = holed.hrirs.size();
    holed.hrirs.erase (std::remove_if (holed.hrirs.begin(), holed.hrirs.end(), [&] (const hrtf::Hrir& h) { return inCap (h, centre, 20.0); }),
                       holed.hrirs.end());
    const size_t held = before - holed.hrirs.size();
    ASSERT_GT (held, 20u);
    const auto holedFile = temp.folder.getChildFile ("holed.sofa");
    ASSERT_EQ (hrtf::writeSofa (holed, holedFile), "");
    const auto regionOf = [&] (const headframe::Direction& d)
    { return headframe::degreesBetween (d, centre) <= 20.0 ? RendererRegion::gaps : RendererRegion::measured; };
    const auto h = scoreAsRenderer (holedFile, *truth, 0.0, regionOf);
    ASSERT_TRUE (h.ok) << h.error;
    std::printf ("cap held out: %s\n", describe (h).c_str());
    EXPECT_EQ (h.gaps.directions, held);
    EXPECT_LE (h.measured.magnitudeMedianDb, 0.1);
    EXPECT_GE (h.gaps.magnitudeMedianDb, 1.0);
    EXPECT_GE (h.gaps.itdMedianUs, 20.0);

    // By default the file's own directions are the measured ones: the cap's centre lies further than
    // 10 degrees from all of them.
    const auto byDefault = scoreAsRenderer (holedFile, *truth, 0.0);
    ASSERT_TRUE (byDefault.ok);
    EXPECT_GT (byDefault.gaps.directions, 0u);
    EXPECT_LT (byDefault.gaps.directions, held);
    EXPECT_EQ (byDefault.below.directions, 0u);
}

// Each ear's onset taken out of the responses into Data.Delay, as renderers that interpolate delays
// apart want it: the ITD comes out as from the whole responses.
TEST (RendererScore, DelaysApartArePutBack)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;
    auto set = kemarSet();
    ASSERT_FALSE (set.hrirs.empty());
    std::vector<double> delays;
    for (auto& h : set.hrirs)
        for (auto* ear : { &h.left, &h.right })
        {
            const int delay = std::max (0, hrtf::earOnset (*ear, 48) - 8);
            ear->erase (ear->begin(), ear->begin() + delay);
            ear->resize (ear->size() + (size_t) delay, 0.0f);
            delays.push_back (delay);
        }
    const auto file = temp.folder.getChildFile ("delays.sofa");
    ASSERT_EQ (hrtf::writeSofa (set, file), "");
    ASSERT_TRUE (putDelays (file, delays));

    const auto s = scoreAsRenderer (file, *truth, 0.0);
    ASSERT_TRUE (s.ok) << s.error;
    std::printf ("delays apart: %s\n", describe (s).c_str());
    EXPECT_TRUE (s.delaysApart);
    EXPECT_LE (s.measured.magnitudeMedianDb, 0.1);
    EXPECT_LE (s.measured.itdMedianUs, 2.0);
    EXPECT_LE (s.measured.itd95Us, 10.0);
}

// A full-sphere file says how far each of its directions is from a measured one: the default
// regions follow that, as they would the measured directions themselves.
TEST (RendererScore, RegionsFollowTheFilesMeasuredDistance)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;
    const auto set = kemarSet();
    ASSERT_FALSE (set.hrirs.empty());
    const headframe::Direction centre { -60.0, 10.0 };
    std::vector<headframe::Direction> outside;
    for (const auto& h : set.hrirs)
        if (! inCap (h, centre, 25.0))
            outside.push_back ({ h.azimuthDeg, h.elevationDeg });
    std::vector<double> distances;
    for (const auto& h : set.hrirs)
    {
        double nearest = 180.0;
        for (const auto& o : outside)
            nearest = std::min (nearest, headframe::degreesBetween ({ h.azimuthDeg, h.elevationDeg }, o));
        distances.push_back (nearest);
    }
    const auto file = temp.folder.getChildFile ("fitted.sofa");
    ASSERT_EQ (hrtf::writeSofa (set, file), "");
    ASSERT_TRUE (putMeasuredDistance (file, distances));
    EXPECT_EQ (measuredDirectionsOf (file).size(), outside.size());

    const auto byFile = scoreAsRenderer (file, *truth, 0.0);
    const auto byList = scoreAsRenderer (file, *truth, 0.0, regionsAround (outside));
    ASSERT_TRUE (byFile.ok && byList.ok);
    EXPECT_GT (byList.gaps.directions, 5u);
    EXPECT_EQ (byFile.gaps.directions, byList.gaps.directions);
    EXPECT_EQ (byFile.measured.directions, byList.measured.directions);
}

TEST (RendererScore, AFileThatDoesNotLoadIsAnError)
{
    const auto truth = kemarTruth();
    ASSERT_NE (truth, nullptr);
    TempFolder temp;
    const auto junk = temp.folder.getChildFile ("junk.sofa");
    ASSERT_TRUE (junk.replaceWithText ("not a SOFA file"));
    const auto s = scoreAsRenderer (junk, *truth, 0.0);
    EXPECT_FALSE (s.ok);
    EXPECT_NE (s.error.find ("junk.sofa"), std::string::npos);
}
