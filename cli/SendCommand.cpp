// send and the single-job commands: the Download button and the job buttons, on the engine.

#include "cli/CliHost.h"
#include "cli/Commands.h"
#include "jobs/JobThread.h"

#include <cstdio>
#include <map>

namespace revazavu::cli {

namespace {

constexpr const char* SEND_HELP =
    "Usage: revazavu-cli send [--fav N | --album N | --background N] [--padding] [--quiet]\n"
    "                         FILE...\n"
    "Sends every FILE by the job of its kind, as the Download button does: songs to favourite\n"
    "list N, pictures to photo album N or as background N (N from 1 to 8, default 1).\n"
    "  --padding  fit pictures with borders instead of cropping them\n"
    "  --quiet    no progress line (there is none when standard error is not a terminal)\n"
    "A file that cannot be sent is named on standard error and the others still go.\n";

constexpr const char* SINGLE_HELP =
    "Usage: revazavu-cli program|database|dvd|demo|mpeg [--quiet] FILE\n"
    "Runs one job button on FILE: program sends firmware, database a database file, dvd DVD\n"
    "data, demo a demonstration clip, mpeg an MPEG clip.\n";

// Reads "N" of an option as a list number 1..8 into a 0-based index.
bool ListIndex(const std::string& text, int* index) {
    // Takes exactly one digit from 1 to 8, so "0", "9" and "10" are refused; "3" gives index 2.
    if (text.size() != 1 || text[0] < '1' || text[0] > '8')
        return false;
    *index = text[0] - '1';
    return true;
}

// Runs what `start` begins on `engine` to its end; the exit status.
template <typename Start> int Drive(const SendChoices& choices, Start start) {
    // Made before the host and the engine, so the signal mask is already set if either of them
    // starts a thread.
    Interrupt interrupt;
    CliHost host(choices, interrupt);
    DownloadEngine engine(host);
    // When the settop cannot be connected to, or the job does not start, the command exits 1
    // without running.
    if (!host.connect(engine))
        return EXIT_FAILED;
    if (!start(engine, host))
        return EXIT_FAILED;
    const auto summary = host.run(engine);
    if (!summary)
        return EXIT_FAILED;
    // Any file that was not sent, any failure, or any complaint from the host makes the exit
    // status 1. The completion text is printed only when the summary is not for a single job.
    if (summary->sent != summary->total || summary->failed || host.complained()) {
        if (!summary->single)
            Fail(EXIT_FAILED, summary->completionText());
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

} // namespace

int SendCommand(const Args& args) {
    SendChoices choices;
    std::vector<std::string> files;
    int targets = 0;
    // Indexed so that a list option can consume the number that follows it.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (IsHelp(word)) {
            std::fputs(SEND_HELP, stdout);
            return EXIT_DONE;
        }
        if (word == "--fav" || word == "--album" || word == "--background") {
            if (i + 1 >= args.size() || !ListIndex(args[i + 1], &choices.targetIndex))
                return UsageError("send", word + " needs a number from 1 to 8");
            // --fav and --album both leave background off with the same index. The job chosen for
            // each file's kind decides whether that index means a favourite list or an album.
            choices.background = word == "--background";
            // Counted, not just set, so two target options are refused even when both say the same
            // thing.
            ++targets;
            ++i;
        } else if (word == "--padding") {
            choices.padding = true;
        } else if (word == "--quiet" || word == "-q") {
            choices.quiet = true;
        } else if (word.starts_with("-") && word != "-") {
            return UsageError("send", "unknown option " + word);
        } else {
            files.push_back(word);
        }
    }
    if (targets > 1)
        return UsageError("send", "choose one of --fav, --album and --background");
    if (files.empty())
        return UsageError("send", "name the files to send");
    return Drive(choices, [&](DownloadEngine& engine, CliHost&) {
        engine.pressDownload(files);
        return true;
    });
}

int SingleJobCommand(const std::string& name, const Args& args) {
    // Always found with at(), because main calls this only with one of these five names.
    static const std::map<std::string, JobType> jobs = {{"program", JobType::Program},
                                                        {"database", JobType::Database},
                                                        {"dvd", JobType::Dvd},
                                                        {"demo", JobType::Demo},
                                                        {"mpeg", JobType::Mpeg}};
    SendChoices choices;
    std::vector<std::string> files;
    for (const std::string& word : args) {
        if (IsHelp(word)) {
            std::fputs(SINGLE_HELP, stdout);
            return EXIT_DONE;
        }
        if (word == "--quiet" || word == "-q")
            choices.quiet = true;
        else if (word.starts_with("-"))
            return UsageError(name, "unknown option " + word);
        else
            files.push_back(word);
    }
    // Exactly one file; none, or two or more, is a usage error.
    if (files.size() != 1)
        return UsageError(name, "name one file");
    const JobType type = jobs.at(name);
    // Does what selecting the file in the window does: describe it, take it into the engine state
    // and tell the host. Then it starts the job; a false result from the start means exit 1 with
    // nothing run.
    return Drive(choices, [&](DownloadEngine& engine, CliHost& host) {
        // The selection panel's part: what the window knows of a selected file.
        const FileDescription file = DescribeFile(files.front());
        TakeUpDescription(engine.state(), file);
        host.fileTakenUp(file);
        return engine.startSingleJob(type);
    });
}

} // namespace revazavu::cli
