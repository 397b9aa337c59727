/*
 * Shows no companion window: each call leaves a log line, with suggest() naming only the source's
 * id there and keeping its full arguments in `suggestions`.
 */
#pragma once

#include "support/CallLog.h"
#include "windows/companion/SnapCompanionController.h"

#include <QList>

class FakeSnapCompanionController : public SnapCompanionController {
public:
    /* Holds copies, since suggest() gets references that may not outlive the call. */
    struct SuggestCall {
        QRect frame;
        SwitchableWindow source;
        std::optional<SnapWindowMetadata> knownSource;
    };

    CallLog log{QStringLiteral("SnapCompanionController")};
    WindowManager* startedWith = nullptr;
    QList<SuggestCall> suggestions;

    void dismiss() override { log.record(QStringLiteral("dismiss()")); }
    void start(WindowManager* manager) override {
        log.record(QStringLiteral("start()"));
        /* Borrowed, not owned. stop() does not clear it, so it tells who started last, not whether
           anything runs. */
        startedWith = manager;
    }
    void stop() override { log.record(QStringLiteral("stop()")); }
    void suggest(const QRect& frame, const SwitchableWindow& source,
                 const std::optional<SnapWindowMetadata>& knownSource) override {
        log.record(QStringLiteral("suggest(%1)").arg(source.id));
        suggestions.append({frame, source, knownSource});
    }
};
