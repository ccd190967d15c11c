/*
 * Checks CLastDirSetting against the fixture's private XDG_CONFIG_HOME: where its file lives, the
 * "[Setting]" section it writes, and round trips of awkward directory names. It also covers files
 * written by hand, an absent entry, a configuration folder that must first be created, and a
 * location that can't exist.
 */
#include "BrowserFixture.h"
#include "browser/CLastDirSetting.h"

#include <QFile>

using revazavu::CLastDirSetting;

namespace {

using LastDirSetting = BrowserFixture;

QString ConfigFile(const revazavu::test::TempDir& config) {
    return QString::fromStdString(config.str()) + "/revazavu.INI";
}

TEST_F(LastDirSetting, LivesInRevazavuIniUnderSectionSetting) {
    EXPECT_EQ(CLastDirSetting::FilePath(), ConfigFile(m_config));
    // Before any write there is no file, and Read gives an empty string.
    EXPECT_EQ(CLastDirSetting::Read(), QString()) << "no file yet";

    ASSERT_TRUE(CLastDirSetting::Write("/home/user/Music"));
    QFile file(ConfigFile(m_config));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("[Setting]")) << text.toStdString();
    EXPECT_TRUE(text.contains("/home/user/Music")) << text.toStdString();
    EXPECT_EQ(CLastDirSetting::Read(), "/home/user/Music");
}

TEST_F(LastDirSetting, KeepsAnyDirectoryNameIntact) {
    // Each value must read back exactly as written, including commas, semicolons, quotes, spaces,
    // an "@" start and the empty string.
    const QString dirs[] = {
        "/srv/Müsik, alt/a=b;c", "/path with spaces/  two", "@variant", "/tmp/\"quoted\"", "",
    };
    for (const QString& dir : dirs) {
        ASSERT_TRUE(CLastDirSetting::Write(dir)) << dir.toStdString();
        EXPECT_EQ(CLastDirSetting::Read(), dir);
    }
}

TEST_F(LastDirSetting, ReadsAFileWrittenByHand) {
    // Windows line endings, a section before "[Setting]" and the key spelled "Last%20Dir" all read
    // as the same entry.
    for (const QByteArray& text :
         {QByteArray("[Setting]\r\nLast Dir=/srv/music\r\n"),
          QByteArray("[Other]\nx=1\n\n[Setting]\nLast%20Dir=/srv/music\n")}) {
        QFile file(ConfigFile(m_config));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_EQ(CLastDirSetting::Read(), "/srv/music") << text.toStdString();
    }
}

TEST_F(LastDirSetting, MissingEntryReadsEmpty) {
    QFile file(ConfigFile(m_config));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Setting]\nOther=1\n");
    file.close();
    EXPECT_EQ(CLastDirSetting::Read(), QString());
}

TEST_F(LastDirSetting, CreatesAMissingConfigurationDirectory) {
    // Two levels of this configuration path don't exist yet; Write has to create them.
    revazavu::test::ScopedEnv deeper("XDG_CONFIG_HOME", m_config.str() + "/not/yet");
    ASSERT_TRUE(CLastDirSetting::Write("/music"));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(m_config.str()) + "/not/yet/revazavu.INI"));
    EXPECT_EQ(CLastDirSetting::Read(), "/music");
}

TEST_F(LastDirSetting, UnwritableLocationIsReportedNotHidden) {
    // The configuration "directory" is a plain file, so nothing can be created below it.
    Touch("plain-file");
    revazavu::test::ScopedEnv blocked("XDG_CONFIG_HOME", Data("plain-file").toStdString());
    EXPECT_FALSE(CLastDirSetting::Write("/music"));
    // The failed write leaves nothing to read.
    EXPECT_EQ(CLastDirSetting::Read(), QString());
}

} // namespace
