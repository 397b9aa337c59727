/*
 * Turns the state of a task run into text. Phases map to and from raw names through one table, and
 * a switch gives their Polish or English titles. A run's outcome and duration come from whichever
 * optional fields are filled so far, so both can be asked for while the run is still going.
 */
#include "projects/ProjectTask.h"

#include "core/DisplayFormat.h"
#include "core/Localization.h"
#include "core/RawValueTable.h"

#include <cmath>

namespace {

// Read in both directions, by rawValue and fromRawValue, so a spelling changed here changes what
// is given out and what is accepted together.
constexpr auto kPhases = rawValueTable<ProjectTaskPhase>({{ProjectTaskPhase::launching, "launching"},
                                                          {ProjectTaskPhase::running, "running"},
                                                          {ProjectTaskPhase::cancelling, "cancelling"},
                                                          {ProjectTaskPhase::succeeded, "succeeded"},
                                                          {ProjectTaskPhase::failed, "failed"},
                                                          {ProjectTaskPhase::cancelled, "cancelled"}});

}  // namespace

QString ProjectTaskPhases::rawValue(ProjectTaskPhase phase) { return kPhases.raw(phase); }

std::optional<ProjectTaskPhase> ProjectTaskPhases::fromRawValue(const QString& raw) { return kPhases.parse(raw); }

bool ProjectTaskPhases::isActive(ProjectTaskPhase phase) {
    return phase == ProjectTaskPhase::launching || phase == ProjectTaskPhase::running ||
           phase == ProjectTaskPhase::cancelling;
}

QString ProjectTaskPhases::title(ProjectTaskPhase phase) {
    switch (phase) {
    case ProjectTaskPhase::launching: return locDirect(QStringLiteral("Uruchamianie"), QStringLiteral("Launching"));
    case ProjectTaskPhase::running: return locDirect(QStringLiteral("Trwa"), QStringLiteral("Running"));
    case ProjectTaskPhase::cancelling: return locDirect(QStringLiteral("Anulowanie"), QStringLiteral("Cancelling"));
    case ProjectTaskPhase::succeeded: return locDirect(QStringLiteral("Ukończono"), QStringLiteral("Succeeded"));
    case ProjectTaskPhase::failed: return locDirect(QStringLiteral("Błąd"), QStringLiteral("Failed"));
    case ProjectTaskPhase::cancelled: return locDirect(QStringLiteral("Anulowano"), QStringLiteral("Cancelled"));
    }
    return {};
}

QString ProjectTaskRun::outcome() const {
    // The optional is tested, not its value, so exit code 0 is shown as a code. An exit code wins
    // if a signal is set as well.
    if (exitCode) return locDirect(QStringLiteral("Kod wyjścia: "), QStringLiteral("Exit code: ")) + QString::number(*exitCode);
    if (signal) return locDirect(QStringLiteral("Sygnał: "), QStringLiteral("Signal: ")) + QString::number(*signal);
    // With neither set the phase decides: a launching run is still waiting, a failed one is over
    // and has no code to show.
    if (!ProjectTaskPhases::isActive(phase))
        return locDirect(QStringLiteral("Bez kodu wyjścia polecenia"), QStringLiteral("No command exit code"));
    return locDirect(QStringLiteral("Oczekiwanie na wynik"), QStringLiteral("Waiting for result"));
}

std::optional<QString> ProjectTaskRun::duration() const {
    if (!elapsed) return std::nullopt;
    if (*elapsed < 60) return DisplayFormat::decimal(*elapsed, 1) + QStringLiteral(" s");
    // From a minute up the fraction is dropped: 125.9 is cut to 125, which gives "2 min 5 s".
    const qint64 whole = qint64(std::trunc(*elapsed));
    return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
}
