#pragma once

#include <QString>
#include <optional>

// Where a new key pair may go in ~/.ssh, and putting it there.
namespace SSHKeyFiles {

// Why a cleaned key name cannot become ~/.ssh/<name> and <name>.pub: a path rather than a name,
// a file ssh reads as its own (config, known_hosts …, with or without ".pub"), or a name whose
// private or public file (or a symbolic link, even a dangling one) already exists. No value when
// it can. Reads the folder: not on the GUI thread when it may be slow.
std::optional<QString> nameError(const QString& folder, const QString& name);

// Copies a key pair made elsewhere (`from` and `from`.pub) to `to` and `to`.pub, each created
// anew (never over a file or through a link), written, flushed and checked whole; the private
// key readable by its owner alone. On failure nothing of the new pair is left at `to`.
std::optional<QString> install(const QString& from, const QString& to);

}  // namespace SSHKeyFiles
