#pragma once
// What the hostile-client tests share: opens and status requests that never wait for ever,
// and the program revazavu-settop-sim run as a child with one resource limit lowered.

#include "RawSettopClient.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace revazavu::simtest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool SANITIZED = true;
#else
inline constexpr bool SANITIZED = false;
#endif
#else
inline constexpr bool SANITIZED = false;
#endif

// Opens `name` with every reply, the open's too, due within `timeoutMs`; the open reply byte.
std::optional<uint8_t> OpenWithin(RawSettopClient& client, const std::string& socket,
                                  const std::string& name, int timeoutMs);
// Whether a fresh client gets a whole status block within `timeoutMs` (by the clock: one
// attempt may itself wait up to a second).
bool AnswersStatus(const std::string& socket, int timeoutMs = 5000);
// A song's download header for a stream of `total` bytes.
std::vector<uint8_t> SongHeader(uint32_t total = 8192 + 512);

// revazavu-settop-sim as a child process, optionally with one resource limit lowered.
class ChildSettop {
public:
    ChildSettop(const std::string& program, const std::filesystem::path& root, int resource = -1,
                rlim_t limit = 0);
    ~ChildSettop();
    ChildSettop(const ChildSettop&) = delete;
    ChildSettop& operator=(const ChildSettop&) = delete;

    // Whether its socket appeared.
    bool ready() const;
    bool running();
    const std::string& socket() const { return m_socket; }

private:
    std::string m_socket;
    pid_t m_pid = -1;
};

} // namespace revazavu::simtest
