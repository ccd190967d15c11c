#pragma once
// The window's pictures (application icon, logo) are compiled into the library; this makes
// sure they are linked in and registered. Safe to call more than once.

namespace revazavu {

void LoadAppResources();

} // namespace revazavu
