#!/usr/bin/env bash
# Checks what the built plug-in library shows the world: exactly the exports
# load, request and unload, undecorated; on Windows, imports of system DLLs only.
# Usage: check_library_face.sh windows <objdump> <dll>
#        check_library_face.sh linux <nm> <so>
set -euo pipefail
mode=$1 tool=$2 library=$3
expected_exports=$'load\nrequest\nunload'
status=0

fail() { echo "FAIL: $*" >&2; status=1; }

if [ "$mode" = windows ]; then
    dump=$("$tool" -p "$library")
    exports=$(printf '%s\n' "$dump" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
    imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f)
    echo "exports:" $exports
    echo "imports:" $imports
    [ "$exports" = "$expected_exports" ] || fail "exports are not exactly load, request, unload"
    while read -r dll; do
        case "${dll,,}" in
            kernel32.dll | user32.dll | msvcrt.dll) ;;
            *) fail "imports $dll, which is not a system DLL" ;;
        esac
    done <<<"$imports"
else
    exports=$("$tool" -D --defined-only "$library" | awk '{print $3}' | sort)
    echo "exports:" $exports
    [ "$exports" = "$expected_exports" ] || fail "exports are not exactly load, request, unload"
fi
exit $status
