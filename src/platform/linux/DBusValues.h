#pragma once

#include <QVariant>

// Turns a value as Qt D-Bus hands it over (QDBusArgument for containers, QDBusVariant for
// variants, nested any number of times) into plain Qt values: maps become QVariantMap,
// arrays and structures QVariantList, variants their content.
QVariant plainDBusValue(const QVariant& value);
