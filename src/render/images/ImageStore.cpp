#include "render/images/ImageStore.h"

namespace {

ImageStore* bound = nullptr;

}  // namespace

ImageStore& imageStore() {
    if (bound) return *bound;
    // Built on first use, so that a tool that never loads an image makes nothing.
    struct Unbound {
        Hardware hardware;
        ImageStore store{hardware};
    };
    static Unbound unbound;
    return unbound.store;
}

ImageStore* bindImageStore(ImageStore* store) {
    ImageStore* previous = bound;
    bound = store;
    return previous;
}
