#pragma once

#include "clipboard/ClipboardHistoryStore.h"

#include <gtest/gtest.h>

// A history earlier runs left in `folder`: `count` texts, "old 0" the oldest, stored in one go.
inline void storeOlderHistory(const QString& folder, int count) {
    ClipboardHistoryStore older(folder, QString());
    ASSERT_EQ(older.load(), std::nullopt);
    for (int i = 0; i < count; ++i) {
        ClipboardEntry e;
        e.id = QUuid::createUuid();
        e.text = QString("old %1").arg(i);
        e.timestamp = QDateTime::currentDateTimeUtc();
        older.insertAtHead(e);
    }
    older.save();
}
