#pragma once

namespace platform {

struct OsVersion {
    int major = 0;
    int minor = 0;
};

// The running kernel's release numbers ("6.1.0-18-amd64" gives 6 and 1); 0.0 when unknown.
OsVersion osVersion();

// The numbers of a kernel release text; exposed for tests.
OsVersion parseOsRelease(const char* release);

}  // namespace platform
