#!/usr/bin/env bash
# Makes the seed corpora of the fuzz harnesses in the folder given ($1): archives written by the
# real tools (Info-ZIP zip, 7z, Python's zipfile) and small texts of the forms each harness reads.
set -euo pipefail
out=$(realpath -m "$1")
rm -rf "$out"
mkdir -p "$out"/{zip_archive_fuzzer,page_message_fuzzer,path_glob_fuzzer,url_pattern_fuzzer,http_url_check_fuzzer}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Archives: a small tree with a nested folder, an executable and an empty file.
mkdir -p "$work/tree/Build/data"
printf 'game' >"$work/tree/Build/torvirush.exe"
chmod 755 "$work/tree/Build/torvirush.exe"
printf 'level one\n%.0s' {1..20} >"$work/tree/Build/data/level.txt"
: >"$work/tree/empty"
ln -s Build/torvirush.exe "$work/tree/link"
(cd "$work/tree" && zip -q -r -X "$out/zip_archive_fuzzer/info-zip-deflate.zip" .)
(cd "$work/tree" && zip -q -r -X -0 "$out/zip_archive_fuzzer/info-zip-stored.zip" .)
(cd "$work/tree" && zip -q -r -X -y "$out/zip_archive_fuzzer/info-zip-links.zip" .)
(cd "$work/tree" && zip -q -r -X -Z bzip2 "$out/zip_archive_fuzzer/info-zip-bzip2.zip" .)
(cd "$work/tree" && 7z a -tzip -bso0 -bsp0 "$out/zip_archive_fuzzer/7z-deflate.zip" . >/dev/null)
(cd "$work/tree" && 7z a -tzip -mm=BZip2 -bso0 -bsp0 "$out/zip_archive_fuzzer/7z-bzip2.zip" . >/dev/null)
python3 - "$out/zip_archive_fuzzer" <<'PY'
import sys, zipfile
out = sys.argv[1]
def make(name, entries, **kw):
    with zipfile.ZipFile(f"{out}/{name}", "w", **kw) as z:
        for entry, data, mode in entries:
            info = zipfile.ZipInfo(entry)
            info.create_system = 3
            info.external_attr = mode << 16
            info.compress_type = kw.get("compression", zipfile.ZIP_STORED)
            z.writestr(info, data)
make("python-modes.zip", [("a/", b"", 0o40755), ("a/run", b"#!/bin/sh\n", 0o104777),
                          ("a/link", b"../../x", 0o120777), ("a/../b.txt", b"b", 0o100666)],
     compression=zipfile.ZIP_DEFLATED)
make("python-zip64.zip", [("big.txt", b"x" * 100, 0o100644)], allowZip64=True)
make("python-escape.zip", [("../up.txt", b"u", 0o100644), ("a\\..\\..\\w.txt", b"w", 0o100644)])
with zipfile.ZipFile(f"{out}/python-lzma-comment.zip", "w", zipfile.ZIP_LZMA) as z:
    z.comment = b"c" * 300
    z.writestr("l.txt", b"lzma " * 50)
PY

# zstd (method 93): Python's zipfile cannot write it, so the zstd tool compresses the data and
# zipfile's own record layout is patched to name the method and the compressed size.
printf 'zstd data %.0s' {1..40} >"$work/z.txt"
zstd -q -19 -c "$work/z.txt" >"$work/z.zst"
python3 - "$work/z.txt" "$work/z.zst" "$out/zip_archive_fuzzer/zstd.zip" <<'PY'
import struct, sys, zlib
plain, packed = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
name, crc = b"z.txt", zlib.crc32(plain)
local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0, crc, len(packed), len(plain), len(name), 0) + name
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x033F, 63, 0, 93, 0, 0, crc, len(packed), len(plain),
                      len(name), 0, 0, 0, 0, 0o100644 << 16, 0) + name
end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local) + len(packed), 0)
open(sys.argv[3], "wb").write(local + packed + central + end)
PY

# Page messages: method flag, path, headers, body as the harness's data provider reads them do
# not need to line up; plain texts of the right kinds get it started.
printf '%s' '{"path":"/home/u/.local/share/torvilauncher/games","options":{"baseDir":15}}' >"$out/page_message_fuzzer/json"
printf '%s' 'QUJD' >"$out/page_message_fuzzer/base64"
printf 'QQ==\r\n\r\n' >"$out/page_message_fuzzer/base64-breaks"
printf 'P\xc0ST/plugin%%3Afs%%7Cexists\xff{"a":[1,2.5,null,true,"\\u00e9"]}' >"$out/page_message_fuzzer/bytes"

printf '%s' '/home/u/.local/share/torvilauncher/**' >"$out/path_glob_fuzzer/recursive"
printf '%s' '\x00/a/**/b/**/c/**/d/**/e' >"$out/path_glob_fuzzer/stars"
printf '%s' '\x01\x04\x00\x00\x01\x02\x00\x03\x00\x01' >"$out/path_glob_fuzzer/structured"

printf '%s' 'https://*.example.comexample.comhttps://a.example.com:443/x/../y?q#f' >"$out/url_pattern_fuzzer/https"
printf '%s' 'x://*h:////' >"$out/url_pattern_fuzzer/empty-host"
printf '%s' 'x://u@/p' >"$out/url_pattern_fuzzer/userinfo"
printf '%s' 'http://[::1]:8080/\\a\\..\\b' >"$out/url_pattern_fuzzer/ipv6"

for url in 'https://api.example.com/v1/x' 'https://a@b@0x7f.1/' 'HTTPS://WWW.Example.COM:443/%2e%2e/a' \
  'http:\\\\w3.org\\x' 'https://[::ffff:127.0.0.1]/' 'data:text/plain,hi' 'wss://a.b/'; do
  printf '%s' "$url" >"$out/http_url_check_fuzzer/$(printf '%s' "$url" | sha1sum | cut -c1-12)"
done
