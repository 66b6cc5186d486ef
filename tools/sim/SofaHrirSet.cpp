#include "SofaHrirSet.h"

#include "headtracker/HeadFrame.h"
#include "hrtf/Resampling.h"

#include <mysofa.h>

#include <cmath>

namespace ormalix::sim
{
namespace
{
struct SofaDeleter
{
    void operator() (MYSOFA_HRTF* h) const { mysofa_free (h); }
};
} // namespace

std::shared_ptr<const SofaHrirSet> SofaHrirSet::load (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no SOFA file at '" + file.getFullPathName() + "'";
        return nullptr;
    }

    int status = 0;
    std::unique_ptr<MYSOFA_HRTF, SofaDeleter> hrtf (mysofa_load (file.getFullPathName().toRawUTF8(), &status));
    if (hrtf == nullptr || status != MYSOFA_OK)
    {
        error = "cannot read '" + file.getFullPathName() + "' as a SOFA file (libmysofa error " + juce::String (status) + ")";
        return nullptr;
    }
    if (hrtf->R != 2 || hrtf->M == 0 || hrtf->N == 0 || hrtf->DataSamplingRate.elements < 1
        || hrtf->DataIR.elements != hrtf->M * hrtf->R * hrtf->N || hrtf->SourcePosition.elements != hrtf->M * 3
        || ! (hrtf->DataSamplingRate.values[0] > 0.0f))
    {
        error = "'" + file.getFullPathName() + "' is not a two-ear HRIR set";
        return nullptr;
    }

    mysofa_tospherical (hrtf.get());

    auto set = std::make_shared<SofaHrirSet>();
    const int M = (int) hrtf->M, N = (int) hrtf->N;
    set->original.sampleRate = hrtf->DataSamplingRate.values[0];
    set->original.taps = N;
    set->original.left.resize ((size_t) M * (size_t) N);
    set->original.right.resize ((size_t) M * (size_t) N);
    set->unitVectors.resize (3, M);
    for (int i = 0; i < M; ++i)
    {
        const double az = hrtf->SourcePosition.values[3 * i], el = hrtf->SourcePosition.values[3 * i + 1];
        set->azimuths.push_back (az);
        set->elevations.push_back (el);
        set->unitVectors.col (i) = headframe::vectorOf ({ az, el });
        if (i == 0)
            set->distance = hrtf->SourcePosition.values[2];
        for (int ear = 0; ear < 2; ++ear)
        {
            const float* src = hrtf->DataIR.values + ((size_t) i * 2 + (size_t) ear) * (size_t) N;
            auto& dst = ear == 0 ? set->original.left : set->original.right;
            std::copy (src, src + N, dst.begin() + (ptrdiff_t) ((size_t) i * (size_t) N));
        }
    }
    return set;
}

std::shared_ptr<const SofaHrirSet> SofaHrirSet::fromTable (const std::vector<headframe::Direction>& directions, HrirTable table,
                                                           double distanceMetres)
{
    const size_t values = directions.size() * (size_t) std::max (0, table.taps);
    if (directions.empty() || table.taps <= 0 || ! (table.sampleRate > 0.0) || table.left.size() != values || table.right.size() != values)
        return nullptr;
    auto set = std::make_shared<SofaHrirSet>();
    set->unitVectors.resize (3, (Eigen::Index) directions.size());
    for (size_t i = 0; i < directions.size(); ++i)
    {
        set->azimuths.push_back (directions[i].azimuthDeg);
        set->elevations.push_back (directions[i].elevationDeg);
        set->unitVectors.col ((Eigen::Index) i) = headframe::vectorOf (directions[i]);
    }
    set->distance = distanceMetres;
    set->original = std::move (table);
    return set;
}

int SofaHrirSet::nearest (const Eigen::Vector3d& v) const
{
    int best = 0;
    (unitVectors.transpose() * v.normalized()).maxCoeff (&best);
    return best;
}

std::shared_ptr<const HrirTable> SofaHrirSet::atRate (double rate) const
{
    const std::lock_guard<std::mutex> g (cacheLock);
    if (auto found = cache.find (rate); found != cache.end())
        return found->second;

    std::shared_ptr<const HrirTable> table;
    if (rate == original.sampleRate)
    {
        table = std::make_shared<HrirTable> (original);
    }
    else
    {
        auto t = std::make_shared<HrirTable>();
        t->sampleRate = rate;
        t->taps = (int) std::ceil (original.taps * rate / original.sampleRate);
        t->left.resize ((size_t) size() * (size_t) t->taps);
        t->right.resize (t->left.size());
        for (int i = 0; i < size(); ++i)
            for (int ear = 0; ear < 2; ++ear)
                hrtf::resampleResponse (original.ear (i, ear), original.taps, original.sampleRate,
                          (ear == 0 ? t->left : t->right).data() + (size_t) i * (size_t) t->taps, t->taps, rate);
        table = t;
    }
    cache[rate] = table;
    return table;
}
} // namespace ormalix::sim
