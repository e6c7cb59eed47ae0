#!/usr/bin/env python3
"""Fails when an area of src/ includes a header of an area above it.

Floors, lowest first: an area may include its own headers and those of the areas it lists.
"""
import pathlib
import re
import sys

ALLOWED = {
    "core": set(),
    "settings": {"core"},
    "batch": {"core"},
    "imaging": {"core"},
    "page": {"core"},
    "browser": {"core", "imaging", "page"},
    "capture": {"core", "imaging"},
    "chromium": {"core", "imaging", "page", "browser"},
    "run": {"core", "settings", "batch", "imaging", "page", "capture"},
    "engines": {"core", "page", "browser", "chromium", "run"},
    "dialogs": {"core", "settings", "imaging"},
    "cli": {"core", "settings", "batch", "imaging", "page", "browser", "capture", "chromium", "run",
            "engines"},
    "app": {"core", "settings", "batch", "imaging", "page", "browser", "capture", "chromium", "run",
            "engines", "dialogs"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/', re.M)


def main(src: pathlib.Path) -> int:
    problems = []
    for area_dir in sorted(p for p in src.iterdir() if p.is_dir()):
        area = area_dir.name
        if area not in ALLOWED:
            problems.append(f"{area}: an area with no floor; add it to {__file__}")
            continue
        for source in sorted(area_dir.rglob("*")):
            if source.suffix not in {".h", ".cpp"}:
                continue
            for used in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if used != area and used not in ALLOWED[area]:
                    problems.append(f"{source.relative_to(src)} includes {used}/, above {area}/")
    for problem in problems:
        print(problem)
    print(f"{len(problems)} includes climb up" if problems else "no include climbs up")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
