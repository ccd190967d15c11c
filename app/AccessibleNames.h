#pragma once
// Names of the main window's controls for screen readers. A control with a caption of its own
// (a button, a frame, a caption) is named by it; a field beside a caption is that caption's
// buddy, so the caption names it and follows it ("Artist" becomes "Time" in the Video mode);
// the rest, and the texts that show a figure or a state, get a fixed name from a table. A
// named text tells what it shows as its description (ControlRegistry::SetControlText).

namespace revazavu {

class ControlRegistry;

void NameControls(ControlRegistry& controls);

} // namespace revazavu
