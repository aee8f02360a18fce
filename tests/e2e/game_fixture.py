"""The game as the maker's content server would publish it, made at test time.

Three versions of the content, each a set of files below `Build/` with a manifest that lists
every file's path (relative to `Build`, "/" between folders) and its SHA-256:
- version 1 is what the archive installs: `torvirush.exe` (a shell script, mode 0755, that
  appends one line to a marker file when started), `config.json`, and `Data/level1.dat`, which
  is over 2 MiB so that the archive downloads in three ranged chunks, the last one partial. The
  archive also carries version 1's `manifest.json` at its top level, beside `Build/`, where the
  launcher keeps its local copy.
- version 2 changes `config.json` and adds `Maps/arena.map` in a folder new to the game.
- version 3 changes `Data/level1.dat`, so that an update fetches a file of three chunks again.
"""

import hashlib
import io
import json
import random
import shlex
import stat
import zipfile

CHUNK = 1 << 20
# Over two chunks and under three, so the third chunk is a partial one.
LEVEL_SIZE = 2 * CHUNK + 300_000


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def _noise(seed, size):
    # Incompressible, so the archive keeps the size that makes three chunks.
    return random.Random(seed).randbytes(size)


def game_executable(marker_path):
    """The game's stand-in: records that it was started, with the number of arguments it got."""
    return (
        "#!/bin/sh\n"
        "# Stand-in for the game: records its start for the end-to-end test.\n"
        f"printf 'started args=%s\\n' \"$#\" >> {shlex.quote(str(marker_path))}\n"
    ).encode()


class GameVersion:
    """One version of the content: `files` maps a path below Build/ to its bytes."""

    def __init__(self, version, files):
        self.version = version
        self.files = dict(files)
        self.manifest = {
            "version": version,
            "files": [{"path": path, "checksum": sha256(data)} for path, data in self.files.items()],
        }

    def manifest_bytes(self):
        return json.dumps(self.manifest).encode()

    def stored_manifest_text(self):
        """The manifest as the launcher stores it: two-space indentation, no final line feed."""
        return json.dumps(self.manifest, indent=2, ensure_ascii=False)

    def archive(self):
        """The install archive: Build/ with every file, the executable with mode 0755, and the
        manifest at the top level. Made on "Unix" so the modes travel."""
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as archive:
            folders = sorted({"Build/"} | {"Build/" + path.rsplit("/", 1)[0] + "/" for path in self.files if "/" in path})
            for folder in folders:
                archive.writestr(_entry(folder, stat.S_IFDIR | 0o755), b"")
            for path, data in self.files.items():
                mode = 0o755 if path.endswith(".exe") else 0o644
                archive.writestr(_entry("Build/" + path, stat.S_IFREG | mode), data)
            archive.writestr(_entry("manifest.json", stat.S_IFREG | 0o644), self.manifest_bytes())
        return out.getvalue()


def _entry(name, mode):
    info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
    info.create_system = 3  # Unix: the high half of external_attr holds the mode
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def make_versions(marker_path):
    """Versions 1, 2 and 3 of the game's content."""
    v1 = {
        "torvirush.exe": game_executable(marker_path),
        "config.json": b'{"difficulty": "normal"}\n',
        "Data/level1.dat": _noise(1, LEVEL_SIZE),
    }
    v2 = {**v1, "config.json": b'{"difficulty": "hard"}\n', "Maps/arena.map": b"arena: 64x64\n"}
    v3 = {**v2, "Data/level1.dat": _noise(3, LEVEL_SIZE)}
    return GameVersion("1", v1), GameVersion("2", v2), GameVersion("3", v3)
