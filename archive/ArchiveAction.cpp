/*
 * Checks that a folder holds the latest measurement recording, its orientation log and a
 * calibration recording, writes the outcome into a report text editor, and hands the three files
 * plus a zip name to StoreZipThread. The found files and the zip name are kept in shared globals,
 * and progressZip is the shared progress value. runArchiveAction sets it to 0 before a build;
 * archiveFinished, polled afterwards, reports completion once it passes 0.99 and resets it.
 * showArchiveFailure shows any failure text the thread left behind.
 */
#include "ArchiveAction.h"

#include "ArchiveGlobals.h"
#include "wizard/FileNaming.h"
#include "wizard/WizardTexts.h"

juce::int64 recordingSizeMB (const juce::File& recording)
{
    // A file that was not found comes back as the empty File, which counts as 0 MB.
    if (recording == juce::File())
        return 0;

    // Integer division by 1024000: 153,600,000 bytes gives exactly 150, the smallest size
    // runArchiveAction accepts without a warning.
    return recording.getSize() / 1024000;
}

bool runArchiveAction (juce::TextEditor& report, StoreZipThread& thread, const juce::File& folder)
{
    // A build in progress keeps its files and its report.
    if (thread.isBuilding())
        return false;

    // These globals are assigned before any check, so they hold this folder's results even when
    // the call returns false below.
    wavRecordingToZip = findFile (folder, "OrmalixMeasurement*.wav");
    imuRecordingToZip = findFile (folder, "OrmalixMeasurement*.csv");
    wavCalibrationToZip = findFile (folder, "OrmalixCalibration*.wav");

    report.setVisible (true);
    const auto sizeMB = recordingSizeMB (wavRecordingToZip);

    if (wavRecordingToZip == juce::File() || imuRecordingToZip == juce::File())
    {
        report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        report.setText ("The measurement files are missing. Go to step 4 and carry out the measurement.", false);
        return false;
    }

    if (wavCalibrationToZip == juce::File())
    {
        report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        report.setText ("The calibration file is missing. Go to step 5 and carry out the calibration.", false);
        return false;
    }

    report.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    zipFile = nextFreeFile (folder, "OrmalixMeasurement", ".zip");

    const auto list = "The following files \n \n" + wavRecordingToZip.getFullPathName() + "\n"
                      + imuRecordingToZip.getFullPathName() + "\n"
                      + wavCalibrationToZip.getFullPathName()
                      + "\n\n have been zipped into \n\n " + zipFile.getFullPathName();

    // More than 149 MB leaves the list in white; anything smaller turns the report orange and adds
    // a size warning.
    if (sizeMB > 149)
    {
        report.setText (list, false);
    }
    else
    {
        report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        report.setText (list + "\n \nNevertheless, the latest measurement wav-file \n\n" + wavRecordingToZip.getFullPathName()
                            + "\n \nappears to be too small to be correct. It's size is " + juce::String (sizeMB)
                            + " MB, whereas it should be around 150 MB. Select the correct files and replace the first two files manually in the zip-file. \n\nOr redo the measurement.",
                        false);
        report.moveCaretToEnd();
        report.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
        report.insertTextAtCaret ("\n \n testje ");
    }

    // A measurement whose log could not be written leaves an older log as the newest one.
    if (fileCreationTimeMs (imuRecordingToZip) < fileCreationTimeMs (wavRecordingToZip))
    {
        report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        // This recolours the text already set as well as what follows, so the whole report turns
        // orange.
        report.applyColourToAllText (juce::Colours::orange);
        report.moveCaretToEnd();
        report.insertTextAtCaret (WizardTexts::logOlderThanRecording (imuRecordingToZip.getFullPathName()));
    }

    // A tick between here and the build's first step must not take an old 1 for this build's end.
    progressZip.store (0.0, std::memory_order_release);

    // The build receives its inputs in this order: measurement WAV, log, calibration WAV, then the
    // zip target.
    if (! thread.startBuild ({ wavRecordingToZip, imuRecordingToZip, wavCalibrationToZip, zipFile }))
    {
        report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
        report.setText ("The zip-file could not be made: the zip thread could not be started. Press 'Zip files' again.", false);
        return false;
    }

    // True means only that the build started; completion is reported later by archiveFinished.
    return true;
}

bool runArchiveAction (juce::TextEditor& report, StoreZipThread& thread)
{
    return runArchiveAction (report, thread, documentsFolder());
}

bool archiveFinished()
{
    // Anything above 0.99 counts as done, and the reset to 0 makes each finished build return true
    // once.
    if (progressZip.load (std::memory_order_acquire) > 0.99)
    {
        progressZip.store (0.0, std::memory_order_release);
        return true;
    }

    return false;
}

bool showArchiveFailure (juce::TextEditor& report, StoreZipThread& thread)
{
    const auto failure = thread.takeFailure();

    // An empty text means the thread left no failure, and the report is left untouched.
    if (failure.isEmpty())
        return false;

    report.setColour (juce::TextEditor::textColourId, juce::Colours::orange);
    report.setText (failure, false);
    return true;
}
