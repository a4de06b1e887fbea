// The payout lab's report as a page for a browser: DIR/report.html, one self-contained file (no
// script, nothing loaded from elsewhere) holding the run's figures as tables and its charts as
// inline SVG, and DIR/payout.png. gnuplot draws the charts: it runs as a child process on a script
// of our own words and numbers (no text from any file reaches it) over data files written to
// DIR/charts/ beside the page. The band thresholds come from the definition of the meter "Main"
// in payoutMeters. Called by WriteSimReport (SimReport.cpp) once a run has ended.
#pragma once

#include "tools/sim/SimFigures.h"

#include <string>

// Writes DIR/report.html, DIR/charts/ (the charts' data, script and SVGs) and DIR/payout.png.
// Without a working gnuplot the page keeps its tables and says why the charts are missing, and
// one line goes to standard error; false only when the page itself cannot be written. The program
// is $TIDEWICK_GNUPLOT when set, else "gnuplot" on the PATH.
bool WriteSimPage(const SSimRun& run, const SSimFigures& figures, const std::string& folder);
