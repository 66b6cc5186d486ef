#pragma once

#include "HrtfExtraction.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <thread>

namespace ormalix::hrtf
{
// The inputs of an extraction, checked before the chain reads them: each file exists and can
// be opened, both recordings are WAV files of two channels, the settings hold a usable
// calibration. An archive is unpacked into a temporary folder that lives as long as this
// object, so the chain reads plain files whichever way they came. The measurement recording,
// by far the largest, is unpacked on a thread of its own while the chain already reads it
// (inputs().measurementArriving); a failure to unpack it fails the extraction.
class MeasurementFiles
{
public:
    // The archive as the program writes it: "OrmalixMeasurement*.wav", "OrmalixMeasurement*.csv"
    // and "OrmalixCalibration*.wav".
    static MeasurementFiles fromArchive (const juce::File& archive);
    static MeasurementFiles fromFiles (const juce::File& measurementWav, const juce::File& log,
                                       const juce::File& systemResponseWav);

    // Reads a "HeadTrackerSettings.csv"-style file into inputs().calibration; false (and
    // error() set) when it cannot be read or holds no usable calibration.
    bool useSettings (const juce::File& settings);

    bool ok() const { return error_.isEmpty(); }
    const juce::String& error() const { return error_; }   // one line
    const ExtractionInputs& inputs() const { return inputs_; }

    MeasurementFiles (MeasurementFiles&&) = default;
    MeasurementFiles& operator= (MeasurementFiles&&) = delete;   // would forget a folder to delete
    ~MeasurementFiles();

private:
    MeasurementFiles() = default;
    void check();
    juce::String nameOf (const juce::File& f) const;

    ExtractionInputs inputs_;
    juce::String error_;
    juce::File archive;
    juce::File unpacked;   // the temporary folder of an archive's entries, deleted with this
    std::thread unpacking; // the measurement recording's, joined before the folder goes
};
} // namespace ormalix::hrtf
