/*
 * Tests the archive action against a real documents folder. runArchiveAction looks for the newest
 * measurement recording, orientation log and calibration file, writes a report into a TextEditor
 * and starts a StoreZipThread that stores them under the next free zip name. The action and the
 * thread share globals with the tests: wavRecordingToZip, imuRecordingToZip, wavCalibrationToZip,
 * zipFile and progressZip. A test calls runArchiveAction, waits for the build and then checks the
 * result with checkArchiveWithPeers, where an empty string means no complaint. showArchiveFailure
 * and archiveFinished are the calls made after a build to report a failure and to retire the
 * progress bar.
 */
#include "FilesTestSupport.h"
#include "archive/ArchiveAction.h"
#include "archive/ArchiveGlobals.h"
#include "wizard/FileNaming.h"
#include "wizard/WizardTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using ormalix::test::checkArchiveWithPeers;

// This is the size threshold for the too-small warning. One byte less, 153599999, divides by
// 1,024,000 to 149.99, and the warning reports it as 149 MB.
constexpr juce::int64 plausibleSize = 153600000;   // 150 units of 1,024,000 bytes

// Writes are spaced 30 ms apart so each file gets a later modification time than the one before
// it. The tests rely on that order wherever the action has to choose the newest file.
void pause() { std::this_thread::sleep_for (std::chrono::milliseconds (30)); }

void waitForBuild (StoreZipThread& thread)
{
    // Polls at most 6000 times at 10 ms, about a minute. The ASSERT after the loop leaves only
    // this helper, not the calling test.
    for (int i = 0; i < 6000 && thread.isBuilding(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_FALSE (thread.isBuilding());
}

// Each test gets a fresh report editor and a fresh thread. The folder from documentsFolder() is
// shared, and so are the archive globals.
class Archive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // progressZip is a global that outlives each test. It is reset here because later checks
        // expect the bar to start from 0.
        progressZip.store (0.0);
        // The report is made multi-line so the report's line breaks survive and the exact-text
        // comparisons hold.
        report.setMultiLine (true, true);
        report.setReadOnly (true);
    }

    // A complete set of measurement files, created in the order the wizard makes them.
    void makeMeasurement (juce::int64 recordingBytes)
    {
        // The recording is written with writeSparse at the requested size, and the log and
        // calibration with writeBytes.
        ormalix::test::writeSparse (docs.getChildFile ("OrmalixMeasurement.wav"), recordingBytes);
        pause();
        ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement.csv"), 20000, 2);
        pause();
        ormalix::test::writeBytes (docs.getChildFile ("OrmalixCalibration.wav"), 30000, 3);
        pause();
    }

    // This is the text of a successful report. It lists the recording, the log and the calibration
    // in that order, then the zip path.
    juce::String plainReport (const juce::File& zip) const
    {
        return "The following files \n \n" + wavRecordingToZip.getFullPathName() + "\n" + imuRecordingToZip.getFullPathName()
               + "\n" + wavCalibrationToZip.getFullPathName() + "\n\n have been zipped into \n\n " + zip.getFullPathName();
    }

    // The archive is expected to hold the calibration first, then the recording, then the log.
    // That differs from the order the report lists them in.
    juce::StringArray entriesInOrder() const
    {
        return { wavCalibrationToZip.getFullPathName(), wavRecordingToZip.getFullPathName(),
                 imuRecordingToZip.getFullPathName() };
    }

    juce::Colour textColour() const { return report.findColour (juce::TextEditor::textColourId); }

    juce::File docs = documentsFolder();
    juce::TextEditor report;
    StoreZipThread thread;
};

TEST_F (Archive, MissingFilesAreReportedAndNothingIsBuilt)
{
    struct Case
    {
        std::vector<const char*> files;
        const char* message;
    };

    // A missing recording or a missing log, or both, gives the measurement message. Only a missing
    // calibration gives the calibration message. The first case starts from an empty folder.
    const Case cases[] = {
        { {}, "The measurement files are missing. Go to step 4 and carry out the measurement." },
        { { "OrmalixMeasurement.wav", "OrmalixCalibration.wav" },
          "The measurement files are missing. Go to step 4 and carry out the measurement." },
        { { "OrmalixMeasurement.csv", "OrmalixCalibration.wav" },
          "The measurement files are missing. Go to step 4 and carry out the measurement." },
        { { "OrmalixMeasurement.wav", "OrmalixMeasurement.csv" },
          "The calibration file is missing. Go to step 5 and carry out the calibration." },
    };

    for (const auto& c : cases)
    {
        // The folder is emptied before each case, not recursively, so files from the previous case
        // do not leak into this one.
        for (auto& f : docs.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        for (const auto* name : c.files)
            docs.getChildFile (name).replaceWithText ("data");

        // The editor is hidden and set to white beforehand, so the checks below prove the action
        // itself made it visible and orange.
        report.setVisible (false);
        report.setColour (juce::TextEditor::textColourId, juce::Colours::white);

        EXPECT_FALSE (runArchiveAction (report, thread));
        EXPECT_EQ (report.getText(), c.message);
        EXPECT_EQ (textColour(), juce::Colours::orange);
        EXPECT_TRUE (report.isVisible());
        EXPECT_FALSE (thread.isBuilding());
        // No zip may appear, because nothing was started.
        EXPECT_TRUE (docs.findChildFiles (juce::File::findFiles, false, "*.zip").isEmpty());
    }
}

TEST_F (Archive, APlausibleRecordingGivesThePlainReportAndAnArchiveThePeersRead)
{
    makeMeasurement (plausibleSize);
    // Entries carry the modification time; late seconds are where DOS times go wrong.
    docs.getChildFile ("OrmalixMeasurement.wav").setLastModificationTime (juce::Time (2024, 2, 5, 10, 20, 47));

    // The test fails at once if the action refuses to start.
    ASSERT_TRUE (runArchiveAction (report, thread));
    waitForBuild (thread);

    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    // zipFile is set when the action runs. With no earlier archive it is the plain name.
    EXPECT_EQ (zipFile, zip);
    EXPECT_EQ (report.getText(), plainReport (zip));
    EXPECT_EQ (textColour(), juce::Colours::white);
    // After a successful build there is no failure to show.
    EXPECT_FALSE (showArchiveFailure (report, thread));
    juce::StringArray times;
    EXPECT_EQ (checkArchiveWithPeers (zip, entriesInOrder(), &times), "");
    // The juce::Time constructor counts months from 0, so month 2 is March. DOS times keep seconds
    // in 2-second steps, so 47 is stored as 46.
    EXPECT_TRUE (times.contains ("OrmalixMeasurement.wav 2024-03-05 10:20:46")) << times.joinIntoString (" | ");

    // The timer hides the bar once and starts from 0 again.
    EXPECT_TRUE (archiveFinished());
    EXPECT_EQ (progressZip.load(), 0.0);
    EXPECT_FALSE (archiveFinished());
}

TEST_F (Archive, ARecordingOneByteTooSmallIsWarnedAboutAndArchivedAnyway)
{
    // This size is just under the threshold, so it triggers the warning without stopping the
    // archive.
    makeMeasurement (plausibleSize - 1);

    ASSERT_TRUE (runArchiveAction (report, thread));

    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    const auto expected = plainReport (zip) + "\n \nNevertheless, the latest measurement wav-file \n\n"
                          + wavRecordingToZip.getFullPathName()
                          + "\n \nappears to be too small to be correct. It's size is 149 MB, whereas it should be around 150 MB. Select the correct files and replace the first two files manually in the zip-file. \n\nOr redo the measurement."
                          + "\n \n testje ";
    EXPECT_EQ (report.getText(), expected);
    EXPECT_EQ (textColour(), juce::Colours::orange);
    // Only the text colour turns orange. The caret keeps its white colour.
    EXPECT_EQ (report.findColour (juce::CaretComponent::caretColourId), juce::Colours::white);

    // The report is checked before the wait, because the report is already written when
    // runArchiveAction returns.
    waitForBuild (thread);
    EXPECT_EQ (checkArchiveWithPeers (zip, entriesInOrder()), "");
}

TEST_F (Archive, ALogOlderThanTheNewestRecordingIsWarnedAboutAndArchivedAnyway)
{
    makeMeasurement (plausibleSize);
    // A second measurement whose log could not be written: the newest log is the first one's.
    ormalix::test::writeSparse (docs.getChildFile ("OrmalixMeasurement(2).wav"), plausibleSize);

    ASSERT_TRUE (runArchiveAction (report, thread));
    EXPECT_EQ (imuRecordingToZip, docs.getChildFile ("OrmalixMeasurement.csv"));
    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    // The warning is appended to the plain report.
    EXPECT_EQ (report.getText(), plainReport (zip) + WizardTexts::logOlderThanRecording (imuRecordingToZip.getFullPathName()));
    EXPECT_EQ (textColour(), juce::Colours::orange);
    waitForBuild (thread);
    EXPECT_EQ (checkArchiveWithPeers (zip, entriesInOrder()), "");

    // A log written after it (the pair of one measurement) is no reason to warn.
    pause();
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement(2).csv"), 20000, 2);
    ASSERT_TRUE (runArchiveAction (report, thread));
    // With the (2) log now newest, the (2) files are chosen. The archive gets the (2) name because
    // OrmalixMeasurement.zip already exists.
    EXPECT_EQ (report.getText(), plainReport (docs.getChildFile ("OrmalixMeasurement(2).zip")));
    EXPECT_EQ (textColour(), juce::Colours::white);
    waitForBuild (thread);
}

TEST_F (Archive, ASecondArchiveGetsTheNextNameAndTheNewestFiles)
{
    // A 1000-byte recording is below the threshold, so this run warns, but it still archives.
    makeMeasurement (1000);
    ASSERT_TRUE (runArchiveAction (report, thread));
    waitForBuild (thread);

    // A second measurement and system response; the first archive stays as it was.
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement(2).wav"), 50000, 4);
    pause();
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement(2).csv"), 6000, 5);
    pause();
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixCalibration(2).wav"), 7000, 6);
    pause();

    ASSERT_TRUE (runArchiveAction (report, thread));
    waitForBuild (thread);

    const auto second = docs.getChildFile ("OrmalixMeasurement(2).zip");
    EXPECT_EQ (zipFile, second);
    // The second recording is also small, so only the text before the size warning is compared.
    EXPECT_EQ (report.getText().upToFirstOccurrenceOf ("Nevertheless", false, false), plainReport (second) + "\n \n");
    EXPECT_EQ (wavRecordingToZip.getFileName(), "OrmalixMeasurement(2).wav");
    EXPECT_EQ (imuRecordingToZip.getFileName(), "OrmalixMeasurement(2).csv");
    EXPECT_EQ (wavCalibrationToZip.getFileName(), "OrmalixCalibration(2).wav");
    EXPECT_EQ (checkArchiveWithPeers (second, entriesInOrder()), "");
    // The first archive must still hold the first measurement's files.
    EXPECT_EQ (checkArchiveWithPeers (docs.getChildFile ("OrmalixMeasurement.zip"),
                                      { docs.getChildFile ("OrmalixCalibration.wav").getFullPathName(),
                                        docs.getChildFile ("OrmalixMeasurement.wav").getFullPathName(),
                                        docs.getChildFile ("OrmalixMeasurement.csv").getFullPathName() }),
               "");
}

TEST_F (Archive, APressDuringABuildIsIgnored)
{
    makeMeasurement (plausibleSize);
    // The 150 MB build is still running when the next press comes.
    ASSERT_TRUE (runArchiveAction (report, thread));
    const auto reportText = report.getText();

    // Newer files arrive while the first build runs.
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixCalibration(2).wav"), 1000, 7);

    // A press while a build runs returns false. It leaves the report, the chosen files and zipFile
    // untouched, even though a newer calibration has arrived.
    EXPECT_FALSE (runArchiveAction (report, thread));
    EXPECT_EQ (report.getText(), reportText);
    EXPECT_EQ (wavCalibrationToZip.getFileName(), "OrmalixCalibration.wav");
    EXPECT_EQ (zipFile.getFileName(), "OrmalixMeasurement.zip");

    waitForBuild (thread);
    EXPECT_EQ (checkArchiveWithPeers (zipFile, entriesInOrder()), "");
}

TEST_F (Archive, ProgressStepsThroughTheEntries)
{
    // Entries large enough that every step lasts long enough to be seen.
    ormalix::test::writeSparse (docs.getChildFile ("OrmalixMeasurement.wav"), 60000000);
    ormalix::test::writeSparse (docs.getChildFile ("OrmalixMeasurement.csv"), 60000000);
    ormalix::test::writeSparse (docs.getChildFile ("OrmalixCalibration.wav"), 60000000);

    ASSERT_TRUE (runArchiveAction (report, thread));

    // The first entry is the value before the thread has moved on.
    std::vector<double> seen { progressZip.load (std::memory_order_acquire) };
    auto record = [&seen]
    {
        const auto p = progressZip.load (std::memory_order_acquire);
        if (p != seen.back())
            seen.push_back (p);
    };

    // This loop busy-polls and keeps each distinct value. The final record() catches the value
    // left when the thread stops.
    while (thread.isBuilding())
        record();
    record();

    // With three entries of equal size, the values seen must be exactly these five. A missed step
    // or an extra step fails the comparison.
    const std::vector<double> expected { 0.0, 1.0 / 6.0, 0.5, 5.0 / 6.0, 1.0 };
    EXPECT_EQ (seen, expected);
}

TEST_F (Archive, AFailedWriteIsReportedInOrangeAndLeavesNoArchive)
{
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement.wav"), 400000, 8);
    pause();
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixMeasurement.csv"), 1000, 9);
    pause();
    ormalix::test::writeBytes (docs.getChildFile ("OrmalixCalibration.wav"), 1000, 10);

    {
        // The disk fills up in the middle of the archive.
        const ormalix::test::FileSizeLimit full (200000);
        ASSERT_TRUE (runArchiveAction (report, thread));
        waitForBuild (thread);
    }

    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");
    EXPECT_FALSE (zip.exists());
    // The failure is shown once only. The second call returns false.
    EXPECT_TRUE (showArchiveFailure (report, thread));
    EXPECT_TRUE (report.getText().contains (zip.getFullPathName()));
    EXPECT_TRUE (report.getText().contains ("could not be written"));
    EXPECT_FALSE (report.getText().contains ("have been zipped into"));
    EXPECT_EQ (textColour(), juce::Colours::orange);
    EXPECT_FALSE (showArchiveFailure (report, thread));   // shown once
    EXPECT_TRUE (archiveFinished());                      // the bar goes as after a build

    // An archive that cannot even be created: its name leads into a missing folder.
    ASSERT_TRUE (docs.getChildFile ("missing").getChildFile ("x.zip").createSymbolicLink (zip, false));
    ASSERT_TRUE (runArchiveAction (report, thread));
    waitForBuild (thread);
    EXPECT_TRUE (showArchiveFailure (report, thread));
    EXPECT_TRUE (report.getText().contains ("could not be written"));
    // The failed build must not create the missing folder.
    EXPECT_FALSE (docs.getChildFile ("missing").exists());
}

TEST_F (Archive, AnUnreadableSourceLeavesNoArchive)
{
    ormalix::test::writeBytes (docs.getChildFile ("a.wav"), 1000, 11);
    ormalix::test::writeBytes (docs.getChildFile ("b.csv"), 1000, 12);
    const auto target = docs.getChildFile ("out.zip");
    std::atomic<double> progress { 0.0 };

    // The last element is the target and the others are sources. gone.wav does not exist. A local
    // atomic is passed instead of progressZip.
    const auto failure = buildArchive ({ docs.getChildFile ("a.wav"), docs.getChildFile ("b.csv"),
                                         docs.getChildFile ("gone.wav"), target },
                                       progress);

    // The failure text names the unreadable source, and no partial archive is left behind.
    EXPECT_TRUE (failure.contains (docs.getChildFile ("gone.wav").getFullPathName()));
    EXPECT_FALSE (target.exists());
}

TEST_F (Archive, TeardownWaitsForTheBuild)
{
    makeMeasurement (plausibleSize);
    const auto zip = docs.getChildFile ("OrmalixMeasurement.zip");

    {
        StoreZipThread shortLived;
        // shortLived is destroyed at the end of this block while its 150 MB build is still
        // running.
        ASSERT_TRUE (runArchiveAction (report, shortLived));
    }

    // A complete archive proves that destroying the thread waited for the build to finish.
    EXPECT_EQ (checkArchiveWithPeers (zip, entriesInOrder()), "");
}
} // namespace
