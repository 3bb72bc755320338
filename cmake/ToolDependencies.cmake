# What the build-time tools link: Brotli's encoder and OpenSSL's hash for the page table, libspng
# for the window icon. Always of the machine that runs the build.
include(Require)
velquor_require_pkg(BROTLIENC libbrotlienc libbrotli-dev)
velquor_require_pkg(CRYPTO libcrypto libssl-dev)
velquor_require_pkg(SPNG spng libspng-dev)
