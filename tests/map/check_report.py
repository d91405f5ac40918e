#!/usr/bin/python3
"""Checks a JSON map or a memory picture with independent tools.

  check_report.py json SCHEMA DOCUMENT
      The schema is a valid JSON Schema (2020-12) and the document is valid
      against it; each range's contents lie inside the range in ascending
      order without overlaps, and its word counts add up to its length.
  check_report.py svg PICTURE
      The picture is well-formed XML, an SVG 1.1 root without scripts or
      event attributes, and rsvg-convert draws it without a word on its
      standard error.

Prints what is wrong and exits 1; prints nothing and exits 0 when all holds.
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import jsonschema

SVG = "{http://www.w3.org/2000/svg}"


def check_ranges(document):
    problems = []
    for range_ in document["ranges"]:
        name = range_["name"]
        if range_["length"] != range_["end"] - range_["origin"] + 1:
            problems.append(f"{name}: length does not match origin and end")
        words = range_["words"]
        if words["data"] + words["fill"] + words["free"] != range_["length"]:
            problems.append(f"{name}: words do not add up to the length")
        next_free = range_["origin"]
        for stretch in range_["contents"]:
            if stretch["first"] < next_free or stretch["last"] < stretch["first"]:
                problems.append(f"{name}: stretch {stretch} out of order")
            if stretch["last"] > range_["end"]:
                problems.append(f"{name}: stretch {stretch} past the range's end")
            next_free = stretch["last"] + 1
    return problems


def check_json(schema_path, document_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    with open(document_path, "rb") as f:
        document = json.loads(f.read().decode("utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    problems = [f"{list(e.absolute_path)}: {e.message}" for e in validator.iter_errors(document)]
    if not problems:
        problems = check_ranges(document)
    return problems


def check_svg(picture_path):
    problems = []
    root = ET.parse(picture_path).getroot()
    if root.tag != SVG + "svg" or root.get("version") != "1.1":
        problems.append("root is not an SVG 1.1 element")
    for element in root.iter():
        if element.tag == SVG + "script":
            problems.append("holds a script")
        for attribute in element.attrib:
            if attribute.startswith("on"):
                problems.append(f"holds an event attribute {attribute}")
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, "picture.png")
        drawn = subprocess.run(["rsvg-convert", "-f", "png", "-o", image, picture_path],
                               capture_output=True, text=True)
        if drawn.returncode != 0 or drawn.stderr:
            problems.append(f"rsvg-convert: status {drawn.returncode}: {drawn.stderr.strip()}")
        elif os.path.getsize(image) == 0:
            problems.append("rsvg-convert drew an empty image")
    return problems


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "json":
        problems = check_json(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "svg":
        problems = check_svg(sys.argv[2])
    else:
        print(__doc__)
        return 2
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
