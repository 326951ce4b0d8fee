#!/usr/bin/env bash
# Exits 0 when this machine can start 32-bit x86 programs, 1 when it cannot (a kernel without
# IA-32 emulation, or no x86 at all). It starts the smallest possible 32-bit Linux program (an
# ELF header, one loadable segment and three instructions that end the process with code 0), so
# that it needs no 32-bit package installed.
set -u
probe=$(mktemp)
trap 'rm -f "$probe"' EXIT
# ELF header: 32-bit, little-endian, executable, i386, entry 0x08048054, one program header.
printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000' > "$probe"
printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >> "$probe"
printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000\000\000\000\000' >> "$probe"
# Program header: the whole file (93 bytes) loaded read+execute at 0x08048000.
printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010' >> "$probe"
printf '\135\000\000\000\135\000\000\000\005\000\000\000\000\020\000\000' >> "$probe"
# mov eax, 1 (exit); xor ebx, ebx (code 0); int 0x80.
printf '\270\001\000\000\000\061\333\315\200' >> "$probe"
chmod +x "$probe"
"$probe" > /dev/null 2>&1 || exit 1
