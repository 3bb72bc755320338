#!/usr/bin/env bash
# README's two commands in their order on one checkout: whatever scripts/run leaves in the build
# folder, scripts/test configures the whole suite and runs it, and a run that finds no test
# fails. The checkout is a mirror of symbolic links with a fresh build folder; the build steps
# are skipped and ctest runs one quick test, so only the configuration is at stake.
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/velquor-scripts-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/checkout" "$work/bin"
for entry in "$source_dir"/* "$source_dir"/.clang-format; do
    case "$(basename "$entry")" in
    build | scripts) ;;
    *) ln -s "$entry" "$work/checkout/" ;;
    esac
done
# The Windows part of scripts/test builds in folders of its own; it is left out here.
mkdir "$work/checkout/scripts"
ln -s "$source_dir"/scripts/* "$work/checkout/scripts/"
rm "$work/checkout/scripts/test-windows"
printf '#!/usr/bin/env bash\n' >"$work/checkout/scripts/test-windows"
chmod +x "$work/checkout/scripts/test-windows"

real_cmake=$(command -v cmake)
real_ctest=$(command -v ctest)
cat >"$work/bin/cmake" <<SHIM
#!/usr/bin/env bash
[ "\$1" = --build ] && exit 0
exec "$real_cmake" "\$@" \${FORCED_CONFIGURE:-}
SHIM
cat >"$work/bin/ctest" <<SHIM
#!/usr/bin/env bash
exec "$real_ctest" "\$@" -R '^ui[.]page_files\$'
SHIM
chmod +x "$work/bin/cmake" "$work/bin/ctest"
export PATH="$work/bin:$PATH"
cache=$work/checkout/build/release/CMakeCache.txt

# scripts/run configures without tests, then fails to start the program it did not build.
bash "$work/checkout/scripts/run" >"$work/run.log" 2>&1 || true
grep -qx 'VELQUOR_BUILD_TESTS:BOOL=OFF' "$cache" || {
    echo "scripts/run no longer turns the tests off: this test shows nothing" >&2
    exit 1
}

if ! bash "$work/checkout/scripts/test" >"$work/test.log" 2>&1; then
    cat "$work/test.log" >&2
    echo "scripts/test failed after scripts/run" >&2
    exit 1
fi
for option in VELQUOR_BUILD_TESTS VELQUOR_BUILD_DESKTOP; do
    grep -qx "$option:BOOL=ON" "$cache" || {
        echo "scripts/test left $option off" >&2
        exit 1
    }
done
grep -q '100% tests passed, 0 tests failed out of 1' "$work/test.log" || {
    cat "$work/test.log" >&2
    exit 1
}

# A configuration that yields no test at all makes scripts/test fail.
rm -rf "$work/checkout/build"
if FORCED_CONFIGURE=-DVELQUOR_BUILD_TESTS=OFF bash "$work/checkout/scripts/test" \
    >"$work/empty.log" 2>&1; then
    cat "$work/empty.log" >&2
    echo "scripts/test passed with no test to run" >&2
    exit 1
fi
grep -q 'No tests were found' "$work/empty.log"
