#pragma once

#include <QByteArray>
#include <QStringList>

// The keys of these GSettings schemas with their values, read in this process through GIO, one
// line each as `gsettings list-recursively` prints them ("schema key value"). A schema that is not
// installed is left out. Reads the settings store's files (dconf then follows changes on the
// session bus, whose end leaves the process running): any thread, but keep it off the main one.
namespace GSettingsListing {
QByteArray list(const QStringList& schemas);
}
