#pragma once

// Fills the load and save entries of levelWork() with loadLevel and saveLevel, for the
// scene's callers (level.load, level.save). Called once at start-up, before scripts run.
void installLevelFileWork();
