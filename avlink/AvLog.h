#pragma once
// Where the packet module's diagnostic lines and packet traces go. One sink per manager, so
// a command line can send them to standard error or silence them and keep its own output
// clean; tests can catch them with a writer of their own.

#include <functional>
#include <mutex>
#include <string_view>

namespace revazavu {

// Module path printed in every "Error at" line.
inline constexpr const char* AV_MODULE_PATH = "UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl";

class AvLog {
public:
    enum class Sink { StandardOutput, StandardError, Silent };
    using Writer = std::function<void(std::string_view text)>;

    AvLog() = default;
    explicit AvLog(Sink sink) : m_sink(sink) {}

    void setSink(Sink sink);
    // Every line goes to `writer` instead (an empty writer restores standard output).
    void setWriter(Writer writer);
    bool silent() const;

    // "Error at UsbMgr/UsbMgrCtrlLib/UsbMgrCtrl:<line>\n"
    void error(int line);
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void write(std::string_view text);

    mutable std::mutex m_mutex; // lines of the worker and the calling thread never interleave
    Sink m_sink = Sink::StandardOutput;
    Writer m_writer;
};

} // namespace revazavu
