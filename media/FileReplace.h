#pragma once
// Rewriting a file without putting it at risk: the new contents go into a file beside the old
// one, which is then renamed over it in one step. Whatever fails on the way (a full disk, a
// write error, a crash), the original stays as it was; and a rewrite never drops what another
// program wrote to the file meanwhile.

#include <cstdint>
#include <functional>
#include <string>

namespace revazavu {

struct ReplaceResult {
    bool replaced = false;
    // When not replaced because the rewrite would lose or split something (words that follow
    // the file's name); empty when the system refused a step (a full disk, no permission).
    std::string refusal;
};

// Replaces the file at `path` by its own bytes from `offset` to the end (nothing when `offset`
// lies at or past the end). The new file keeps the permission bits, and the owner where the
// system allows it. A symbolic link is followed: its target is replaced, the link stays.
//
// Refused, leaving the file untouched:
// - a file with more than one hard link: the new file would take the place of one name only,
//   and the song would silently become two;
// - a file whose size, modification time or identity changed between the start of the copy
//   and the rename: another program wrote to it (or replaced it), and the copy lacks that.
// `beforeRename` runs between the copy and that last check (tests change the file there).
ReplaceResult ReplaceWithTail(const std::string& path, int64_t offset,
                              const std::function<void()>& beforeRename = {});

} // namespace revazavu
