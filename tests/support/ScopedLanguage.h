#pragma once

#include "core/Localization.h"
#include "platform/Platform.h"
#include "support/FakeDefaults.h"

// Installs in-memory defaults holding the given language choice ("pl", "en", "system"), so texts
// come out in that language, plus any other services the test sets in `services`. Everything is
// taken out again at the end of the scope.
class ScopedLanguage {
public:
    explicit ScopedLanguage(const char* language, Platform services = {}) {
        defaults.setString(LocalizationManager::kLanguageKey, language);
        services.defaults = &defaults;
        Platform::install(services);
        LocalizationManager::resetShared();
    }
    ~ScopedLanguage() {
        LocalizationManager::resetShared();
        Platform::install({});
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

    FakeDefaults defaults;
};
