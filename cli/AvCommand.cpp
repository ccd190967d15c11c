// av list / get / put: the Video-mode panel's operations on the settop's AV recordings.

#include "avlink/KvfFile.h"
#include "cli/AvSession.h"
#include "cli/Commands.h"
#include "cli/Record.h"
#include "engine/TransferHistory.h"

#include <cstdio>
#include <filesystem>

namespace revazavu::cli {

namespace {

// Printed on standard output for a help word, whether it comes as the action or among the later
// words; help exits with EXIT_DONE.
constexpr const char* AV_HELP =
    "Usage: revazavu-cli av list [--json]\n"
    "       revazavu-cli av get N... DIR     copy recordings No. N into DIR/N.kvf\n"
    "       revazavu-cli av put FILE.kvf...  send local recordings to the settop\n"
    "Options: --quiet (no progress line), --verbose (the AV link's diagnostics on standard\n"
    "error). An existing DIR/N.kvf is never replaced; a recording larger than the free space\n"
    "is refused (\"HDD is full.\"). Ctrl-C cancels the transfer and leaves no partial file.\n";

// The words after the action: json, verbose and quiet come from options anywhere among them, and
// words keeps the rest in order.
struct AvArgs {
    bool json = false;
    bool verbose = false;
    bool quiet = false;
    std::vector<std::string> words;
};

// Every copy asked for goes into the history log, as the window's Video mode writes it: the
// file on this computer, where the copy went, and what became of it.
class CopyHistory {
public:
    // Remembers the copy that the next end or fail records; call it before every exit that should
    // appear in the log.
    void begin(const std::string& file, std::string target) {
        m_file = file;
        m_target = std::move(target);
    }
    // `reason` is what the user was told; `code` is passed through for the command's exit.
    int end(TransferResult result, const std::string& reason = {}, int code = EXIT_DONE) {
        // One entry per call, with the file and target from the last begin.
        m_history.add(FileEntry(m_file, m_target, result, reason));
        return code;
    }
    // Says `text` on standard error and records the copy as ended by it.
    int fail(TransferResult result, const std::string& text) {
        // Fail prints the text, and its result becomes the exit code that end returns.
        return end(result, text, Fail(EXIT_FAILED, text));
    }

private:
    TransferHistory m_history{HistoryLog(HistoryLog::DefaultPath())};
    std::string m_file;
    std::string m_target;
};

// Fetches the settop's recording list into the manager, where every later step reads it; false
// after the refusal or failure was reported.
bool ReadList(AvSession& session) {
    if (!session.settopReady())
        return false;
    CUsbMgrCtrl& mgr = session.manager();
    // Reading the list cannot be cancelled (the cancel step does nothing and returns false), and
    // it is given no length for the progress line.
    if (session.run([&] { return mgr.ReadAvFileList(); }, [] { return false; }, 0) !=
        AvOutcome::Finished) {
        Fail(EXIT_FAILED, "Can't read AV file list.");
        return false;
    }
    return true;
}

int List(AvSession& session, const AvArgs& args) {
    if (!args.words.empty())
        return UsageError("av list", "takes no files");
    if (!ReadList(session))
        return EXIT_FAILED;
    std::vector<Record> records;
    // Numbers start at 1 in list order, the same numbers that get takes and turns into index =
    // number - 1.
    int number = 0;
    for (const AvListRecord& item : session.manager().AvFileList()) {
        Record record;
        record.number("number", ++number);
        record.text("title", item.Title());
        record.text("time", FormatAvDuration(item.durationSeconds));
        record.number("seconds", item.durationSeconds);
        record.number("size_kb", item.SizeKb());
        records.push_back(std::move(record));
    }
    if (args.json) {
        PrintJsonArray(stdout, records);
        return EXIT_DONE;
    }
    // Plain output separates records with one empty line; an empty list prints nothing and still
    // succeeds.
    for (size_t i = 0; i < records.size(); ++i) {
        if (i)
            std::fputs("\n", stdout);
        records[i].printLines(stdout);
    }
    return EXIT_DONE;
}

int Get(AvSession& session, const AvArgs& args) {
    if (args.words.size() < 2)
        return UsageError("av get", "name the recordings and the folder to copy them into");
    // The last word is always the folder; every word before it is a recording number.
    const std::string& dir = args.words.back();
    std::vector<int> numbers;
    for (size_t i = 0; i + 1 < args.words.size(); ++i) {
        const std::string& word = args.words[i];
        // At most four digits keeps std::stoi within int; "0", "12a" and "12345" are refused
        // before the settop is touched.
        if (word.empty() || word.size() > 4 ||
            word.find_first_not_of("0123456789") != std::string::npos || std::stoi(word) < 1)
            return UsageError("av get", word + " is no recording number");
        numbers.push_back(std::stoi(word));
    }
    // A DIR whose name IsKvfName accepts is refused even if it is a folder.
    if (IsKvfName(dir) || !std::filesystem::is_directory(dir))
        return Fail(EXIT_FAILED, dir + ": Please select directory.");
    if (!ReadList(session))
        return EXIT_FAILED;
    CUsbMgrCtrl& mgr = session.manager();
    CopyHistory history;
    for (const int number : numbers) {
        const int index = number - 1;
        uint32_t sizeKb = 0;
        // An out-of-range number stops the command here with nothing logged for it; copies already
        // made stay.
        if (!mgr.GetAvFileSizeKb(index, &sizeKb))
            return Fail(EXIT_FAILED, "No AV file No. " + std::to_string(number) + " on the settop");
        const std::string destination = AvDestinationPath(dir, index);
        history.begin(destination, "PC, from recording No. " + std::to_string(number));
        // The remaining recordings are not copied either, as in the window.
        if (std::filesystem::exists(destination))
            return history.fail(TransferResult::Refused,
                                "Same file name already exists. (" + destination + ")");
        // Asked before every recording; a busy or unreachable settop logs this copy as not sent
        // and ends the command.
        if (std::string why; !session.settopReady(&why))
            return history.end(TransferResult::NotSent, why, EXIT_FAILED);
        const AvOutcome outcome =
            session.run([&] { return mgr.UploadAvFile(index, destination); },
                        [&] { return mgr.CancelUpload(); }, uint64_t(sizeKb) * 1024);
        if (outcome == AvOutcome::Interrupted)
            return history.fail(TransferResult::Failed, "Interrupted: the copy of AV file No. " +
                                                            std::to_string(number) +
                                                            " was cancelled on the settop; " +
                                                            destination + " was not kept");
        if (outcome == AvOutcome::Failed) {
            const std::string why = mgr.LastFailure();
            return history.fail(TransferResult::Failed,
                                why.empty()
                                    ? "Can't upload AV file No. " + std::to_string(number) + "."
                                    : "Upload Fail.: " + why);
        }
        history.end(TransferResult::Sent);
        // Only whole copies print their path on standard output, one per line.
        std::printf("%s\n", destination.c_str());
        // A Ctrl-C that came too late to cancel is seen here, after this copy was logged and
        // printed, and no further recording starts.
        if (session.interrupted())
            return Fail(EXIT_FAILED, "Interrupted after " + destination + " was copied whole");
    }
    return EXIT_DONE;
}

int Put(AvSession& session, const AvArgs& args) {
    if (args.words.empty())
        return UsageError("av put", "name the .kvf files to send");
    CUsbMgrCtrl& mgr = session.manager();
    CopyHistory history;
    // Stays EXIT_DONE unless a send failed; later files are still tried and the last failure's
    // code is returned.
    int result = EXIT_DONE;
    for (const std::string& path : args.words) {
        history.begin(path, "Recordings");
        if (!IsKvfName(path))
            return Fail(EXIT_FAILED, path + ": Please select AV file.");
        const std::optional<KvfHeader> header = ReadKvfHeader(path);
        if (!header)
            return Fail(EXIT_FAILED, "Can't read " + path + " as an AV file");
        std::array<uint32_t, 4> disk{};
        // The list and disk figures are read again for every file, so the fit check counts
        // recordings sent earlier in the same command.
        if (!ReadList(session))
            return EXIT_FAILED;
        if (!mgr.ReadDiskInfo(&disk))
            return Fail(EXIT_FAILED, "Can't access settop.");
        // AvRecordingFits gets the header, the second disk figure and the recording count; a
        // refusal ends the command and is logged as Refused.
        if (!AvRecordingFits(*header, disk[1], mgr.GetAvFileCount()))
            return history.fail(TransferResult::Refused, path + ": HDD is full.");
        if (std::string why; !session.settopReady(&why))
            return history.end(TransferResult::NotSent, why, EXIT_FAILED);
        std::error_code error;
        // If the size cannot be read, the progress line gets 0 and the send still goes ahead.
        const auto length = std::filesystem::file_size(path, error);
        const AvOutcome outcome =
            session.run([&] { return mgr.DownloadAvFile(path); },
                        [&] { return mgr.CancelDownload(); }, error ? 0 : length);
        if (outcome == AvOutcome::Interrupted)
            return history.fail(TransferResult::Failed,
                                "Interrupted: " + path + " stopped after the chunk on its way");
        if (outcome == AvOutcome::Failed) {
            const std::string why = mgr.LastFailure();
            // As in the window, a failed recording does not hold up the next.
            result =
                history.fail(TransferResult::Failed, why.empty() ? "Can't download AV file " + path
                                                                 : "Download Fail.: " + why);
        } else {
            history.end(TransferResult::Sent);
        }
        if (session.interrupted())
            return Fail(EXIT_FAILED, "Interrupted after " + path + " was sent whole");
    }
    return result;
}

} // namespace

int AvCommand(const Args& words) {
    if (words.empty())
        return UsageError("av", "say list, get or put");
    AvArgs args;
    // Words from index 1 are parsed first, so an unknown option or a help word after the action
    // wins over the action check.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (IsHelp(word)) {
            std::fputs(AV_HELP, stdout);
            return EXIT_DONE;
        }
        if (word == "--json")
            args.json = true;
        else if (word == "--verbose" || word == "-v")
            args.verbose = true;
        else if (word == "--quiet" || word == "-q")
            args.quiet = true;
        else if (word.starts_with("-"))
            return UsageError("av", "unknown option " + word);
        else
            args.words.push_back(word);
    }
    const std::string& action = words[0];
    if (IsHelp(action)) {
        std::fputs(AV_HELP, stdout);
        return EXIT_DONE;
    }
    if (action != "list" && action != "get" && action != "put")
        return UsageError("av", "unknown action " + action);
    if (args.json && action != "list")
        return UsageError("av", "--json is for av list");
    // The session, and with it the AV manager, is made only after all usage checks passed.
    Interrupt interrupt;
    AvSession session(interrupt, args.verbose, args.quiet);
    if (action == "list")
        return List(session, args);
    if (action == "get")
        return Get(session, args);
    return Put(session, args);
}

} // namespace revazavu::cli
