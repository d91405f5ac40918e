#!/usr/bin/env python3
"""Runs two coffhex binaries over the same inputs and compares everything
they leave behind: every file in the run folder (outputs, the map, and the
inputs themselves, in case one program overwrites one), standard output,
standard error and the exit status.

Three steps, driven by compare_builds.sh:
  plan   WORK --repo DIR --capture DIR --cases N --seed S [--generated N]
         writes WORK/cases/<id>.json, one run each
  run    WORK OLD NEW ID...
         runs both programs for each case in folders of their own and writes
         WORK/results/<id>.json (called by xargs -P, many cases per call)
  report WORK [--show N]
         prints the number of runs and differences and the first differences
Standard library only.
"""

import argparse
import difflib
import hashlib
import json
import os
import random
import resource
import shutil
import subprocess
import sys

import generated_inputs
import large_inputs

RUN_TIMEOUT_SECONDS = 20
# A run that would fill the disk (a huge -image range) is stopped by the
# system at this size (SIGXFSZ), the same way for both programs.
LARGEST_OUTPUT_FILE = 256 << 20
LARGEST_POOL_FILE = 1 << 20  # captured files above this are earlier outputs, not inputs

# ---------------------------------------------------------------------------
# Input pools


def is_coff(data):
    """The program tells a COFF file from a command file by its first two
    bytes; any version id the loader knows (and the ones it refuses) counts."""
    if len(data) < 2:
        return False
    little = data[0] | data[1] << 8
    big = data[1] | data[0] << 8
    return any(v in (0x00C0, 0x00C1, 0x00C2, 0x0098) for v in (little, big))


class Pool:
    """Unique file contents, stored once under WORK/pool/<hash>."""

    def __init__(self, work):
        self.dir = os.path.join(work, "pool")
        os.makedirs(self.dir, exist_ok=True)
        self.coff = []  # hashes of COFF inputs
        self.cmd = []  # hashes of command files
        self.seen = set()

    def add(self, data, kind):
        digest = hashlib.sha256(data).hexdigest()[:24]
        path = os.path.join(self.dir, digest)
        if not os.path.exists(path):
            with open(path, "wb") as out:
                out.write(data)
        if (kind, digest) not in self.seen:
            self.seen.add((kind, digest))
            if kind in ("coff", "cmd"):
                (self.coff if kind == "coff" else self.cmd).append(digest)
        return digest


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------------------
# Command files written for the comparison: ranges of every width, pages,
# file lists, boot sections, holes and overlaps, and broken text.

GENERATED_COMMAND_FILES = [
    "ROMS { PAGE 0: EPROM: origin = 0, length = 0x10000, romwidth = 16, files = { rom.hex } }\n",
    "ROMS { PAGE 0: LO: origin = 0, length = 0x2000, romwidth = 8, memwidth = 16\n"
    "  PAGE 1: HI: origin = 0, length = 0x2000, romwidth = 8, memwidth = 16 }\n"
    "SECTIONS { .text: .data: .const: }\n",
    "ROMS { A: origin = 0x80, length = 0x200 B: origin = 0x400, length = 0x40 }\n",
    "ROMS { W: o = 0x0, l = 0x4000, romwidth = 32, memwidth = 32, files = { w0 w1 } }\n",
    "ROMS { N: origin = 0x100, length = 0x100, romwidth = 8, memwidth = 8, files = { n.hex } }\n"
    "SECTIONS { .text .data }\n",
    "ROMS { PAGE 0: B: origin = 0x8000, length = 0x400, romwidth = 16, files = { boot.hex } }\n"
    "SECTIONS { .text: boot .data: boot .const: boot }\n",
    "SECTIONS { .text: paddr = 0x1000 .data: paddr = 0x2000 }\n",
    "ROMS { R: origin = 0, length = 0x100 R2: origin = 0x80, length = 0x100 }\n",
    "ROMS { PAGE 0: X: origin = 0, length = 0x1000, romwidth = 24, files = { a b c } }\n",
    "ROMS { PAGE 3: Q: origin = 0xFFFF00, length = 0x200, romwidth = 64 }\n",
    "ROMS {\n  PAGE 0: A: origin = 0x0, length = 0x1000, fill = 0x1234, files = { f1.hex, f2.hex }\n}\n",
    "SECTIONS { .nosuch }\n",
    "ROMS { A: origin = , length = 0x10 }\n",
    "ROMS { A: origin = 0x10 length 0x10 \n",
    "/* only options */ -i -map opts.map -romwidth 16\n",
    "-boot -bootorg 0x400 -e 0x80\nROMS { A: origin = 0x400, length = 0x400, romwidth = 16 }\n",
    "-m2 -image -zero\nROMS { A: origin = 0x80, length = 0x100, romwidth = 8, memwidth = 16 }\n",
    "-t\nROMS { T: origin = 0, length = 0x800, romwidth = 8, memwidth = 8 }\n",
    "-o named.hex\nROMS { A: origin = 0, length = 0x800 }\n",
    "ROMS { A: origin = 0x80, length = 0x100000, files = { big.hex } }\n",
    "-e nosuch -boot\n",
    "\"unterminated\n",
    "-bootorg warm -warm -boot\nROMS { A: origin = 0, length = 0x8000, romwidth = 16 }\n",
    "ROMS { A: origin = 0x80, length = 0x80, romwidth = 16, memwidth = 8 }\n",
]

FORMATS = ["", "-a", "-i", "-m", "-m1", "-m2", "-m3", "-t", "-x", "--b", "--w", "--d"]

# Option groups drawn at random for each generated run.  Each entry is a
# list of arguments; several entries are drawn per run.
EXTRA_OPTIONS = [
    ["-byte"], ["-zero"], ["-z"], ["-image"], ["-image", "-zero"],
    ["-romwidth", "8"], ["-romwidth", "16"], ["-romwidth", "32"], ["-romwidth", "24"],
    ["-romwidth", "64"], ["-memwidth", "8"], ["-memwidth", "16"], ["-memwidth", "32"],
    ["-datawidth", "16"], ["-datawidth", "32"], ["-order", "MS"], ["-order", "LS"],
    ["-fill", "0xFFFF"], ["-f", "0A5h"], ["-map", "run.map"], ["-map", "run.map"],
    ["-map", "run.map"], ["-boot"], ["-boot", "-bootorg", "0x8000"],
    ["-boot", "-bootorg", "serial"], ["-boot", "-bootorg", "parallel"],
    ["-boot", "-bootorg", "comm"], ["-bootorg", "warm"], ["-bootorg", "0x400"],
    ["-bootpage", "1"], ["-e", "_c_int00"], ["-e", "start"], ["-e", "0x80"],
    ["-e", "nosuch"], ["-warm"], ["-warm", "-boot"], ["-bootstrap=.text"],
    ["-bootstrap_global"], ["-spc", "0x10"], ["-arr", "0"], ["-swwsr", "0x1234"],
    ["-o", "out.hex"], ["-olength", "5"], ["-olength", "1"], ["--v"], ["--v", "--v"],
    ["-verify"], ["-verify"], ["-json", "run.json"], ["-svg", "run.svg"],
    # bad options and bad values
    ["-nosuch"], ["-romwidth", "7"], ["-romwidth"], ["-memwidth", "0"], ["-fill", "xyz"],
    ["-bootorg", "nowhere"], ["-olength", "-3"], ["-order", "XX"], ["-romwidth", "99999999999"],
    ["-e"], ["--"], ["-"], ["-h"],
]


def random_options(rng):
    args = []
    if rng.random() < 0.3:
        args.append("-q")  # meaningful as the first argument
    fmt = rng.choice(FORMATS)
    if fmt:
        args.append(fmt)
    for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 4])):
        args.extend(rng.choice(EXTRA_OPTIONS))
    if rng.random() < 0.1:
        rng.shuffle(args)
    return args


# ---------------------------------------------------------------------------
# plan


def substitute_dir(text, folder):
    """Names inside the captured test folder become names in the replay's."""
    return text.replace(folder + "/", "").replace(folder, ".")


def plan(args):
    work = args.work
    pool = Pool(work)
    cases = []

    def add_case(origin, argv, files, stdin=""):
        cases.append({"origin": origin, "args": argv, "files": files, "stdin": stdin})

    repo = args.repo
    examples = os.path.join(repo, "examples")
    prog = pool.add(read(os.path.join(examples, "prog.out")), "coff")
    example_cmds = sorted(n for n in os.listdir(examples) if n.endswith(".cmd"))
    for name in example_cmds:
        cmd = pool.add(read(os.path.join(examples, name)), "cmd")
        files = {"prog.out": prog, name: cmd}
        add_case("example " + name, ["prog.out", name], files)
        add_case("example -q " + name, ["-q", "prog.out", name], files)
        for fmt in FORMATS[1:]:
            add_case("example %s %s" % (fmt, name), [fmt, "prog.out", name], files)
    add_case("example prompt", [], {"prog.out": prog}, "prog\n")
    add_case("example banner only", ["-q"], {"prog.out": prog}, "")
    add_case("example help", ["-help"], {})
    # A range of length 0 (a full 32-bit range under -image, so only without).
    empty_range = pool.add(b"ROMS { E: origin = 0, length = 0 }\n", "other")
    for fmt in FORMATS:
        add_case("empty range " + fmt, [a for a in [fmt, "prog.out", "e.cmd"] if a],
                 {"prog.out": prog, "e.cmd": empty_range})

    # Runs of the real binary the test suite makes, replayed as they are,
    # and every COFF image and command file in them into the pools.
    capture = args.capture
    runs_dir = os.path.join(capture, "runs")
    for run in sorted(os.listdir(runs_dir)) if os.path.isdir(runs_dir) else []:
        base = os.path.join(runs_dir, run)
        folder = read(os.path.join(base, "dir")).decode()
        # os.fsdecode: the argument bytes come back unchanged when the run
        # passes them to the program.
        argv = [substitute_dir(os.fsdecode(a), folder)
                for a in read(os.path.join(base, "args")).split(b"\0")[:-1]]
        stdin = substitute_dir(read(os.path.join(base, "stdin")).decode("latin-1"), folder)
        files = {}
        for name in sorted(os.listdir(os.path.join(base, "files"))):
            data = read(os.path.join(base, "files", name))
            if len(data) > LARGEST_POOL_FILE:
                continue
            kind = "coff" if is_coff(data) else "cmd"
            digest = pool.add(data, kind if kind == "coff" or name.endswith(".cmd") else "other")
            files[name] = digest
        add_case("test run " + run, argv, files, stdin)
    images_dir = os.path.join(capture, "images")
    for image in sorted(os.listdir(images_dir)) if os.path.isdir(images_dir) else []:
        pool.add(read(os.path.join(images_dir, image)), "coff")

    # The fuzz corpora: a COFF seed's first byte picks the fuzz target's
    # options, the rest is the file; a command-file seed is the text.
    corpus = os.path.join(repo, "tests", "fuzz", "corpus")
    image_cmd = pool.add(
        b"ROMS { A: origin = 0x80, length = 0x200 B: origin = 0x400, length = 0x40 }\n", "cmd")
    for name in sorted(os.listdir(os.path.join(corpus, "coff"))):
        data = read(os.path.join(corpus, "coff", name))
        if not data:
            continue
        coff = pool.add(data[1:], "coff")
        add_case("fuzz coff " + name, fuzz_coff_options(data[0]),
                 {"fuzz.out": coff, "image.cmd": image_cmd})
    for name in sorted(os.listdir(os.path.join(corpus, "cmdfile"))):
        text = pool.add(read(os.path.join(corpus, "cmdfile", name)), "cmd")
        for fmt in ["", "-i", "-t"]:
            add_case("fuzz cmdfile %s %s" % (name, fmt), [a for a in [fmt, "prog.out", "fuzz.cmd"] if a],
                     {"prog.out": prog, "fuzz.cmd": text})
    for text in GENERATED_COMMAND_FILES:
        pool.add(text.encode(), "cmd")
    add_large_inputs(work, pool, prog, add_case)
    add_generated_runs(work, pool, args.generated, args.seed, add_case)

    # Every COFF input with the fuzz target's option selectors and with
    # random options, with and without a command file.  The pools are put in
    # the order of their contents first: the capture's names depend on
    # process ids, and the same seed must give the same runs.
    pool.coff.sort()
    pool.cmd.sort()
    rng = random.Random(args.seed)
    for coff in pool.coff:
        for selector in rng.sample(range(256), 3):
            add_case("coff %s fuzz options %d" % (coff, selector), fuzz_coff_options(selector),
                     {"fuzz.out": coff, "image.cmd": image_cmd})
    while len(cases) < args.cases:
        coff = rng.choice(pool.coff)
        argv = random_options(rng)
        files = {"in.out": coff}
        if rng.random() < 0.6:
            cmd = rng.choice(pool.cmd)
            files["run.cmd"] = cmd
            argv += ["in.out", "run.cmd"] if rng.random() < 0.7 else ["run.cmd", "in.out"]
        elif rng.random() < 0.9:
            argv.append("in.out" if rng.random() < 0.8 else "in")
        stdin = "in.out\n" if "in.out" not in argv and "in" not in argv else ""
        add_case("random coff %s" % coff, argv, files, stdin)

    os.makedirs(os.path.join(work, "cases"), exist_ok=True)
    for index, case in enumerate(cases):
        with open(os.path.join(work, "cases", "%05d.json" % index), "w") as out:
            json.dump(case, out)
    print("%d runs planned: %d COFF inputs, %d command files in the pools"
          % (len(cases), len(pool.coff), len(pool.cmd)))


def folder_pool_files(folder, pool, pooled=True):
    """Every file of folder into the pool: name -> hash. Pooled COFF files
    and command files are drawn for other runs too."""
    files = {}
    for name in sorted(os.listdir(folder)):
        data = read(os.path.join(folder, name))
        kind = "coff" if is_coff(data) else "cmd" if name.endswith(".cmd") else "other"
        files[name] = pool.add(data, kind if pooled else "other")
    return files


def add_large_inputs(work, pool, prog, add_case):
    """Every format with each option set of large_inputs over its COFF files
    (several sections, gaps, 64K page crossings, both pages and byte
    orders) and the example program; the files join the pools."""
    folder = os.path.join(work, "large")
    os.makedirs(folder)
    large_inputs.write_inputs(folder)
    files = folder_pool_files(folder, pool)
    coffs = [(name, files[name]) for name in large_inputs.COFF_FILES] + [("prog.out", prog)]
    for name, coff in coffs:
        for fmt in large_inputs.FORMATS:
            for options, cmd in large_inputs.OPTION_SETS:
                argv = ["-q", fmt] + options.split() + [name] + ([cmd] if cmd else [])
                run_files = {name: coff}
                if cmd:
                    run_files[cmd] = files[cmd]
                add_case("large %s" % " ".join(argv), argv, run_files)


def add_generated_runs(work, pool, count, seed, add_case):
    """count runs of generated_inputs: a COFF file, command files and
    options drawn together, so that they fit one another."""
    rng = random.Random(seed)
    folder = os.path.join(work, "generated")
    for index in range(count):
        os.makedirs(folder)
        argv = generated_inputs.make_case(rng, folder)
        files = folder_pool_files(folder, pool, pooled=False)
        shutil.rmtree(folder)
        add_case("generated %d" % index, argv, files)


def fuzz_coff_options(selector):
    formats = ["--d", "-i", "-m", "-m1", "-m2", "-m3", "-t", "-x", "-a", "--w"]
    argv = ["-q", formats[selector % 10]]
    if selector & 0x10:
        argv.append("-byte")
    if selector & 0x20:
        argv += ["-boot", "-e", "start"]
    if selector & 0x40:
        argv += ["-map", "fuzz.map"]
    if selector & 0x80:
        argv += ["-image", "-fill", "0xA5C3", "image.cmd"]
    return argv + ["fuzz.out"]


# ---------------------------------------------------------------------------
# run


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LARGEST_OUTPUT_FILE, LARGEST_OUTPUT_FILE))


def run_one(binary, case, folder, pool_dir):
    os.makedirs(folder)
    for name, digest in case["files"].items():
        shutil.copyfile(os.path.join(pool_dir, digest), os.path.join(folder, name))
    env = {k: v for k, v in os.environ.items() if k != "COFFHEX_CAPTURE_DIR"}
    try:
        done = subprocess.run(["coffhex"] + case["args"], executable=binary, cwd=folder,
                              input=case["stdin"].encode("latin-1"), capture_output=True,
                              env=env, timeout=RUN_TIMEOUT_SECONDS, preexec_fn=limit_file_size)
        status = done.returncode
        out, err = done.stdout, done.stderr
    except subprocess.TimeoutExpired as timeout:
        status = "timeout"
        out, err = timeout.stdout or b"", timeout.stderr or b""
    # Both runs happen in folders whose names differ; a name printed with its
    # folder must not count as a difference.
    out = out.replace(folder.encode(), b"<RUN>")
    err = err.replace(folder.encode(), b"<RUN>")
    return {"status": status, "stdout": out, "stderr": err}


def folder_files(folder):
    files = {}
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder)] = path
        for name in dirs:
            files[os.path.relpath(os.path.join(root, name), folder) + "/"] = None
    return files


def same_file(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            ca, cb = fa.read(1 << 20), fb.read(1 << 20)
            if ca != cb:
                return False
            if not ca:
                return True


def text_difference(what, a, b, limit=12):
    lines = list(difflib.unified_diff(a.decode("latin-1").splitlines(),
                                      b.decode("latin-1").splitlines(),
                                      "old " + what, "new " + what, lineterm="", n=1))
    if len(lines) > limit:
        lines = lines[:limit] + ["... (%d more diff lines)" % (len(lines) - limit)]
    return "\n".join(lines)


def file_difference(name, a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        da, db = fa.read(1 << 16), fb.read(1 << 16)
    if b"\0" in da or b"\0" in db:
        at = next((i for i in range(min(len(da), len(db))) if da[i] != db[i]), min(len(da), len(db)))
        return "binary file %s differs (sizes %d/%d, first difference at byte %d)" % (
            name, os.path.getsize(a), os.path.getsize(b), at)
    return text_difference(name, da, db)


def compare(case, old, new, old_dir, new_dir):
    differences = []
    if old["status"] != new["status"]:
        differences.append("exit status: old %s, new %s" % (old["status"], new["status"]))
    for stream in ("stdout", "stderr"):
        if old[stream] != new[stream]:
            differences.append(text_difference(stream, old[stream], new[stream]))
    old_files, new_files = folder_files(old_dir), folder_files(new_dir)
    for name in sorted(set(old_files) | set(new_files)):
        if name not in new_files:
            differences.append("file %s: only the old program leaves it" % name)
        elif name not in old_files:
            differences.append("file %s: only the new program leaves it" % name)
        elif old_files[name] and not same_file(old_files[name], new_files[name]):
            differences.append(file_difference(name, old_files[name], new_files[name]))
    return differences


def run(args):
    work = args.work
    pool_dir = os.path.join(work, "pool")
    os.makedirs(os.path.join(work, "results"), exist_ok=True)
    for case_id in args.ids:
        with open(os.path.join(work, "cases", case_id + ".json")) as f:
            case = json.load(f)
        base = os.path.join(work, "runs", case_id)
        old_dir, new_dir = os.path.join(base, "a"), os.path.join(base, "b")
        old = run_one(args.old, case, old_dir, pool_dir)
        new = run_one(args.new, case, new_dir, pool_dir)
        if old["status"] == new["status"] == "timeout":
            differences = []  # what a stopped run left behind depends on timing
        else:
            differences = compare(case, old, new, old_dir, new_dir)
        outputs = len([n for n in folder_files(old_dir) if n not in case["files"]])
        if not differences or not args.keep:
            shutil.rmtree(base, ignore_errors=True)
        result = {"id": case_id, "differences": differences, "status": old["status"],
                  "outputs": outputs, "timeout": "timeout" in (old["status"], new["status"])}
        with open(os.path.join(work, "results", case_id + ".json"), "w") as out:
            json.dump(result, out)


# ---------------------------------------------------------------------------
# report


def report(args):
    work = args.work
    cases = sorted(n[:-5] for n in os.listdir(os.path.join(work, "cases")))
    results_dir = os.path.join(work, "results")
    differing, missing, timeouts = [], [], 0
    statuses, outputs = {}, 0
    for case_id in cases:
        path = os.path.join(results_dir, case_id + ".json")
        if not os.path.exists(path):
            missing.append(case_id)
            continue
        with open(path) as f:
            result = json.load(f)
        timeouts += result["timeout"]
        statuses[str(result["status"])] = statuses.get(str(result["status"]), 0) + 1
        outputs += result["outputs"]
        if result["differences"]:
            differing.append(result)
    print("runs: %d (each program once per run)" % len(cases))
    print("exit status of the old program: %s" % ", ".join(
        "%s: %d" % (k, statuses[k]) for k in sorted(statuses)))
    print("files written by the old program and compared: %d" % outputs)
    print("runs with differences: %d" % len(differing))
    if timeouts:
        print("runs that hit the %d s time limit (not compared when both did): %d"
              % (RUN_TIMEOUT_SECONDS, timeouts))
    if missing:
        print("runs without a result (the run step failed): %d, first %s" % (len(missing), missing[0]))
    for result in differing[:args.show]:
        with open(os.path.join(work, "cases", result["id"] + ".json")) as f:
            case = json.load(f)
        print("\n=== run %s (%s)" % (result["id"], case["origin"]))
        print("    coffhex %s" % " ".join(case["args"]))
        print("    files: %s" % ", ".join(sorted(case["files"])))
        for difference in result["differences"][:4]:
            print("  " + difference.replace("\n", "\n  "))
    return 1 if differing or missing else 0


def main():
    parser = argparse.ArgumentParser()
    steps = parser.add_subparsers(dest="step", required=True)
    p = steps.add_parser("plan")
    p.add_argument("work")
    p.add_argument("--repo", required=True)
    p.add_argument("--capture", required=True)
    p.add_argument("--cases", type=int, default=10000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--generated", type=int, default=1000)
    r = steps.add_parser("run")
    r.add_argument("work")
    r.add_argument("old")
    r.add_argument("new")
    r.add_argument("ids", nargs="+")
    r.add_argument("--keep", action="store_true")
    s = steps.add_parser("report")
    s.add_argument("work")
    s.add_argument("--show", type=int, default=5)
    args = parser.parse_args()
    if args.step == "plan":
        plan(args)
    elif args.step == "run":
        run(args)
    else:
        sys.exit(report(args))


if __name__ == "__main__":
    main()
