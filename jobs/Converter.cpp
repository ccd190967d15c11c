/*
 * Finds and runs the external picture converter for a job. ResolveConverter picks the program, and
 * HaveWorkFolder must pass before anything runs. RunConverter hands RunConverterProgram the same
 * words as BuildConverterCommandLine, then lets ReportConverterRun tell the user the outcome.
 */
#include "jobs/Converter.h"

#include "jobs/ConverterProcess.h"
#include "jobs/JobSupport.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace revazavu {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "bmp2mpg";

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool IsExecutable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

} // namespace

std::string BuildConverterCommandLine(const std::string& picture, const std::string& workDir,
                                      bool padding) {
    // Padding gives mode "0" and cropping gives "1", with two spaces before the mode, as in
    // BMP2MPG.EXE "a.bmp" "/w/output.mpg"  0 "/w".
    return "BMP2MPG.EXE " + Quoted(picture) + " " + Quoted(workDir + "/output.mpg") + "  " +
           (padding ? "0" : "1") + " " + Quoted(workDir);
}

std::string ResolveConverter() {
    // A non-empty override wins outright: if it names nothing executable, the result is empty and
    // neither the executable's folder nor PATH is tried.
    if (const char* forced = std::getenv("REVAZAVU_BMP2MPG"); forced && *forced)
        return IsExecutable(forced) ? forced : std::string();
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && IsExecutable(self.parent_path() / kProgramName))
        return (self.parent_path() / kProgramName).string();
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs(path);
        while (!dirs.empty()) {
            size_t colon = dirs.find(':');
            std::string dir(dirs.substr(0, colon));
            // Empty PATH entries are skipped rather than read as the current folder, so
            // "/usr/bin::/opt/bin" tries /usr/bin and then /opt/bin.
            if (!dir.empty() && IsExecutable(fs::path(dir) / kProgramName))
                return (fs::path(dir) / kProgramName).string();
            dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        }
    }
    return {};
}

bool HaveWorkFolder(JobState& state, const std::string& file) {
    if (!state.tempDir.empty())
        return true;
    // Run without one, the converter could only say that it was given none.
    jobsupport::Ui(state).showMessage(
        "Can't convert " + file + " : " +
        (state.tempDirProblem.empty() ? "there is no work folder" : state.tempDirProblem));
    return false;
}

bool RunConverter(JobState& state, const std::string& picture) {
    if (!HaveWorkFolder(state, picture))
        return false;
    const std::string workDir = state.tempDir;
    // The mode is the same as in BuildConverterCommandLine. An empty program path from
    // ResolveConverter leaves the run NotStarted, which is reported as "Can't Execute BMP2MPG.EXE
    // File".
    const std::string fit = state.paddingChecked ? "0" : "1";
    // The same words as the command line, handed over without a shell.
    const ConverterRun run = RunConverterProgram(
        {ResolveConverter(), picture, workDir + "/output.mpg", fit, workDir}, state.stop);
    DownloaderUi& ui = jobsupport::Ui(state);
    return ReportConverterRun(ui, run, picture);
}

} // namespace revazavu
