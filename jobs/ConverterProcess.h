#pragma once
// One run of the converter program, as every job that converts needs it: started without a
// shell, its error output gathered, ended at the time limit or when the job is told to stop.

#include "jobs/DownloaderUi.h"

#include <stop_token>
#include <string>
#include <vector>

namespace revazavu {

struct ConverterRun {
    enum class Outcome { Done, Failed, NotStarted, TimedOut, Stopped };
    Outcome outcome = Outcome::NotStarted;
    // The converter's last line on its error output, which names the file and the reason.
    std::string lastErrorLine;
};

// `args[0]` is the program. Waits at most CONVERTER_TIME_LIMIT.
ConverterRun RunConverterProgram(std::vector<std::string> args, const std::stop_token& stop);

// True when the run succeeded; otherwise tells the user why ("Can't Execute BMP2MPG.EXE File",
// "Timeout !!!", or the converter's own line, after "Can't convert <file> : " unless the line
// names `file` itself), unless the job was stopped.
bool ReportConverterRun(DownloaderUi& ui, const ConverterRun& run, const std::string& file);

} // namespace revazavu
