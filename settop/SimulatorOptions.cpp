/*
 * Turns the command-line words of the settop program into a SimulatorOptions. Each word is looked
 * up in a table of names, and its value is taken from after '=' or from the next word. Apply then
 * stores it in the config, the faults or the flags. Parsing fills a local copy and stops at the
 * first bad word, so the caller's options change only when every word is accepted. SimulatorUsage
 * returns the matching help text.
 */
#include "settop/SimulatorOptions.h"

#include "settop/StatusBlock.h"

#include <array>
#include <charconv>
#include <limits>

namespace revazavu {
namespace {

enum class Option {
    Socket,
    Disk,
    CapacityMb,
    FreeMb,
    Model,
    Verbose,
    Help,
    NoAck,
    AckDelay,
    ErrorMessage,
    ErrorAfter,
    Busy,
    RefuseHeader,
    RefuseData,
    UnplugAfter,
    ShortStatus,
    PipeWriteFails,
    DemoRecordings,
    AvPacketFault,
    RefuseOpen,
    PipeReadFails,
    CorruptEcho,
};

// One row per accepted spelling; takesValue decides whether a value is required, after '=' or in
// the next word.
struct OptionInfo {
    std::string_view name;
    Option option;
    bool takesValue;
};

// 24 rows for 22 options, because -v and -h are second spellings of --verbose and --help.
static constexpr std::array<OptionInfo, 24> OPTIONS = {{
    {"--socket", Option::Socket, true},
    {"--disk", Option::Disk, true},
    {"--capacity-mb", Option::CapacityMb, true},
    {"--free-mb", Option::FreeMb, true},
    {"--model", Option::Model, true},
    {"--verbose", Option::Verbose, false},
    {"-v", Option::Verbose, false},
    {"--help", Option::Help, false},
    {"-h", Option::Help, false},
    {"--no-ack", Option::NoAck, false},
    {"--ack-delay", Option::AckDelay, true},
    {"--error-message", Option::ErrorMessage, true},
    {"--error-after", Option::ErrorAfter, true},
    {"--busy", Option::Busy, false},
    {"--refuse-header", Option::RefuseHeader, false},
    {"--refuse-data", Option::RefuseData, false},
    {"--unplug-after", Option::UnplugAfter, true},
    {"--short-status", Option::ShortStatus, false},
    {"--pipe-write-fails", Option::PipeWriteFails, false},
    {"--demo-recordings", Option::DemoRecordings, false},
    {"--av-packet-fault", Option::AvPacketFault, true},
    {"--refuse-open", Option::RefuseOpen, true},
    {"--pipe-read-fails", Option::PipeReadFails, false},
    {"--corrupt-echo", Option::CorruptEcho, false},
}};

// Parses into uint64_t and then checks the range of T, so "300" fails for a uint8_t; a sign,
// trailing characters or empty text are rejected.
template <typename T> bool ParseNumber(std::string_view text, T* out) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        value > std::numeric_limits<T>::max())
        return false;
    *out = static_cast<T>(value);
    return true;
}

// "marker:N", "number:N" or "size:N".
bool ParseAvPacketFault(std::string_view text, SimulatorFaults* faults) {
    static constexpr std::array<std::pair<std::string_view, AvPacketFault>, 3> KINDS = {{
        {"marker", AvPacketFault::WrongMarker},
        {"number", AvPacketFault::SkipNumber},
        {"size", AvPacketFault::OversizedSize},
    }};
    // The text before the first colon picks the kind and the rest is the packet position, counted
    // from zero: "size:3" sets OversizedSize on packet 3. "size" without a colon, or an unknown
    // kind, fails.
    const size_t colon = text.find(':');
    for (const auto& [name, kind] : KINDS) {
        if (colon != std::string_view::npos && text.substr(0, colon) == name) {
            faults->avPacketFault = kind;
            return ParseNumber(text.substr(colon + 1), &faults->avFaultPacket);
        }
    }
    return false;
}

bool Apply(Option option, std::string_view name, const std::string& value, SimulatorOptions* o,
           std::string* error) {
    // Stores one option into *o. Each failing value gets the general "invalid value" message,
    // except --model, which writes its own message and returns early.
    bool ok = true;
    switch (option) {
    case Option::Socket:
        o->config.socketPath = value;
        // An empty path, as from "--socket=", is rejected rather than left to fall back to the
        // default.
        ok = !value.empty();
        break;
    case Option::Disk:
        o->config.diskDir = value;
        ok = !value.empty();
        break;
    case Option::CapacityMb:
        ok = ParseNumber(value, &o->config.capacityMb);
        break;
    case Option::FreeMb:
        ok = ParseNumber(value, &o->config.freeMb);
        break;
    case Option::Model:
        if (value.size() > sim::MAX_MODEL_LENGTH) {
            *error = std::string(name) + ": a model has at most 30 characters";
            return false;
        }
        o->config.model = value;
        break;
    case Option::Verbose:
        o->config.verbose = true;
        break;
    case Option::Help:
        o->help = true;
        break;
    case Option::NoAck:
        o->faults.noAck = true;
        break;
    case Option::AckDelay:
        ok = ParseNumber(value, &o->faults.ackDelayMs);
        break;
    case Option::ErrorMessage:
        // Only codes 2 to 4 pass: "5" parses but is refused, and "256" overflows uint8_t.
        ok = ParseNumber(value, &o->faults.errorCode) && o->faults.errorCode >= 2 &&
             o->faults.errorCode <= 4;
        break;
    case Option::ErrorAfter:
        ok = ParseNumber(value, &o->faults.errorAfterBytes);
        break;
    case Option::Busy:
        o->faults.busy = true;
        break;
    case Option::RefuseHeader:
        o->faults.refuseHeader = true;
        break;
    case Option::RefuseData:
        o->faults.refuseData = true;
        break;
    case Option::UnplugAfter: {
        // Any parsed value, 0 included, turns the fault on, because filling the optional is what
        // enables it.
        uint64_t bytes = 0;
        ok = ParseNumber(value, &bytes);
        o->faults.unplugAfterBytes = bytes;
        break;
    }
    case Option::ShortStatus:
        o->faults.shortStatus = true;
        break;
    case Option::PipeWriteFails:
        o->faults.pipeWriteFails = true;
        break;
    case Option::DemoRecordings:
        o->demoRecordings = true;
        break;
    case Option::AvPacketFault:
        ok = ParseAvPacketFault(value, &o->faults);
        break;
    case Option::RefuseOpen:
        // Accepts exactly "device" or "PIPE00" to "PIPE03". "device" is stored as the empty name,
        // which SimulatorFaults uses for the device handle.
        ok = value == "device" || (value.size() == 6 && value.substr(0, 5) == "PIPE0" &&
                                   value[5] >= '0' && value[5] <= '3');
        o->faults.refuseOpen = value == "device" ? std::string() : std::string(value);
        break;
    case Option::PipeReadFails:
        o->faults.pipeReadFails = true;
        break;
    case Option::CorruptEcho:
        o->faults.corruptEcho = true;
        break;
    }
    // Options with no value of their own never reach this message, because their ok stays true.
    if (!ok)
        *error = std::string(name) + ": invalid value \"" + value + "\"";
    return ok;
}

} // namespace

bool ParseSimulatorOptions(const std::vector<std::string>& args, SimulatorOptions* out,
                           std::string* error) {
    // Results build up in a local copy, so *out is left untouched on any error; a later option
    // overrides an earlier one.
    SimulatorOptions parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // The name ends at the first '=', so "--socket=/a=b" gives the value "/a=b", and an
        // argument without '=' is its own name.
        std::string_view name = arg.substr(0, arg.find('='));
        const OptionInfo* info = nullptr;
        for (const OptionInfo& candidate : OPTIONS)
            if (candidate.name == name)
                info = &candidate;
        if (!info) {
            *error = "unknown option " + std::string(arg);
            return false;
        }
        std::string value;
        // A value after '=' is allowed only for options that take one: "--verbose=1" fails.
        if (name.size() < arg.size()) {
            if (!info->takesValue) {
                *error = std::string(name) + " takes no value";
                return false;
            }
            value = std::string(arg.substr(name.size() + 1));
        } else if (info->takesValue) {
            if (i + 1 == args.size()) {
                *error = std::string(name) + " needs a value";
                return false;
            }
            // The next word is taken as it is, even one starting with dashes: "--model --verbose"
            // sets the model to "--verbose".
            value = args[++i];
        }
        if (!Apply(info->option, name, value, &parsed, error))
            return false;
    }
    *out = std::move(parsed);
    return true;
}

std::string SimulatorUsage(std::string_view program) {
    // The first line names the program as it was given; the rest is fixed text.
    std::string usage = "Usage: " + std::string(program) + " [options]\n";
    usage += R"(A settop box in software, served on a Unix socket.

Settop:
  --socket PATH        socket to serve (default: box.sock in the settop directory:
                       $REVAZAVU_SETTOP_DIR, else $XDG_RUNTIME_DIR/revazavu-settop,
                       else /tmp/revazavu-settop-<uid>)
  --disk DIR           the settop's disk (default: $XDG_DATA_HOME/revazavu-settop/disk)
  --capacity-mb N      disk capacity in MB (default 40000)
  --free-mb N          free space of the empty disk in MB (default 30000)
  --model TEXT         model name, at most 30 characters (default REVAZAVU-SIM)
  -v, --verbose        print one line per request served
  -h, --help           print this help and exit

Faults:
  --no-ack             never acknowledge on PIPE00
  --ack-delay MS       acknowledge MS milliseconds late
  --error-message CODE send message CODE (2 error, 3 second error, 4 busy) once a
                       transfer holds --error-after bytes; 2 and 4 end the transfer
  --error-after BYTES  (default 0: after the first chunk)
  --busy               answer REQ_BUSY with "busy"
  --refuse-header      refuse every download header
  --refuse-data        refuse every chunk announcement
  --unplug-after BYTES pull the cable once a transfer holds BYTES stream bytes
  --short-status       answer status reads with half a block
  --pipe-write-fails   fail every write on PIPE01 and PIPE03
  --pipe-read-fails    fail every read on PIPE02
  --refuse-open NAME   refuse to open NAME: device, or PIPE00 .. PIPE03
  --corrupt-echo       spoil the first byte of every loopback echo on PIPE02
  --av-packet-fault KIND:N
                       spoil packet N (0-based) of every AV section sent on PIPE02:
                       KIND marker (not "W"), number (two ahead) or size (past 8184)
  --demo-recordings    give a disk without AV recordings a few to show

Limits: at most 64 connections are served at once (one more is refused at once); a
connection that sends nothing for 30 s is closed; a read or write moves at most 1 MiB.

Signals: SIGINT and SIGTERM stop the settop; SIGUSR1 unplugs it, SIGUSR2 plugs it in again.
)";
    return usage;
}

} // namespace revazavu
