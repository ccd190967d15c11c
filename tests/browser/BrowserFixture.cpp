/*
 * Helpers for BrowserFixture: paths under the temporary data folder, creating folders and one-byte
 * files there, pointing XDG_DESKTOP_DIR at one of them through a user-dirs.dirs file in the
 * private configuration folder, and listing the first-column texts of a tree item's children.
 */
#include "BrowserFixture.h"

#include <QDir>
#include <QFile>
#include <QTreeWidgetItem>

QString BrowserFixture::Data(const QString& relative) const {
    const QString root = QString::fromStdString(m_data.str());
    // An empty relative path gives the data root with no trailing slash.
    return relative.isEmpty() ? root : root + '/' + relative;
}

void BrowserFixture::MakeDir(const QString& relative) const {
    ASSERT_TRUE(QDir().mkpath(Data(relative))) << relative.toStdString();
}

void BrowserFixture::Touch(const QString& relative) const {
    QFile file(Data(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    file.write("x");
}

void BrowserFixture::SetDesktop(const QString& relative) const {
    MakeDir(relative);
    QFile dirs(QString::fromStdString(m_config.str()) + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"" + Data(relative).toUtf8() + "\"\n");
}

QStringList BrowserFixture::ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}
