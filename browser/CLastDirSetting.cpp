/*
 * Stores and reads the last-picked directory as one INI entry; each call opens its own QSettings
 * on FilePath(), so nothing is kept between calls.
 */
#include "browser/CLastDirSetting.h"

#include <QSettings>
#include <QStandardPaths>

namespace revazavu {

namespace {

// Named after the program's executable, as a private profile file would be.
const QString kFileName = QStringLiteral("revazavu.INI");
const QString kKey = QStringLiteral("Setting/Last Dir");

} // namespace

QString CLastDirSetting::FilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + kFileName;
}

QString CLastDirSetting::Read() {
    const QSettings settings(FilePath(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return QString();
    return settings.value(kKey).toString();
}

bool CLastDirSetting::Write(const QString& dir) {
    QSettings settings(FilePath(), QSettings::IniFormat);
    settings.setValue(kKey, dir);
    // sync() writes the file now, so the status checked next reflects the write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace revazavu
