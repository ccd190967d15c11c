#pragma once
// The Download button and the job buttons of the lower region, handed to the download engine:
// Download sends every file selected in the folder tree, a job button its one job on the
// selected file, once.

#include "app/ControlRegistry.h"
#include "app/WindowServices.h"
#include "jobs/JobThread.h"

#include <string>
#include <vector>

namespace revazavu {

class CShellTreeCtrl;
class DownloadEngine;
struct BatchSummary;

class JobButtons {
public:
    JobButtons(ControlRegistry& controls, DownloadEngine& engine, CShellTreeCtrl& tree,
               WindowServices& window);

    void OnDownload();
    void OnMp3Download() { RunSingleJob(JobType::Mp3); }
    void OnProgramDown() { RunSingleJob(JobType::Program); }
    void OnDatabaseDown() { RunSingleJob(JobType::Database); }
    void OnBackgroundDown() { RunSingleJob(JobType::Background); }
    void OnMpegDownload() { RunSingleJob(JobType::Mpeg); }
    void OnPhotoDown() { RunSingleJob(JobType::Photo); }
    void OnDemoDown() { RunSingleJob(JobType::Demo); }
    void OnDvdDown() { RunSingleJob(JobType::Dvd); }

    // The selected files of the folder tree, in its visible order.
    std::vector<std::string> SelectedPaths() const;

    // What the engine tells of a batch, beyond the button and the tree it sets itself.
    void BatchStarted();
    void BatchEnded(const BatchSummary& summary);

private:
    void RunSingleJob(JobType type);

    ControlRegistry& m_controls;
    DownloadEngine& m_engine;
    CShellTreeCtrl& m_tree;
    WindowServices& m_window;
};

} // namespace revazavu
