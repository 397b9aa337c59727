/*
 * Names the alert kinds and the lookups from a kind to its stored text, wording and symbol, where
 * reading stored text back can fail and yields nullopt.
 */
#pragma once

#include <QList>
#include <QString>
#include <optional>

// The kinds of system-health alert, stored by their raw values.
enum class SystemAlertType {
    uptimeAndSwap,
    highEnergyUsage,
    lowDiskSpace,
    thermalPressure,
};

QString systemAlertTypeRawValue(SystemAlertType type);
std::optional<SystemAlertType> systemAlertTypeFromRawValue(const QString& rawValue);
const QList<SystemAlertType>& allSystemAlertTypes();

QString systemAlertTypeTitle(SystemAlertType type, bool isPolish);
QString systemAlertTypeSubtitle(SystemAlertType type, bool isPolish);
QString systemAlertTypeIcon(SystemAlertType type);
