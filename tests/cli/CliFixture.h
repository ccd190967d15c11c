#pragma once
// A settop simulator in the test process on a socket in a temporary folder, found by the
// child revazavu-cli through REVAZAVU_SETTOP_DIR.

#include "CliRun.h"
#include "TempDir.h"
#include "settop/SettopSimulator.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace revazavu::test {

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "settop");
        std::filesystem::create_directories(dir / "files");
        SimulatorConfig config;
        config.socketPath = (dir / "settop" / "box.sock").string();
        config.diskDir = (dir / "disk").string();
        configure(config);
        sim = std::make_unique<SettopSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
    }
    void TearDown() override { sim->stop(); }
    virtual void configure(SimulatorConfig& /*config*/) {}

    // A copy of a shared test file among the test's files.
    std::string copy(const std::string& testData, const std::string& name) {
        const auto target = dir / "files" / name;
        std::filesystem::copy_file(TestData(testData), target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    TempDir dir;
    ScopedEnv settopDir{"REVAZAVU_SETTOP_DIR", (dir / "settop").string()};
#ifdef REVAZAVU_BMP2MPG_PATH
    ScopedEnv converter{"REVAZAVU_BMP2MPG", REVAZAVU_BMP2MPG_PATH};
#endif
    std::unique_ptr<SettopSimulator> sim;
};

// The output as JSON; a null document when it does not parse.
inline QJsonDocument Json(const std::string& text) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

} // namespace revazavu::test
