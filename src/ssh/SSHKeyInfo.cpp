/*
 * Builds the key list from a folder's .pub files: each one that passes the name, read and UTF-8
 * checks is split into type, data and comment. A file that fails a check is skipped without a
 * report, and a missing folder gives an empty list. The key data is not verified, and the private
 * key's path is only derived from the name.
 */
#include "ssh/SSHKeyInfo.h"

#include <QDir>
#include "platform/RegularFile.h"
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>
#include <algorithm>

namespace {
constexpr qint64 kMaxKeyFile = 64 * 1024;  // a public key is a line; anything bigger is not one
}

SSHKeyInfo SSHKeyInfo::fromPublicKey(const QString& folder, const QString& entryName, const QString& content) {
    SSHKeyInfo key;
    // Cuts four characters unchecked, so the caller must pass a name ending in ".pub": "work.pub"
    // gives "work".
    key.filename = entryName.left(entryName.size() - 4);
    key.publicKeyPath = QDir(folder).absoluteFilePath(entryName);
    key.privateKeyPath = QDir(folder).absoluteFilePath(key.filename);
    key.publicKeyContent = content.trimmed();
    const QStringList fields = key.publicKeyContent.split(QLatin1Char(' '));
    // Empty content still splits into one empty field, so it lands here too.
    if (fields.size() < 2) {
        key.keyType = QStringLiteral("SSH");
    } else {
        const QString first = fields.first().toLower();
        if (first.contains(QLatin1String("ed25519"))) key.keyType = QStringLiteral("ED25519");
        else if (first.contains(QLatin1String("rsa"))) key.keyType = QStringLiteral("RSA");
        else if (first.contains(QLatin1String("ecdsa"))) key.keyType = QStringLiteral("ECDSA");
        else key.keyType = fields.first();
        if (fields.size() > 2) key.comment = fields.mid(2).join(QLatin1Char(' '));
    }
    // Judged from the file name and comment alone; GitHub is not asked.
    key.isGitHubConfigured = key.filename.toLower().contains(QLatin1String("github")) ||
                             key.comment.toLower().contains(QLatin1String("github"));
    return key;
}

QList<SSHKeyInfo> SSHKeyInfo::scanFolder(const QString& folder) {
    QList<SSHKeyInfo> keys;
    const QDir dir(folder);
    if (!dir.exists()) return keys;
    // Regular files only: opening a fifo would block.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".pub"), Qt::CaseSensitive)) continue;
        const RegularFile::Read read = RegularFile::read(dir.absoluteFilePath(name), kMaxKeyFile);
        if (!read.ok()) continue;
        const QByteArray& bytes = read.bytes;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The decoding happens as the result becomes a QString, so hasError() is meaningful only
        // after this line.
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) continue;
        keys << fromPublicKey(folder, name, text);
    }
    // The folder was listed unsorted. QString's < compares code units, so "Zed" comes before
    // "alpha".
    std::stable_sort(keys.begin(), keys.end(),
                     [](const SSHKeyInfo& a, const SSHKeyInfo& b) { return a.filename < b.filename; });
    return keys;
}
