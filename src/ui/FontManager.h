#pragma once

class FontManager {
public:
    // The text and font script tables; true.
    static bool registerScript();
};
