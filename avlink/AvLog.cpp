/*
 * Routes formatted log lines to a writer callback, standard output, standard error or nowhere,
 * choosing under one mutex when each line is written. setSink and setWriter each reset the other's
 * choice, so the later call wins.
 */
#include "avlink/AvLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace revazavu {

void AvLog::setSink(Sink sink) {
    std::lock_guard lock(m_mutex);
    m_sink = sink;
    m_writer = nullptr;
}

void AvLog::setWriter(Writer writer) {
    std::lock_guard lock(m_mutex);
    m_writer = std::move(writer);
    m_sink = Sink::StandardOutput;
}

bool AvLog::silent() const {
    std::lock_guard lock(m_mutex);
    return m_sink == Sink::Silent && !m_writer;
}

void AvLog::error(int line) {
    print("Error at %s:%d\n", AV_MODULE_PATH, line);
}

void AvLog::print(const char* format, ...) {
    // A silenced sink skips the formatting: a large transfer traces every packet.
    if (silent())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // args is used up by this pass, so the copy again is kept for a second one. A 600-character
    // line gives n = 600, too long for text, so it is formatted again into 601 bytes and written
    // whole; a negative n writes nothing.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < sizeof text) {
        write(std::string_view(text, size_t(n)));
    } else if (n >= 0) {
        // A long path: the line is written whole, never cut.
        std::string whole(size_t(n) + 1, '\0');
        std::vsnprintf(whole.data(), whole.size(), format, again);
        write(std::string_view(whole.data(), size_t(n)));
    }
    va_end(again);
}

void AvLog::write(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_writer) {
        m_writer(text);
        return;
    }
    std::FILE* out = m_sink == Sink::StandardError ? stderr : stdout;
    if (m_sink == Sink::Silent)
        return;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

} // namespace revazavu
