#pragma once
// Where the picture converter works: $TEMP when it is set (as the converter always has);
// otherwise a directory of this user's own under the system's temporary directory, created
// once with mode 0700. Fixed file names straight in a shared /tmp would let another user plant
// links there.

#include <string>

namespace revazavu {

// Empty when neither TEMP nor a safe private directory is available; `error` then names the
// folder and says why ("the work folder /tmp/revazavu-1000 belongs to another user (uid 0)").
std::string ResolveTempDir(std::string* error = nullptr);

} // namespace revazavu
