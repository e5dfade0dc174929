#include "bindings/platform/Com.h"

namespace lumbrava::platform {

namespace {

// The apartment this thread entered and how many successful initialisations are open.
struct ApartmentState {
    int depth = 0;
    bool multithreaded = false;
};

thread_local ApartmentState apartment;

} // namespace

HRESULT CoInitialize(void *reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void * /*reserved*/, std::uint32_t model) {
    // Only the apartment bit matters; the other flags are hints.
    const bool multithreaded = (model & COINIT_APARTMENTTHREADED) == 0;
    if (apartment.depth == 0) {
        apartment.multithreaded = multithreaded;
        apartment.depth = 1;
        return S_OK;
    }
    if (apartment.multithreaded != multithreaded)
        return RPC_E_CHANGED_MODE;
    ++apartment.depth;
    return S_FALSE;
}

void CoUninitialize() {
    if (apartment.depth > 0 && --apartment.depth == 0)
        apartment.multithreaded = false;
}

int CoInitializeDepth() {
    return apartment.depth;
}

} // namespace lumbrava::platform
