#pragma once

#include "cleanup/CleanupPolicy.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

// Files in the test's temporary home folder.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline void makeLink(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// What `find PATH -type f -printf %b` adds up to, in bytes: the allocated size of the regular
// files below the path, links neither followed nor counted.
inline qint64 findAllocatedBytes(const QString& path) {
    QProcess find;
    find.start(QStringLiteral("/usr/bin/find"), {path, QStringLiteral("-type"), QStringLiteral("f"),
                                                 QStringLiteral("-printf"), QStringLiteral("%b\\n")});
    find.waitForFinished(scaledWaitMs(30000));
    qint64 blocks = 0;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) blocks += line.toLongLong();
    return blocks * 512;
}

// A temporary HOME whose XDG folders are the standard ones below it.
class CleanupHomeTest : public ::testing::Test {
protected:
    QString home() const { return CleanupHome::current().home; }
    QString config(const QString& rest) const { return home() + "/.config/" + rest; }
    QString cache(const QString& rest) const { return home() + "/.cache/" + rest; }
    QString data(const QString& rest) const { return home() + "/.local/share/" + rest; }
    QString state(const QString& rest) const { return home() + "/.local/state/" + rest; }

    ScopedTempHome tempHome;
};
