#include "divider/uSmartDivider.h"

namespace lumbrava::divider {

std::int32_t DividirSelecao(const platform::ComPtr<vgcore::IVGApplication> &application) {
    (void)application;
    return 0;
}

} // namespace lumbrava::divider
