/*
 * Drives the download engine from a terminal: connect finds the settop and waits for the event
 * reader to report a link. Then run ticks the engine, its delayed steps and the progress line
 * every 20 ms until batchEnded stores a summary or Ctrl-C comes. Messages are prefixed with the
 * file fileTakenUp last recorded.
 */
#include "cli/CliHost.h"

#include "cli/Commands.h"
#include "jobs/WorkDirectory.h"
#include "link/SettopDevice.h"

namespace revazavu::cli {

using namespace std::chrono_literals;

namespace {
// The status timer's period in the window; the engine expects to be ticked about this often.
constexpr int TICK_MS = 20;
// How long connect waits for the link state to reach ST_CONNECTED after the event reader starts.
constexpr auto CONNECT_LIMIT = 5s;
} // namespace

CliHost::CliHost(SendChoices choices, Interrupt& interrupt)
    : m_choices(choices), m_interrupt(interrupt) {
    m_progress.enable(choices.quiet);
}

bool CliHost::connect(DownloadEngine& engine) {
    m_engine = &engine;
    std::string path;
    LinkError failure = LinkError::NoDevice;
    if (!ProbeSettopDevice(&path, &failure)) {
        Fail(EXIT_FAILED, SettopNotFoundText(failure, path));
        return false;
    }
    engine.startEventReader();
    // Each pass also checks Ctrl-C, so the user can leave before the five seconds are up.
    const auto until = std::chrono::steady_clock::now() + CONNECT_LIMIT;
    while (engine.monitor().linkState != ST_CONNECTED) {
        if (m_interrupt.wait(TICK_MS)) {
            Fail(EXIT_FAILED, "Interrupted before anything was sent");
            return false;
        }
        if (std::chrono::steady_clock::now() > until) {
            Fail(EXIT_FAILED, "STB Not Connected (" + path + " did not answer)");
            return false;
        }
    }
    engine.monitor().linkState = ST_IDLE;
    engine.readSettopStatus();
    engine.state().tempDir = ResolveTempDir(&engine.state().tempDirProblem);
    return true;
}

std::optional<BatchSummary> CliHost::run(DownloadEngine& engine) {
    m_engine = &engine;
    // m_summary is set only by batchEnded; until then each pass waits up to one tick for Ctrl-C,
    // then ticks the engine, runs due later steps and redraws.
    while (!m_summary) {
        if (m_interrupt.wait(TICK_MS)) {
            m_progress.clear();
            // The worker stops after the chunk on its way and says nothing; we say it.
            engine.abandon("Interrupted");
            engine.shutdown();
            // m_file is read under m_fileLock, which showMessage from other threads also takes.
            std::lock_guard lock(m_fileLock);
            Fail(EXIT_FAILED,
                 "Interrupted: the transfer of " + m_file + " stopped after the chunk on its way");
            return std::nullopt;
        }
        engine.tick();
        m_later.runDue();
        m_progress.draw([&engine] { return engine.transferFigures(); });
    }
    m_progress.clear();
    return m_summary;
}

void CliHost::showMessage(const std::string& text) {
    m_complained = true;
    std::string file;
    {
        std::lock_guard lock(m_fileLock);
        file = m_file;
    }
    // The engine's limit messages do not name the file; on a terminal they must.
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.erase(trimmed.begin());
    // Example: text " Not enough space." while m_file is "/music/a.mp3" becomes "/music/a.mp3: Not
    // enough space."; text that already names the file only loses its leading spaces.
    if (!file.empty() && text.find(file) == std::string::npos)
        trimmed = file + ": " + trimmed;
    m_progress.clear();
    Fail(EXIT_FAILED, trimmed);
}

void CliHost::runAfter(std::chrono::milliseconds delay, std::function<void()> step) {
    m_later.add(delay, std::move(step));
}

bool CliHost::collectInputs() {
    if (!m_engine)
        return false;
    DownloaderState& state = m_engine->state();
    state.targetIndex = m_choices.targetIndex;
    state.backgroundChecked = m_choices.background;
    state.paddingChecked = m_choices.padding;
    // The counts of the chosen list, as the window's status panel keeps them.
    const auto target = size_t(m_choices.targetIndex);
    state.context.curSongs = state.favSongs[target];
    state.context.curPhotos = state.albumPhotos[target];
    return true;
}

void CliHost::fileTakenUp(const FileDescription& file) {
    {
        std::lock_guard lock(m_fileLock);
        m_file = file.path;
    }
}

} // namespace revazavu::cli
