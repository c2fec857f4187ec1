#pragma once

class Audio {
public:
    // The audio script table; true.
    static bool registerScript();
    // Opens the audio device; false when it cannot be opened or set up.
    static bool init();
    // Advances every sound and moves the listener with the current camera.
    static void update();
};
