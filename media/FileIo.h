#pragma once
// Positioned reads and writes on a POSIX descriptor that finish the whole request unless the
// file ends or the system refuses (interrupted calls are resumed).

#include <cstddef>
#include <cstdint>

namespace revazavu {

// Bytes read at `offset` (fewer than `count` only at the end of the file), or -1 on an error.
int64_t ReadAt(int fd, int64_t offset, void* buffer, std::size_t count);
// True when all `count` bytes were written at `offset`.
bool WriteAt(int fd, int64_t offset, const void* data, std::size_t count);

} // namespace revazavu
