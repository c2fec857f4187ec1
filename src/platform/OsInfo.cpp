#include "platform/OsInfo.h"

#include <sys/utsname.h>

namespace platform {
namespace {

// Reads decimal digits at `p`, capped so that a hostile text cannot overflow.
int readNumber(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < 100000000) value = value * 10 + (*p - '0');
        ++p;
    }
    return value;
}

}  // namespace

OsVersion parseOsRelease(const char* release) {
    OsVersion version;
    if (!release) return version;
    const char* p = release;
    if (*p < '0' || *p > '9') return version;
    version.major = readNumber(p);
    if (*p == '.') {
        ++p;
        version.minor = readNumber(p);
    }
    return version;
}

OsVersion osVersion() {
    utsname info{};
    if (uname(&info) != 0) return {};
    return parseOsRelease(info.release);
}

}  // namespace platform
