#include "config/sha256_base64.hpp"

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

namespace velquor::testing {

std::string sha256_base64(std::string_view bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    unsigned char digest[32] = {};
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        return "no SHA-256 provider";
    }
    const NTSTATUS hashed =
        BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), digest, sizeof digest);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (hashed != 0) {
        return "SHA-256 failed";
    }
    char text[64] = {};
    DWORD size = sizeof text;
    if (!CryptBinaryToStringA(digest, sizeof digest, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF,
                              text, &size)) {
        return "Base64 failed";
    }
    return std::string(text, size);
}

} // namespace velquor::testing
