#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, as a distribution package does, and checks what a
# desktop gets: exactly the expected files, icons of the sizes their folders name, and a launcher
# entry and AppStream description that the desktop's validators accept.
# Usage: scripts/check-install.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix/usr" >/dev/null

# The modules the program opens when first needed, in its own folder of the library folder.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
expected=(
    usr/bin/brivanta
    "usr/${libdir:-lib}/brivanta/libbrivanta_printing.so"
    "usr/${libdir:-lib}/brivanta/libbrivanta_svg.so"
    usr/share/applications/brivanta.desktop
    usr/share/icons/hicolor/scalable/apps/brivanta.svg
    usr/share/metainfo/brivanta.metainfo.xml
)
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/brivanta.png")
done
status=0
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
             <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort); then
    echo "check-install: the installed files differ from the expected ones (- expected, + installed)" >&2
    status=1
fi
[[ -x "$prefix/usr/bin/brivanta" ]] || { echo "check-install: the program is not executable" >&2; status=1; }
for size in "${sizes[@]}"; do
    png="$prefix/usr/share/icons/hicolor/${size}x${size}/apps/brivanta.png"
    [[ -f "$png" ]] || continue
    got=$(identify -format '%m %wx%h' "$png")
    if [[ "$got" != "PNG ${size}x${size}" ]]; then
        echo "check-install: ${size}x${size}/apps/brivanta.png is $got" >&2
        status=1
    fi
done
desktop-file-validate "$prefix/usr/share/applications/brivanta.desktop" || status=1
appstreamcli validate --no-net "$prefix/usr/share/metainfo/brivanta.metainfo.xml" >/dev/null \
    || { appstreamcli validate --no-net "$prefix/usr/share/metainfo/brivanta.metainfo.xml" >&2; status=1; }
[[ $status -eq 0 ]] && echo "check-install: ${#expected[@]} files installed and valid"
exit $status
