#pragma once

#include <cstdint>

struct Layer2dState;

// The progress of one level load, kept by its loader: the steps the load plans, the steps
// made and the steps since the progress last showed. Showing it is the script's
// loadProgress(fraction), then the 2D layer over a cleared window, while
// engine.loadProgressive is on; the fraction is the steps made over the steps planned.
class LoadProgress {
public:
    // `steps` planned, none made.
    void plan(int64_t steps);
    // One step; every fifth shows, while the fraction is below 1.
    void step();
    // The load has completed: the progress shows once more, at exactly 1, whatever the steps
    // counted. The sanitizer build stops when they are not the steps planned.
    void complete();

    int64_t planned() const { return planned_; }
    int64_t made() const { return made_; }

private:
    int64_t planned_ = 0;
    int64_t made_ = 0;
    int32_t phase_ = 0;
};

// The 2D pass's state the progress draws the 2D layer with, the frame's own; it outlives
// every load. Without one the progress shows only through loadProgress.
void setLoadProgressLayer(Layer2dState& layer);
