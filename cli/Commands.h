#pragma once
// The commands of revazavu-cli. Each takes the words after its name and returns the exit
// status: everything done, something failed (said on standard error, naming the file), or the
// command was used wrongly.

#include <string>
#include <vector>

namespace revazavu::cli {

enum Exit : int { EXIT_DONE = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

using Args = std::vector<std::string>;

int StatusCommand(const Args& args);
int SendCommand(const Args& args);
// program, database, dvd, demo, mpeg: one job button on one file.
int SingleJobCommand(const std::string& name, const Args& args);
int InfoCommand(const Args& args);
int TagCommand(const Args& args);
int AvCommand(const Args& args);

// "revazavu-cli: <text>" on standard error; returns `code`.
int Fail(int code, const std::string& text);
// For a wrong use: the message, then where to find help; returns EXIT_USAGE.
int UsageError(const std::string& command, const std::string& text);
bool IsHelp(const std::string& word);

} // namespace revazavu::cli
