// The public root certificates that logo downloads trust, embedded at build time (PEM text).
#pragma once

#include <string_view>

namespace velquor {

std::string_view ca_bundle_pem();

} // namespace velquor
