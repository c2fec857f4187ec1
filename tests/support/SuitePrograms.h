#pragma once

// Driver flags and a shader manager over them that live as long as the test process: the
// GL programs a suite loads once and every one of its tests draws with. Each `Suite` tag
// (a type of the test file's own) gets a pair of its own.

#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"

template <typename Suite>
struct SuitePrograms {
    static Hardware& flags() {
        static Hardware kept;
        return kept;
    }
    static ShaderManager& manager() {
        static ShaderManager kept(flags());
        return kept;
    }
};
