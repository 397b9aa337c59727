#pragma once

#include <QList>
#include <QString>

// One public key found in ~/.ssh. Lists identify keys by `filename`.
struct SSHKeyInfo {
    QString filename;        // the .pub file's name without ".pub": the private key's name
    QString privateKeyPath;  // whether or not that file exists
    QString publicKeyPath;
    QString keyType;         // "ED25519", "RSA", "ECDSA", the first field as written, or "SSH"
    QString comment;         // third and later fields joined by single spaces
    QString publicKeyContent;
    bool isGitHubConfigured = false;

    bool operator==(const SSHKeyInfo&) const = default;

    // The key of `folder`/`entryName` (a name ending in ".pub") holding `content`.
    static SSHKeyInfo fromPublicKey(const QString& folder, const QString& entryName, const QString& content);
    // The readable .pub files of the folder (not its subfolders), sorted by file name.
    static QList<SSHKeyInfo> scanFolder(const QString& folder);
};
