#pragma once
// The folder simulator sockets live in, and the rule that keeps another local user from
// posing as the settop through it. The shared fallback in /tmp is used only when it is this
// user's own folder that nobody else may write to; the program and the simulator apply the
// same rule, so neither creates or trusts a folder the other would refuse.

#include <string>
#include <sys/types.h>

namespace revazavu {

// $REVAZAVU_SETTOP_DIR, else $XDG_RUNTIME_DIR/revazavu-settop, else the shared fallback.
std::string SettopDirectory();
// "/tmp/revazavu-settop-<uid>" for `uid`.
std::string FallbackSettopDirectory(uid_t uid);

// Why `dir` is not a private folder of `owner`: empty when it is a folder (not a link)
// owned by `owner` that neither its group nor others may write to. With `create`, a missing
// folder is made with mode 0700 first. `owner` is a parameter so that the rule can be checked
// against a folder that belongs to someone else.
std::string PrivateFolderProblem(const std::string& dir, uid_t owner, bool create);

// The simulator's rule for a settop folder it listens in: made 0700 when missing, always
// `owner`'s, and held to PrivateFolderProblem() when it is the shared fallback.
std::string SettopFolderProblem(const std::string& dir, uid_t owner, bool create);

// Why the settop folder must not be used, or empty. Only the shared fallback is held to the
// rule (created when missing); a folder the user named, or the one in the user's runtime
// directory, is the user's own business.
std::string SettopDirectoryProblem();

} // namespace revazavu
