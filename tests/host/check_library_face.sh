#!/usr/bin/env bash
# Checks what the built plug-in library shows the world: exactly the exports
# load, request and unload, undecorated; on Windows, imports of system DLLs
# only, and the hardening Windows expects of a DLL: a relocatable image
# (DYNAMIC_BASE), data not executable (NX_COMPAT), on 64-bit the whole address
# space for its placement (HIGH_ENTROPY_VA), and on 32-bit the promise that it
# registers no exception handler on the stack (NO_SEH), which it keeps.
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

    characteristics=$(printf '%s\n' "$dump" | sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]*\)$/\1/p')
    echo "DllCharacteristics: 0x$characteristics"
    declare -A bits=([DYNAMIC_BASE]=0x40 [NX_COMPAT]=0x100)
    if grep -q 'file format pei-i386' <<<"$dump"; then
        bits[NO_SEH]=0x400
        # Registering a handler writes the TEB's first field, %fs:0; a
        # DLL that says NO_SEH and does so has its handler refused.
        if "$tool" -d "$library" | grep -Eq ',%fs:(0x0)?$'; then
            fail "registers an exception handler on the stack, although it says NO_SEH"
        fi
    else
        bits[HIGH_ENTROPY_VA]=0x20
    fi
    for name in "${!bits[@]}"; do
        (( (0x${characteristics:-0} & ${bits[$name]}) != 0 )) || fail "DllCharacteristics lacks $name"
    done
else
    exports=$("$tool" -D --defined-only "$library" | awk '{print $3}' | sort)
    echo "exports:" $exports
    [ "$exports" = "$expected_exports" ] || fail "exports are not exactly load, request, unload"
fi
exit $status
