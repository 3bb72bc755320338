#include "config/sha256_base64.hpp"

#include <openssl/evp.h>

namespace velquor::testing {

std::string sha256_base64(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    unsigned char text[64] = {};
    EVP_EncodeBlock(text, digest, static_cast<int>(size));
    return reinterpret_cast<char*>(text);
}

} // namespace velquor::testing
