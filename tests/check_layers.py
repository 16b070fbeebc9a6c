#!/usr/bin/env python3
"""Checks that every include of one of our modules under src/ points down the
layer stack: a file in src/<module>/ may include its own module and the modules
of lower rows, never a module of its own row or of a higher one, and no other
module's private header. Files directly in src/ (the program's entry, the
shader header) sit above every module.

Usage: check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Lowest row first. A new module gets a row of its own or joins one; modules on
# one row may not include each other.
LAYERS = [
    ["base"],
    ["platform", "math"],
    ["gl"],
    ["core"],
    ["shaders"],
    ["audio", "media", "files"],
    ["gui"],
    ["config"],
    ["actions"],
    ["windows"],
    ["shell"],
]

# Modules that other modules reach through one header only; the rest of their
# headers are theirs alone.
PUBLIC_HEADER = {
    "audio": "audio/audio.h",
    "files": "files/files.h",
    "media": "media/media.h",
}

TOP = len(LAYERS)  # src/lumivex.h, src/main.cpp, ...
RANK = {module: row for row, modules in enumerate(LAYERS) for module in modules}
SOURCES = {".c", ".h", ".cpp", ".hpp", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def rank_of_include(src, target):
    """Row of an included path, or None when it is not one of our files."""
    parts = target.split("/")
    if len(parts) == 1:
        return TOP if (src / target).is_file() else None
    return RANK.get(parts[0]) if (src / parts[0]).is_dir() else None


def main():
    src = pathlib.Path(sys.argv[1])
    failures = []
    modules = sorted(p.name for p in src.iterdir() if p.is_dir() and any(
        f.suffix in SOURCES for f in p.rglob("*")))
    for name in modules:
        if name not in RANK:
            failures.append(f"src/{name}/ is not in the layer table of {sys.argv[0]}")
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        rel = path.relative_to(src)
        module = rel.parts[0] if len(rel.parts) > 1 else None
        rank = RANK.get(module, TOP) if module else TOP
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            target_module = target.split("/")[0] if "/" in target else None
            if target_module == module:
                continue
            if target_module in PUBLIC_HEADER and target != PUBLIC_HEADER[target_module]:
                failures.append(f"src/{rel}:{number}: includes {target}; outside "
                                f"src/{target_module}/ only {PUBLIC_HEADER[target_module]}")
            elif target.endswith("_internal.hpp") and target_module:
                failures.append(f"src/{rel}:{number}: includes {target}, private to "
                                f"src/{target_module}/")
            target_rank = rank_of_include(src, target)
            if target_rank is not None and target_rank >= rank:
                failures.append(f"src/{rel}:{number}: includes {target} "
                                f"(row {target_rank}) from row {rank}")
    for f in failures:
        print(f)
    if failures:
        return 1
    print(f"{len(modules)} modules, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
