#pragma once
// A private configuration directory (where "revazavu.INI" lives) and a folder of test files,
// both temporary, for the folder tree and the setting.

#include "TempDir.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

class QTreeWidgetItem;

class BrowserFixture : public ::testing::Test {
protected:
    // A path below the data folder, as the tree spells it.
    QString Data(const QString& relative = QString()) const;
    void MakeDir(const QString& relative) const;
    void Touch(const QString& relative) const;
    // Points the desktop folder of this user at a folder of the data tree.
    void SetDesktop(const QString& relative) const;

    static QStringList ChildTexts(const QTreeWidgetItem* item);

    revazavu::test::TempDir m_config;
    revazavu::test::ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_config.str()};
    revazavu::test::TempDir m_data;
};

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
