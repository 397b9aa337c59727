#pragma once

#include "windows/companion/SnapCompanionController.h"
#include "windows/switcher/SwitcherSettings.h"

#include <QList>
#include <QString>
#include <optional>

// What the companion panel shows and does: the candidate windows for the free half, the search
// over them, the selection and the choice. Its changes come with changed().
class SnapCompanionPicker : public SnapCompanionController {
    Q_OBJECT
public:
    using SnapCompanionController::SnapCompanionController;

    virtual const QList<SwitchableWindow>& results() const = 0;
    virtual int layoutSlotCount() const = 0;
    virtual bool isDiscovering() const = 0;
    virtual bool isPlacing() const = 0;
    virtual int selectedIndex() const = 0;
    virtual const QString& query() const = 0;
    virtual SwitcherIconStyle iconStyle() const = 0;
    virtual const QString& applicationName() const = 0;
    virtual bool destinationOnLeft() const = 0;
    virtual const std::optional<QString>& error() const = 0;

    virtual void refreshCandidates() = 0;
    virtual void moveSelection(int step) = 0;
    virtual void chooseSelected() = 0;
    virtual void choose(const SwitchableWindow& item) = 0;
    virtual void setQuery(const QString& query) = 0;
};
