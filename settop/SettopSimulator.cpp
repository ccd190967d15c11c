/*
 * Runs the simulated settop. start prepares the socket and disk paths, builds disk, message queue,
 * download receiver, A/V service, dispatcher and socket server as one Parts bundle, and listens;
 * each accepted connection runs a Connection over the dispatcher. unplug disables every part and
 * cuts connections, replug joins the old connection threads and listens again, and stop unplugs
 * and joins. start, stop and replug hold m_lifecycle; unplug does not, since stop calls it with
 * the lock held and the dispatcher calls it from a connection.
 */
#include "settop/SettopSimulator.h"

#include "link/SettopDevice.h"
#include "link/SocketWire.h"
#include "settop/AvRecordings.h"
#include "settop/AvService.h"
#include "settop/Connection.h"
#include "settop/RequestDispatcher.h"
#include "settop/SocketServer.h"
#include "settop/StatusBlock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace revazavu {
namespace fs = std::filesystem;
namespace {

inline constexpr const char* DEFAULT_SOCKET_NAME = "box.sock";

// The settop directory may sit in /tmp: it must be ours, and the shared fallback closed to
// others, by the rule the program checks before it uses a socket there.
bool PrepareSettopDirectory(const std::string& dir, std::string* error) {
    std::error_code ec;
    // Only the directories above dir are created here; an empty answer from SettopFolderProblem
    // counts as success.
    fs::path parent = fs::path(dir).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    if (ec) {
        *error = "cannot create the settop directory " + dir + ": " + ec.message();
        return false;
    }
    *error = SettopFolderProblem(dir, ::getuid(), true);
    return error->empty();
}

std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // Falls back to the path as given when fs::absolute fails; otherwise "." and ".." are folded,
    // so "d/./x/../box.sock" becomes the absolute form of "d/box.sock".
    return ec ? path : absolute.lexically_normal().string();
}

} // namespace

struct SettopSimulator::Parts {
    // Members are built in declaration order, so messages exists before the receiver and
    // dispatcher that take it by reference.
    Parts(const SimulatorConfig& config, const sim::FaultSwitch& faults,
          std::function<void()> pullCable)
        : model(sim::MakeModelField(config.model)),
          disk(config.diskDir, config.capacityMb, config.freeMb),
          receiver(disk, messages, faults, model), av(disk, faults),
          dispatcher(disk, receiver, messages, faults, av, model, std::move(pullCable)),
          server(
              [this, verbose = config.verbose](int fd, uint64_t id) {
                  // Each accepted socket is served to its end by one Connection, and all of them
                  // share the dispatcher.
                  sim::Connection(fd, id, dispatcher, verbose).run();
              },
              {config.maxConnections, config.idleLimitMs, {wire::OPEN_REFUSED}, config.verbose}) {}

    sim::ModelField model;
    sim::SimulatorDisk disk;
    sim::MessageQueue messages;
    sim::DownloadReceiver receiver;
    sim::AvService av;
    sim::RequestDispatcher dispatcher;
    sim::SocketServer server; // last: its threads end before anything they use goes
};

SettopSimulator::SettopSimulator(SimulatorConfig config) : m_config(std::move(config)) {}

SettopSimulator::~SettopSimulator() {
    stop();
}

bool SettopSimulator::start(std::string* error) {
    std::string scratch;
    // Lets callers pass a null error pointer.
    std::string& why = error ? *error : scratch;
    std::lock_guard lock(m_lifecycle);
    if (m_running) {
        why = "the settop already runs on " + m_config.socketPath;
        return false;
    }
    if (m_config.socketPath.empty()) {
        // Where the program looks for simulators.
        std::string dir = SettopDirectory();
        if (!PrepareSettopDirectory(dir, &why))
            return false;
        m_config.socketPath = dir + "/" + DEFAULT_SOCKET_NAME;
    } else {
        fs::path parent = fs::path(m_config.socketPath).parent_path();
        std::error_code ec;
        // An existing parent is used as it is; only a missing one is created and checked.
        if (!parent.empty() && !fs::exists(parent, ec) && !PrepareSettopDirectory(parent, &why))
            return false;
    }
    if (m_config.diskDir.empty())
        m_config.diskDir = DefaultSimulatorDisk();
    m_config.socketPath = Absolute(m_config.socketPath);
    m_config.diskDir = Absolute(m_config.diskDir);

    // The parts of an earlier run are destroyed before new ones are built, so two servers never
    // exist together.
    m_parts.reset();
    m_parts = std::make_unique<Parts>(m_config, m_faults, [this] { unplug(); });
    if (!m_parts->disk.prepare(&why))
        return false;
    // Before listening: whoever finds the settop the moment its socket appears finds its
    // recordings too.
    if (m_config.demoRecordings && !sim::SeedDemoRecordings(m_config.diskDir, &why))
        return false;
    if (!m_parts->server.listen(m_config.socketPath, &why))
        return false;
    // The settop counts as running only after listening succeeds; a failure on the way leaves it
    // stopped, so start can be tried again.
    m_plugged = true;
    m_running = true;
    return true;
}

void SettopSimulator::stop() {
    std::lock_guard lock(m_lifecycle);
    if (!m_running)
        return;
    unplug();
    // Joining after unplug lets every connection thread finish before the parts can be rebuilt or
    // destroyed.
    m_parts->server.join();
    m_running = false;
}

void SettopSimulator::unplug() {
    // Ignored when not running, and the exchange lets only one of several concurrent callers carry
    // out the unplug.
    if (!m_running || !m_plugged.exchange(false))
        return;
    // The receiver first: from now on it takes nothing, so the connections that are cut
    // next cannot start or feed a transfer on their way out.
    m_parts->receiver.setPlugged(false);
    m_parts->av.setPlugged(false);
    m_parts->dispatcher.testPipes().setPlugged(false);
    m_parts->server.cut();
    // Closing the queue after the cut wakes every reader still waiting on PIPE00 with Gone.
    m_parts->messages.close();
    if (m_cableObserver)
        m_cableObserver(false);
}

bool SettopSimulator::replug(std::string* error) {
    std::lock_guard lock(m_lifecycle);
    if (!m_running) {
        if (error)
            *error = "the settop does not run";
        return false;
    }
    if (m_plugged)
        return true;
    // The threads of the cut connections must end before the parts are re-enabled and a new
    // listener takes the socket.
    m_parts->server.join();
    m_parts->receiver.setPlugged(true);
    m_parts->av.setPlugged(true);
    m_parts->dispatcher.testPipes().setPlugged(true);
    // The queue comes back empty, since close dropped what was pending.
    m_parts->messages.open();
    if (!m_parts->server.listen(m_config.socketPath, error))
        return false;
    m_plugged = true;
    if (m_cableObserver)
        m_cableObserver(true);
    return true;
}

void SettopSimulator::setCableObserver(std::function<void(bool plugged)> observer) {
    m_cableObserver = std::move(observer);
}

void SettopSimulator::setFaults(const SimulatorFaults& faults) {
    m_faults.set(faults);
}

SimulatorFaults SettopSimulator::faults() const {
    return m_faults.get();
}

std::vector<sim::StoredFile> SettopSimulator::storedFiles() const {
    // Before the first start there are no parts, so this and the accessors below answer empty,
    // false or zero.
    return m_parts ? m_parts->disk.files() : std::vector<sim::StoredFile>{};
}

std::optional<std::vector<uint8_t>>
SettopSimulator::storedMetadata(const std::string& relativePath) const {
    return m_parts ? m_parts->disk.sidecar(relativePath) : std::nullopt;
}

uint32_t SettopSimulator::freeMb() const {
    return m_parts ? m_parts->disk.figures().freeMb : 0;
}

std::array<uint16_t, 8> SettopSimulator::songCounts() const {
    return m_parts ? m_parts->disk.figures().songs : std::array<uint16_t, 8>{};
}

std::array<uint16_t, 8> SettopSimulator::pictureCounts() const {
    return m_parts ? m_parts->disk.figures().pictures : std::array<uint16_t, 8>{};
}

std::vector<sim::HeaderLogEntry> SettopSimulator::receivedHeaders() const {
    return m_parts ? m_parts->receiver.headerLog() : std::vector<sim::HeaderLogEntry>{};
}

std::vector<sim::TransferRecord> SettopSimulator::transfers() const {
    return m_parts ? m_parts->receiver.transfers() : std::vector<sim::TransferRecord>{};
}

std::vector<sim::SettopMessage> SettopSimulator::sentMessages() const {
    return m_parts ? m_parts->messages.history() : std::vector<sim::SettopMessage>{};
}

bool SettopSimulator::transferActive() const {
    return m_parts && m_parts->receiver.active();
}

uint8_t SettopSimulator::leds() const {
    return m_parts ? m_parts->dispatcher.testPipes().leds() : 0;
}

uint32_t SettopSimulator::pipeResets() const {
    return m_parts ? m_parts->dispatcher.testPipes().resets() : 0;
}

size_t SettopSimulator::openConnections() const {
    return m_parts ? m_parts->server.openConnections() : 0;
}

} // namespace revazavu
