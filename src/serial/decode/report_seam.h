#pragma once

#include "shell/read_outcome.h"

#include <QString>

// Where the serial read and the decoders meet the windows that show their work: the read
// dialog's progress (caption, bar, Cancel) and the report graph that draws the decoded
// readings. The windows register themselves; with nothing registered the decode simply ends
// after filling Tag_Readings.
namespace kalvix::serial {

struct ReadingsTable;

// The read dialog frmRead_Tag as the read, the download and the decoders drive it.
class ReadProgressView {
public:
    virtual ~ReadProgressView() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual QString caption() const = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual int progressMaximum() const = 0;
    virtual void setProgressValue(double value) = 0;
    virtual double progressValue() const = 0;
    virtual void setCancelEnabled(bool enabled) = 0;
    virtual bool cancelEnabled() const = 0;
    virtual void showView() = 0;
    virtual void hideView() = 0;
    virtual bool viewVisible() const = 0;
    // Lets the window repaint (the download redraws it with every DATA packet).
    virtual void refresh() {}
    // The read has ended: a download, a logger that was read but holds no readings yet
    // (waiting for its delayed start or its next reading: no failure), or a failure.
    virtual void readFinished(const ReadOutcome& outcome) { (void)outcome; }
};

// The open read dialog, or nullptr.
ReadProgressView* readDialog();
void setReadDialog(ReadProgressView* view);

// The report graph window frmGraphRpt as the decoders use it.
class ReportGraphSeam {
public:
    virtual ~ReportGraphSeam() = default;
    // Loads the window, which draws Tag_Readings with TAG_SETUP and App_Config. False when it
    // could not load.
    virtual bool loadReportGraph() = 0;
    virtual bool reportGraphLoaded() const = 0;
    // Puts the readings table into the window's grid FlxGrid.
    virtual void fillReadingsTable(const ReadingsTable& table) = 0;
    // The grid with the table switched off: 1 row, 1 column.
    virtual void clearReadingsTable() = 0;
    // What the grid holds now (the decoder checks the fill through these).
    virtual int gridRowCount() const = 0;
    virtual QString gridText(int row, int column) const = 0;
    // Closes the window without asking to save.
    virtual void unloadReportGraph() = 0;
};

ReportGraphSeam* reportGraph();
void setReportGraph(ReportGraphSeam* seam);

// The "Analysing File" window frmAnalysis: the progress of a decode of a stored log (no read
// dialog open) and of the readings table fill. While it is open the main window and the report
// graph refuse to close.
class AnalysisProgressView {
public:
    virtual ~AnalysisProgressView() = default;
    // Loads and shows the window; an empty caption keeps the frame's own "Analysing File".
    virtual void openAnalysis(const QString& caption, int maximum) = 0;
    virtual void setAnalysisValue(int value) = 0;
    virtual void closeAnalysis() = 0;
};

AnalysisProgressView* analysisProgress();
void setAnalysisProgress(AnalysisProgressView* view);

} // namespace kalvix::serial
