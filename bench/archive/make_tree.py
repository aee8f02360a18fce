"""Writes a folder of files for the extraction benchmarks: SIZE_MIB mebibytes in files of
256 KiB, 64 to a subfolder, part text and part random so deflate has real work to do."""
import os
import random
import sys


def main() -> None:
    root, size_mib = sys.argv[1], int(sys.argv[2])
    file_size = 256 * 1024
    count = max(1, size_mib * 1024 * 1024 // file_size)
    rng = random.Random(1234)
    noise = os.urandom(4 * 1024 * 1024)
    for index in range(count):
        folder = os.path.join(root, f"part{index // 64:04d}")
        os.makedirs(folder, exist_ok=True)
        lines = []
        length = 0
        while length < file_size // 2:
            line = f"{index:06d} {rng.randrange(10**9):09d} level={rng.choice(('info', 'warn', 'debug'))} item {rng.random():.6f}\n"
            lines.append(line)
            length += len(line)
        text = "".join(lines).encode()[: file_size // 2]
        start = rng.randrange(len(noise) - file_size)
        body = text + noise[start : start + file_size - len(text)]
        with open(os.path.join(folder, f"file{index:06d}.dat"), "wb") as out:
            out.write(body)


if __name__ == "__main__":
    main()
