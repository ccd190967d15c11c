#pragma once
// Outputs that are whole or absent: written under a temporary name beside their final one and
// renamed into place, so a reader never meets half a file.

#include "converter/Expected.h"

#include <cstdint>
#include <span>
#include <string>

namespace revazavu {

// Writes `bytes` to a new file beside `path` and renames it over `path`. On failure nothing is
// left behind (neither the temporary file nor, when it was replaced, anything at `path`
// changes). The file gets the permissions of a new file under the process's umask.
Status WriteFileWhole(const std::string& path, std::span<const uint8_t> bytes);

// Removes the file at `path`; absent is fine. Failure names the file.
Status RemoveOutput(const std::string& path);

} // namespace revazavu
