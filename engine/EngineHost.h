#pragma once
// What the download engine needs of the front end that drives it (the window, the command
// line, a test): the user-interface port of the jobs, plus a way to run a step later on the
// front end's own thread and the moments of a batch a front end shows. Every call comes on
// the front end's thread, except the DownloaderUi calls the workers make and runAfter.

#include "jobs/DownloaderUi.h"

#include <chrono>
#include <functional>
#include <string>

namespace revazavu {

struct FileDescription;

// How a batch (or a single job) ended.
struct BatchSummary {
    int total = 0;        // files the batch held
    int sent = 0;         // files that arrived whole
    bool failed = false;  // a transfer failed and ended the batch
    bool stopped = false; // the user pressed "STOP"
    bool single = false;  // one of the single-job buttons, not the Download button

    // "Download Completed", or "Download Completed: 2 of 3 files sent" when some were not.
    std::string completionText() const;
};

class EngineHost : public DownloaderUi {
public:
    // Runs `step` on the front end's thread once `delay` has passed. Any thread may ask: the
    // engine's settop reads hand their replies on this way.
    virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> step) = 0;
    // Copies the user's current choices (target, options, tag texts) into the engine's
    // inputs; false when they cannot be taken (the front end has said why).
    virtual bool collectInputs() = 0;
    // The Download button started a batch: what it disables besides the button and the tree.
    virtual void batchStarted() = 0;
    // A file of the batch is taken up (path line, selection panel), sendable or not.
    virtual void fileTakenUp(const FileDescription& file) = 0;
    // The settop's status block was read into the inputs (disk display, counter).
    virtual void statusRead() = 0;
    // The batch or the single job is over; the engine has restored the button and the tree.
    virtual void batchEnded(const BatchSummary& summary) = 0;
};

} // namespace revazavu
