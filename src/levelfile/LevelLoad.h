#pragma once

// True while Level::load runs.
extern bool levelLoading;
