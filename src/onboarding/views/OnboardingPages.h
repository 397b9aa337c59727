#pragma once

#include "onboarding/SetupStep.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class Clock;
class OnboardingModel;

// The body of each wizard step. A page reads and edits the model only; it is made anew on every
// visit and everything it started ends with it.
namespace OnboardingPages {

struct Actions {
    // Asks for a folder; none when the user cancels. Tests answer it themselves.
    std::function<std::optional<QString>(const QString& message)> chooseFolder;
    // Shows the program's own folder in the file manager; false when nothing opened it. Left unset
    // for a program installed in a system folder: there is no folder to keep it in.
    std::function<bool()> revealProgram;
    // The folder revealProgram shows, named when no file manager opened it.
    QString programFolder;
    // Asks before a removal; true to go ahead. Tests answer it themselves.
    std::function<bool(const QString& title, const QString& message)> confirm;
    // The demonstrations' time source; none: the real clock. Tests pass a clock they move.
    Clock* demoClock = nullptr;
};

// Whether `folder` is where a package manager installs programs (/usr, /opt, a snap or flatpak).
bool isSystemProgramFolder(const QString& folder);

QWidget* make(SetupStep step, OnboardingModel& model, const Actions& actions, QWidget* parent = nullptr);

}  // namespace OnboardingPages
