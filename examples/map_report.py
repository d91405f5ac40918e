"""How full each memory range is, from the JSON map: python3 map_report.py prog.json"""
import json
import sys

with open(sys.argv[1]) as file:
    run = json.load(file)
for rom in run["ranges"]:
    used = rom["words"]["data"] / rom["length"]
    files = ", ".join(f["name"] for f in rom["files"])
    print(f'{rom["name"]:8} page {rom["page"]}  {used:6.1%} used  {files}')
sys.exit(1 if run["messages"] else 0)
