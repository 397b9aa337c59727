#pragma once

#include <QString>
#include <optional>

// A Port value as ssh reads it (its a2port), for the reader of ~/.ssh/config.
namespace SSHConfigFile {

// Port as the importer reads it when ssh would refuse it: a decimal integer with an optional
// sign, else 22.
qint64 portValue(const QString& text);
// A port as ssh's a2port reads a number: in decimal as strtoll takes it (white space before, a
// sign); 0 for one it refuses, -1 for a text that is no such number.
qint64 numericPort(const QString& text);
// The port of a TCP service name of the services database ("https"), as ssh takes a port that is
// no number. The C library reads the database: off the GUI thread.
std::optional<qint64> servicePort(const QString& text);

}  // namespace SSHConfigFile
