#include "settings/settings_values.h"

namespace varnel {

std::string AddressValueName(int index) {
    return "Address" + std::to_string(index);
}

}  // namespace varnel
