#pragma once

#include "core/EngineSettings.h"

// The settings record of a test process, made on first use as the start-up makes it and
// never freed. A test changes its values, never the pointer: the engine table, registered
// once per process, binds the record's fields by address.
inline EngineSettings& testEngineSettings() {
    if (!engineSettings) engineSettings = new EngineSettings();
    return *engineSettings;
}

// The engine settings at their defaults for the life of the scope; the values in force
// before are in force again after it, also when an assertion ends the test early.
class EngineSettingsScope {
public:
    EngineSettingsScope() : saved(testEngineSettings()) { *engineSettings = EngineSettings(); }
    ~EngineSettingsScope() { *engineSettings = saved; }
    EngineSettingsScope(const EngineSettingsScope&) = delete;
    EngineSettingsScope& operator=(const EngineSettingsScope&) = delete;

    EngineSettings& operator*() const { return *engineSettings; }
    EngineSettings* operator->() const { return engineSettings; }

private:
    EngineSettings saved;
};
