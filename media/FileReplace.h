#pragma once
// Rewriting a file without putting it at risk: the new contents go into a file beside the old
// one, which is then renamed over it in one step. Whatever fails on the way (a full disk, a
// write error, a crash), the original stays as it was.

#include <cstdint>
#include <string>

namespace revazavu {

// Replaces the file at `path` by its own bytes from `offset` to the end (nothing when `offset`
// lies at or past the end). The new file keeps the permission bits, and the owner where the
// system allows it. A symbolic link is followed: its target is replaced, the link stays.
bool ReplaceWithTail(const std::string& path, int64_t offset);

} // namespace revazavu
