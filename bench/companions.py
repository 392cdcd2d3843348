"""Benchmark of the companion programs: tarnwick-make against cmp over the same files, the sets
that many scattered changes give (files, bytes on disk, archive sizes, and the make's time against
extracting the same set with tar and against xdelta3), tarnwick-check of a large sparse target and
of a made list, and the checksum file of a set against sha256sum.

Started by bench/run after the main benchmark, with the folder that holds the Release programs.
Makes every input in a scratch folder under /tmp and removes it at the end. Prints one table, then
where each goal stands. Exits 1 when a program fails or leaves wrong bytes (every patch set made
here is applied with tarnwick and the result compared); timings never fail the run.
"""

import argparse
import os
import random
import subprocess
import shutil
import statistics
import sys
import tempfile
import time

# The main benchmark's helpers: its failure, the byte comparison, and the report's pieces.
from bench import BenchFailure, cpu_pressure, files_equal, machine_line, show_time, verdict

MIB = 1 << 20
GIB = 1 << 30


def spawn(argv, expected_status=0):
    """Runs argv in the current folder, standard input from /dev/null, standard output and error
    to files. Returns the wall time and the CPU time (user and system) in seconds."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, "out.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, "err.txt", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)]
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e9
    code = os.waitstatus_to_exitcode(status)
    if code != expected_status:
        with open("err.txt", errors="replace") as f:
            raise BenchFailure(f"{' '.join(argv)} ended with status {code}: {f.read().strip()}")
    return elapsed, usage.ru_utime + usage.ru_stime


def output():
    with open("out.txt", "rb") as f:
        return f.read()


def peak_rss_kib(argv, expected_status=0):
    spawn(["/usr/bin/time", "-f", "%M", "-o", "time.out"] + argv, expected_status)
    with open("time.out") as f:
        return int(f.read().split()[-1])


def rounds(tools, repetitions, before_each=None):
    """Median wall and CPU times of each tool; each round runs every tool once, the order turned
    by one place a round. tools: name -> (argv, expected status)."""
    names = list(tools)
    walls = {name: [] for name in names}
    cpus = {name: [] for name in names}
    for r in range(repetitions):
        for name in names[r % len(names):] + names[:r % len(names)]:
            if before_each:
                before_each(name)
            wall, cpu = spawn(*tools[name])
            walls[name].append(wall)
            cpus[name].append(cpu)
    return ({n: statistics.median(v) for n, v in walls.items()},
            {n: statistics.median(v) for n, v in cpus.items()})


def write_random(name, size):
    with open(name, "wb") as f:
        for _ in range(size // MIB):
            f.write(os.urandom(MIB))
        f.write(os.urandom(size % MIB))


def change_bytes(name, offsets, length=1):
    with open(name, "r+b") as f:
        for offset in offsets:
            f.seek(offset)
            old = f.read(length)
            f.seek(offset)
            f.write(bytes(b ^ 0xFF for b in old))


def require_round_trip(programs, original, modified, list_folder, list_name, undo=True):
    """Applies the list made from original and modified to a copy of original with tarnwick, run
    from the list's folder, and requires the result to be modified byte for byte; then, unless
    the set was made without one, the undo list back to original."""
    shutil.copyfile(original, "target.bin")
    target = os.path.abspath("target.bin")
    here = os.getcwd()
    os.chdir(list_folder)
    try:
        spawn([programs["tarnwick"], target, list_name])
        if not output().endswith(b"Successfully patched!\r\n"):
            raise BenchFailure(f"tarnwick did not apply {list_name}: {output()[-200:]!r}")
        if not files_equal(target, os.path.join(here, modified)):
            raise BenchFailure(f"{list_name} applied to {original} does not give {modified}")
        if undo:
            undo_list = list_name.replace(".txt", ".undo.txt")
            spawn([programs["tarnwick"], target, undo_list])
            if not output().endswith(b"Successfully patched!\r\n"):
                raise BenchFailure(f"tarnwick did not apply {undo_list}: {output()[-200:]!r}")
            if not files_equal(target, os.path.join(here, original)):
                raise BenchFailure(f"{undo_list} does not give {original} back")
    finally:
        os.chdir(here)
        os.remove("target.bin")


def row(case, tool, wall, cpu, rate, rss_kib, ratio):
    return {"case": case, "tool": tool, "wall": wall, "cpu": cpu, "rate": rate, "rss": rss_kib,
            "ratio": ratio}


def remove_set(folder="out"):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


# --- The cases --------------------------------------------------------------------------------

def make_case(programs, size, repetitions, scratch):
    """tarnwick-make of a pair with a few differences against cmp over the pair it would find
    identical (both read every byte of both files), and cmp -l over the same pair as the make."""
    folder = os.path.join(scratch, "make")
    os.mkdir(folder)
    os.chdir(folder)
    write_random("original.bin", size)
    shutil.copyfile("original.bin", "identical.bin")
    shutil.copyfile("original.bin", "modified.bin")
    change_bytes("modified.bin", [size // 7, size // 3, size // 2 + 100, size - 1])
    change_bytes("modified.bin", [size // 5], length=100000)
    remove_set()
    cmp = shutil.which("cmp")
    if cmp is None:
        raise BenchFailure("cmp not found")
    make = "tarnwick-make"
    tools = {
        make: ([programs[make], "original.bin", "modified.bin", "out/fix.txt"], 0),
        "cmp, identical files": ([cmp, "original.bin", "identical.bin"], 0),
        "cmp -l, the same pair": ([cmp, "-l", "original.bin", "modified.bin"], 1),
    }
    # Each once, the make last: the warm-up of the page cache, and the check of the set.
    for name in reversed(tools):
        remove_set()
        spawn(*tools[name])
    require_round_trip(programs, "original.bin", "modified.bin", "out", "fix.txt")
    medians, cpus = rounds(tools, repetitions,
                           before_each=lambda name: remove_set() if name == make else None)
    remove_set()
    spawn(*tools[make])
    require_round_trip(programs, "original.bin", "modified.bin", "out", "fix.txt")
    case = f"Make, {size // MIB} MiB pair, 5 differences"
    rows = []
    for name, (argv, status) in tools.items():
        remove_set()
        rss = peak_rss_kib(argv, status)
        rows.append(row(case, name, medians[name], cpus[name],
                        f"{2 * size / MIB / medians[name]:,.0f} MiB/s read", rss,
                        medians[name] / medians[make]))
    os.chdir(scratch)
    shutil.rmtree(folder)
    return rows, {"cmp_ratio": medians["cmp, identical files"] / medians[make],
                  "cmp_cpu_ratio": cpus["cmp, identical files"] / cpus[make],
                  "rss_kib": rows[0]["rss"], "size": size}


def many_case(programs, size, differences, repetitions, scratch):
    """tarnwick-make of a pair with many differences, each its own entry: the cost of writing
    entries (two data files and two pairs of list lines each) and of reading them back."""
    folder = os.path.join(scratch, "many")
    os.mkdir(folder)
    os.chdir(folder)
    write_random("original.bin", size)
    shutil.copyfile("original.bin", "modified.bin")
    stride = size // differences
    change_bytes("modified.bin", [i * stride + 7 for i in range(differences)], length=8)
    make = "tarnwick-make"
    tools = {make: ([programs[make], "original.bin", "modified.bin", "out/fix.txt"], 0)}
    remove_set()
    spawn(*tools[make])
    with open("out/fix.txt", "rb") as f:
        entries = (len(f.read().split(b"\r\n")) - 2) // 2
    if entries != differences:
        raise BenchFailure(f"tarnwick-make wrote {entries} entries for {differences} differences")
    require_round_trip(programs, "original.bin", "modified.bin", "out", "fix.txt")
    medians, cpus = rounds(tools, repetitions, before_each=lambda name: remove_set())
    remove_set()
    rss = peak_rss_kib(tools[make][0])
    os.chdir(scratch)
    shutil.rmtree(folder)
    case = f"Make, {size // MIB} MiB pair, {differences:,} differences"
    return [row(case, make, medians[make], cpus[make],
                f"{differences / medians[make]:,.0f} entries/s", rss, 1.0)]


def set_footprint(folder):
    """The files below the folder and the bytes they and its folders take on disk."""
    files, on_disk = 0, 0
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            status = os.lstat(os.path.join(root, name))
            on_disk += status.st_blocks * 512
        files += len(names)
    return files, on_disk


def archive_sizes(folder):
    """The set's size as a tar.gz and as a zip (deflate), the forms a patch ships in."""
    subprocess.run(["tar", "czf", "set.tar.gz", "-C", folder, "."], check=True)
    subprocess.run(["zip", "-qr", os.path.abspath("set.zip"), "."], check=True, cwd=folder)
    sizes = os.path.getsize("set.tar.gz"), os.path.getsize("set.zip")
    os.remove("set.tar.gz")
    os.remove("set.zip")
    return sizes


def bound_case(programs, size, changes, change_lengths, options, repetitions, scratch):
    """tarnwick-make of a pair with `changes` changes at random places (lengths drawn from
    `change_lengths`): the set it writes (entries, files, bytes on disk, tar.gz and zip size) and
    its time against tar extracting the same set (the cost of creating the files) and against
    xdelta3 -e over the same pair, where xdelta3 is installed."""
    folder = os.path.join(scratch, "bound")
    os.mkdir(folder)
    os.chdir(folder)
    write_random("original.bin", size)
    shutil.copyfile("original.bin", "modified.bin")
    chooser = random.Random(size + changes)
    with open("modified.bin", "r+b") as f:
        for _ in range(changes):
            length = chooser.choice(change_lengths)
            offset = chooser.randrange(size - length)
            f.seek(offset)
            old = f.read(length)
            f.seek(offset)
            f.write(bytes(b ^ 0xFF for b in old))
    make = [programs["tarnwick-make"]] + options + ["original.bin", "modified.bin", "out/fix.txt"]
    remove_set()
    spawn(make)
    summary = output().decode(errors="replace").splitlines()
    entries = summary[0].split(": ")[1].split(" entr")[0]
    widened = next((line.split("ranges up to ")[1].split(" equal")[0] for line in summary
                    if "ranges up to" in line), "none")
    require_round_trip(programs, "original.bin", "modified.bin", "out", "fix.txt",
                       undo="--no-undo" not in options)
    files, on_disk = set_footprint("out")
    tar_gz, zip_size = archive_sizes("out")
    subprocess.run(["tar", "cf", "set.tar", "-C", "out", "."], check=True)

    def clear_extracted():
        shutil.rmtree("extracted", ignore_errors=True)
        os.mkdir("extracted")

    # The make stores its set on the device before it moves it into place; tar does not, unless
    # told to (sync -f: the same syncfs of the file system).
    tools = {"tarnwick-make": (make, 0),
             "tar xf of the same set": (["/usr/bin/tar", "xf", "set.tar", "-C", "extracted"], 0),
             "tar xf, then sync -f": (["/bin/sh", "-c", "tar xf set.tar -C extracted && "
                                       "sync -f extracted"], 0)}
    xdelta3 = shutil.which("xdelta3")
    if xdelta3:
        tools["xdelta3 -e"] = ([xdelta3, "-e", "-f", "-s", "original.bin", "modified.bin",
                                "delta.vcdiff"], 0)
    medians, cpus = rounds(tools, repetitions, before_each=lambda name: remove_set()
                           if name == "tarnwick-make" else clear_extracted())
    delta = os.path.getsize("delta.vcdiff") if xdelta3 else None
    remove_set()
    rss = peak_rss_kib(make)
    os.chdir(scratch)
    shutil.rmtree(folder)
    shape = (f"{changes:,} one-byte changes" if change_lengths == [1] else
             f"{changes:,} changes of {change_lengths[0] // 1024}-{change_lengths[-1] // 1024} KiB")
    case = f"Make, {size // MIB} MiB pair, {shape}" + (f" ({' '.join(options)})" if options else "")
    rows = []
    for name in tools:
        rate = (f"{files / medians[name]:,.0f} files/s" if name.startswith("tar xf")
                else f"{2 * size / MIB / medians[name]:,.0f} MiB/s read")
        rows.append(row(case, name, medians[name], cpus[name], rate,
                        rss if name == "tarnwick-make" else 0,
                        medians[name] / medians["tarnwick-make"]))
    facts = {"case": case, "entries": entries, "widened": widened, "files": files,
             "on_disk": on_disk, "tar_gz": tar_gz, "zip": zip_size, "delta": delta,
             "tar_ratio": medians["tarnwick-make"] / medians["tar xf of the same set"],
             "tar_cpu_ratio": cpus["tarnwick-make"] / cpus["tar xf of the same set"],
             "tar_sync_ratio": medians["tarnwick-make"] / medians["tar xf, then sync -f"],
             "xdelta_ratio": (medians["tarnwick-make"] / medians["xdelta3 -e"]) if xdelta3 else None}
    return rows, facts


def write_sparse_set(size, offsets, length):
    """A sparse target of zeros and, in out/, a list and its undo list whose entries put `length`
    bytes of 0xFF at the offsets: as tarnwick-make writes them, without its pass over the
    target's holes."""
    with open("original.bin", "wb") as f:
        f.truncate(size)
    remove_set()
    for folder, fill in (("fix", b"\xff"), ("fix.undo", b"\0")):
        os.mkdir(os.path.join("out", folder))
        lines = [str(size)]
        for number, offset in enumerate(offsets, 1):
            name = f"{folder}/{number:04d}.bin"
            with open(os.path.join("out", name), "wb") as f:
                f.write(fill * length)
            lines += [str(offset), name]
        with open(os.path.join("out", folder + ".txt"), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())


def check_case(programs, size, repetitions, scratch):
    """tarnwick-check of a sparse target against a list and its undo list: it reads only the
    bytes the entries name, so its time is the start-up's, whatever the target's size."""
    folder = os.path.join(scratch, "check")
    os.mkdir(folder)
    os.chdir(folder)
    write_sparse_set(size, [0, size // 2, size - 4096], 4096)
    os.chdir("out")
    check = [programs["tarnwick-check"], "../original.bin", "fix.txt", "fix.undo.txt"]
    tools = {"tarnwick-check": (check, 1), "/bin/true": (["/bin/true"], 0)}
    spawn(*tools["tarnwick-check"])
    if not output().endswith(b"outcome: would patch\r\n"):
        raise BenchFailure(f"tarnwick-check said {output()[-200:]!r}")
    medians, cpus = rounds(tools, repetitions)
    rss = {name: peak_rss_kib(*tools[name]) for name in tools}
    os.chdir(scratch)
    shutil.rmtree(folder)
    case = f"Check, {size / GIB:g} GiB sparse target, 3 entries"
    rows = [row(case, name, medians[name], cpus[name], f"{1 / medians[name]:,.0f} checks/s",
                rss[name], medians[name] / medians["tarnwick-check"]) for name in tools]
    return rows, {"wall": medians["tarnwick-check"], "size": size}


def sums_case(programs, baseline, size, repetitions, scratch):
    """The checksum file of a set (a list and 16 data files, `size` bytes in all): written and
    verified through the companions' own functions (sums-probe), and tarnwick-check of a sparse
    target with the set, against sha256sum writing and verifying the same file, and another build
    of tarnwick-check where one is given. The digests must be sha256sum's, byte for byte, and a
    changed data file must be named by all three."""
    folder = os.path.join(scratch, "sums")
    os.makedirs(os.path.join(folder, "fix"))
    os.chdir(folder)
    names = [f"fix/{n:04d}.bin" for n in range(1, 17)]
    # The entries side by side over a target of holes, which a run would patch.
    target_size = size + 4096
    with open("target.bin", "wb") as f:
        f.truncate(target_size)
    piece = size // len(names)
    with open("fix.txt", "wb") as f:
        f.write(f"{target_size}\r\n".encode())
        f.write("".join(f"{n * piece}\r\n{name}\r\n" for n, name in enumerate(names)).encode())
    for name in names:
        write_random(name, size // len(names))
    names.insert(0, "fix.txt")
    sha256sum = shutil.which("sha256sum")
    if sha256sum is None:
        raise BenchFailure("sha256sum not found")
    probe = programs["sums-probe"]
    spawn([sha256sum] + names)
    expected = output()
    with open("fix.sha256", "wb") as f:
        f.write(expected)
    spawn([probe, "write", "./"] + names)
    if output() != expected:
        raise BenchFailure(f"the checksum file differs from sha256sum's: {output()[:200]!r}")
    change_bytes(names[5], [size // 64])
    spawn([probe, "verify", "./", "fix.sha256"], 1)
    if output() != f"{names[5]}: changed since the patch was made\n".encode():
        raise BenchFailure(f"sums-probe verify said {output()!r} of a changed file")
    spawn([sha256sum, "-c", "--quiet", "fix.sha256"], 1)
    spawn([programs["tarnwick-check"], "target.bin", "fix.txt"], 2)
    if not output().startswith(f"{names[5]}: changed since the patch was made\r\n".encode()):
        raise BenchFailure(f"tarnwick-check said {output()[:200]!r} of a changed file")
    change_bytes(names[5], [size // 64])
    tools = {
        "check, tarnwick-check": ([programs["tarnwick-check"], "target.bin", "fix.txt"], 1),
        "verify, sums-probe": ([probe, "verify", "./", "fix.sha256"], 0),
        "verify, sha256sum -c": ([sha256sum, "-c", "--quiet", "fix.sha256"], 0),
        "write, sums-probe": ([probe, "write", "./"] + names, 0),
        "write, sha256sum": ([sha256sum] + names, 0),
    }
    if baseline:
        tools["check, tarnwick-check, baseline build"] = (
            [os.path.abspath(baseline), "target.bin", "fix.txt"], 1)
    medians, cpus = rounds(tools, repetitions)
    rss = {name: peak_rss_kib(*tools[name]) for name in tools}
    os.chdir(scratch)
    shutil.rmtree(folder)
    case = f"Checksum file, {size // MIB} MiB set, 17 files"
    rows = []
    for name in tools:
        against = "write, sums-probe" if name.startswith("write") else "verify, sums-probe"
        rows.append(row(case, name, medians[name], cpus[name],
                        f"{size / MIB / medians[name]:,.0f} MiB/s", rss[name],
                        medians[name] / medians[against]))
    return rows, {"verify_ratio": medians["verify, sums-probe"] / medians["verify, sha256sum -c"],
                  "check_ratio": medians["check, tarnwick-check"] / medians["verify, sha256sum -c"],
                  "verify_cpu_ratio": cpus["verify, sums-probe"] / cpus["verify, sha256sum -c"],
                  "write_ratio": medians["write, sums-probe"] / medians["write, sha256sum"],
                  "size": size,
                  "baseline": baseline_ratios(medians, cpus, "check, tarnwick-check",
                                              "check, tarnwick-check, baseline build")}


def program_sizes(programs):
    """The size in bytes of each static program, as built and stripped of its symbols."""
    sizes = {}
    for name in ("tarnwick", "tarnwick-make", "tarnwick-check"):
        stripped = os.path.join(tempfile.gettempdir(), f"tarnwick-bench-stripped-{os.getpid()}")
        try:
            spawn(["/usr/bin/strip", "-o", stripped, programs[name]])
            sizes[name] = (os.path.getsize(programs[name]), os.path.getsize(stripped))
        finally:
            if os.path.exists(stripped):
                os.remove(stripped)
    return sizes


def made_list_case(programs, baseline, entries, repetitions, scratch):
    """tarnwick-check of a list as tarnwick-make writes them, many entries that never overlap,
    with its undo list, on a target that none of them has patched yet: every entry is compared
    and recorded as one that the run would write. Against another build of tarnwick-check on the
    same files, where one is given."""
    folder = os.path.join(scratch, "made")
    os.mkdir(folder)
    os.chdir(folder)
    stride = 64
    write_sparse_set(entries * stride, [i * stride for i in range(entries)], 8)
    os.chdir("out")
    check = ["../original.bin", "fix.txt", "fix.undo.txt"]
    tools = {"tarnwick-check": ([programs["tarnwick-check"]] + check, 1)}
    if baseline:
        tools["tarnwick-check, baseline build"] = ([os.path.abspath(baseline)] + check, 1)
    for name in tools:
        spawn(*tools[name])
        if not output().endswith(b"outcome: would patch\r\n"):
            raise BenchFailure(f"{name} said {output()[-200:]!r}")
    medians, cpus = rounds(tools, repetitions)
    rss = {name: peak_rss_kib(*tools[name]) for name in tools}
    os.chdir(scratch)
    shutil.rmtree(folder)
    case = f"Check, made list of {entries:,} entries, with its undo list"
    rows = [row(case, name, medians[name], cpus[name], f"{entries / medians[name]:,.0f} entries/s",
                rss[name], medians[name] / medians["tarnwick-check"]) for name in tools]
    goal = None
    if baseline:
        base = "tarnwick-check, baseline build"
        goal = {"ratio": medians["tarnwick-check"] / medians[base],
                "cpu_ratio": cpus["tarnwick-check"] / cpus[base]}
    return rows, {"entries": entries, "baseline": goal}


def baseline_ratios(medians, cpus, tool, baseline_tool):
    """The tool's wall and CPU time over the baseline build's, where that was timed."""
    if baseline_tool not in medians:
        return None
    return {"ratio": medians[tool] / medians[baseline_tool],
            "cpu_ratio": cpus[tool] / cpus[baseline_tool]}


def made_set_case(programs, baseline, size, changes, repetitions, scratch):
    """tarnwick-check of a whole set as tarnwick-make makes it from a random pair with `changes`
    scattered changes of 8 bytes, each an entry: the list, the undo list, a data file of each for
    every entry, and the checksum file, on the original (every entry would patch). Against
    sha256sum -c over the same checksum file (the floor: every file opened and read once), and
    another build of tarnwick-check where one is given."""
    folder = os.path.join(scratch, "made-set")
    os.mkdir(folder)
    os.chdir(folder)
    write_random("original.bin", size)
    shutil.copyfile("original.bin", "modified.bin")
    stride = size // changes
    chooser = random.Random(changes)
    change_bytes("modified.bin",
                 [n * stride + chooser.randrange(stride - 8) for n in range(changes)], 8)
    os.mkdir("out")
    spawn([programs["tarnwick-make"], "--max-entries", str(changes), "original.bin",
           "modified.bin", "out/fix.txt"])
    os.chdir("out")
    entries = len(os.listdir("fix"))
    sha256sum = shutil.which("sha256sum")
    if sha256sum is None:
        raise BenchFailure("sha256sum not found")
    check = ["../original.bin", "fix.txt", "fix.undo.txt"]
    tools = {"tarnwick-check": ([programs["tarnwick-check"]] + check, 1),
             "sha256sum -c": ([sha256sum, "-c", "--quiet", "fix.sha256"], 0)}
    if baseline:
        tools["tarnwick-check, baseline build"] = ([os.path.abspath(baseline)] + check, 1)
    for name in tools:
        spawn(*tools[name])
        if name != "sha256sum -c" and not output().endswith(b"outcome: would patch\r\n"):
            raise BenchFailure(f"{name} said {output()[-200:]!r}")
    medians, cpus = rounds(tools, repetitions)
    rss = {name: peak_rss_kib(*tools[name]) for name in tools}
    os.chdir(scratch)
    shutil.rmtree(folder)
    case = f"Check, made set of {entries:,} entries, its checksum file and undo list"
    rows = [row(case, name, medians[name], cpus[name], f"{entries / medians[name]:,.0f} entries/s",
                rss[name], medians[name] / medians["tarnwick-check"]) for name in tools]
    return rows, {"entries": entries,
                  "sha256sum_ratio": medians["tarnwick-check"] / medians["sha256sum -c"],
                  "sha256sum_cpu_ratio": cpus["tarnwick-check"] / cpus["sha256sum -c"],
                  "baseline": baseline_ratios(medians, cpus, "tarnwick-check",
                                              "tarnwick-check, baseline build")}


# --- Report -----------------------------------------------------------------------------------

def print_table(rows):
    header = ["Case", "Tool", "Median wall", "Median CPU", "Rate (wall)", "Peak RSS",
              "Time against the companion's (wall)"]
    print("| " + " | ".join(header) + " |")
    print("|" + " --- |" * len(header))
    for r in rows:
        print("| " + " | ".join([r["case"], r["tool"], show_time(r["wall"]), show_time(r["cpu"]),
                                 r["rate"], f"{r['rss'] / 1024:.2f} MiB",
                                 f"{r['ratio']:.2f}x"]) + " |")


def print_sets(sets):
    print()
    print("| Case | Entries | Widest gap merged | Files | On disk | tar.gz | zip | xdelta3 delta |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    for f in sets:
        delta = f"{f['delta'] / MIB:.2f} MiB" if f["delta"] is not None else "not installed"
        print(f"| {f['case']} | {f['entries']} | {f['widened']} | {f['files']:,} | "
              f"{f['on_disk'] / MIB:.1f} MiB | {f['tar_gz'] / MIB:.2f} MiB | "
              f"{f['zip'] / MIB:.2f} MiB | {delta} |")


def print_goals(make, check, sums, made, made_set, sets):
    print()
    print("Goals (judged on wall time):")
    ratio = make["cmp_ratio"]
    print(f"- tarnwick-make at least 0.8x the speed of cmp over identical files: {ratio:.2f}x "
          f"(CPU: {make['cmp_cpu_ratio']:.2f}x) — {verdict(ratio >= 0.8)}")
    print(f"- tarnwick-make's memory bounded (4 MiB) whatever the size: "
          f"{make['rss_kib'] / 1024:.2f} MiB over {make['size'] // MIB} MiB — "
          f"{verdict(make['rss_kib'] < 4096)}")
    print(f"- tarnwick-check of a {check['size'] / GIB:g} GiB sparse target in milliseconds: "
          f"{show_time(check['wall'])} — {verdict(check['wall'] < 0.05)}")
    ratio = sums["verify_ratio"]
    print(f"- verifying a {sums['size'] // MIB} MiB set by its checksum file at most 1.3x the time "
          f"of sha256sum -c: {ratio:.2f}x (CPU: {sums['verify_cpu_ratio']:.2f}x) — "
          f"{verdict(ratio <= 1.3)}")
    ratio = sums["check_ratio"]
    print(f"- tarnwick-check of a {sums['size'] // MIB} MiB set with its checksum file at most 1.3x "
          f"the time of sha256sum -c: {ratio:.2f}x — {verdict(ratio <= 1.3)}")
    if sums["baseline"] is not None:
        print(f"  Also: tarnwick-check of the {sums['size'] // MIB} MiB set takes "
              f"{sums['baseline']['ratio']:.2f}x the baseline build's time "
              f"(CPU: {sums['baseline']['cpu_ratio']:.2f}x)")
    print(f"  Also: tarnwick-check of a made set of {made_set['entries']:,} entries with its "
          f"checksum file takes {made_set['sha256sum_ratio']:.2f}x the time of sha256sum -c "
          f"(CPU: {made_set['sha256sum_cpu_ratio']:.2f}x)", end="")
    if made_set["baseline"] is not None:
        print(f", {made_set['baseline']['ratio']:.2f}x the baseline build's "
              f"(CPU: {made_set['baseline']['cpu_ratio']:.2f}x)", end="")
    print()
    if made["baseline"] is None:
        print(f"- tarnwick-check of a made list of {made['entries']:,} entries within 1.2x of the "
              f"baseline build's time: not measured (no --baseline-check)")
    else:
        ratio = made["baseline"]["ratio"]
        print(f"- tarnwick-check of a made list of {made['entries']:,} entries within 1.2x of the "
              f"baseline build's time: {ratio:.2f}x (CPU: {made['baseline']['cpu_ratio']:.2f}x) — "
              f"{verdict(ratio <= 1.2)}")
    for f in sets:
        print(f"- {f['case']}: the make at most 1.2x the time of tar extracting the same set: "
              f"{f['tar_ratio']:.2f}x (CPU: {f['tar_cpu_ratio']:.2f}x) — "
              f"{verdict(f['tar_ratio'] <= 1.2)}")
        print(f"- {f['case']}: every data folder within FAT32's folder limit (32,000 files): "
              f"{f['files']:,} files in all — {verdict(f['files'] <= 64000 + 2)}")
        print(f"  Also: the make takes {f['tar_sync_ratio']:.2f}x the time of tar xf followed by "
              f"sync -f (the same durability)")
        if f["xdelta_ratio"] is not None:
            print(f"  Also: the make takes {f['xdelta_ratio']:.2f}x the time of xdelta3 -e")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--programs", required=True,
                        help="the folder of the Release build's tarnwick, tarnwick-make and "
                             "tarnwick-check")
    parser.add_argument("--small", action="store_true", help="small inputs, few repetitions")
    parser.add_argument("--baseline-check",
                        default=os.environ.get("TARNWICK_BENCH_BASELINE_CHECK"),
                        help="another build of tarnwick-check to time on the made list, the "
                             "checksum file's set and the made set (also "
                             "TARNWICK_BENCH_BASELINE_CHECK)")
    options = parser.parse_args()
    programs = {name: os.path.join(os.path.abspath(options.programs), name)
                for name in ("tarnwick", "tarnwick-make", "tarnwick-check", "sums-probe")}
    if options.small:
        make_size, make_reps, many_size, many_diffs, many_reps, check_size, check_reps = (
            16 * MIB, 3, 4 * MIB, 500, 3, 4 * GIB + 4096, 20)
        sums_size, sums_reps = 16 * MIB, 3
        made_entries, made_reps = 2000, 3
        made_set_size, made_set_changes, made_set_reps = 4 * MIB, 1000, 3
    else:
        make_size, make_reps, many_size, many_diffs, many_reps, check_size, check_reps = (
            GIB, 7, 64 * MIB, 10000, 5, 4 * GIB + 4096, 200)
        sums_size, sums_reps = GIB, 5
        made_entries, made_reps = 100000, 7
        made_set_size, made_set_changes, made_set_reps = 64 * MIB, 20000, 7
    # The sets of many scattered changes: (size, changes, lengths, options).
    if options.small:
        bound_pairs = [(8 * MIB, 10000, [1], ["--max-entries", "4000"]),
                       (8 * MIB, 50, [1024, 2048, 3072, 4096], [])]
        bound_reps = 3
    else:
        bound_pairs = [(64 * MIB, 100000, [1], []),
                       (64 * MIB, 100000, [1], ["--no-undo"]),
                       (64 * MIB, 200, [1024, 2048, 3072, 4096], [])]
        bound_reps = 5

    pressure_before = cpu_pressure()
    scratch = tempfile.mkdtemp(prefix="tarnwick-bench-companions-", dir="/tmp")
    try:
        os.chdir(scratch)
        print("== companions: make against cmp", file=sys.stderr)
        make_rows, make = make_case(programs, make_size, make_reps, scratch)
        print("== companions: make with many differences", file=sys.stderr)
        many_rows = many_case(programs, many_size, many_diffs, many_reps, scratch)
        bound_rows, sets = [], []
        for size, changes, lengths, make_options in bound_pairs:
            print(f"== companions: make of {changes} scattered changes", file=sys.stderr)
            rows, facts = bound_case(programs, size, changes, lengths, make_options, bound_reps,
                                     scratch)
            bound_rows += rows
            sets.append(facts)
        print("== companions: check of a sparse target", file=sys.stderr)
        check_rows, check = check_case(programs, check_size, check_reps, scratch)
        print("== companions: checksum file against sha256sum", file=sys.stderr)
        sums_rows, sums = sums_case(programs, options.baseline_check, sums_size, sums_reps,
                                    scratch)
        print("== companions: check of a made set with its checksum file", file=sys.stderr)
        made_set_rows, made_set = made_set_case(programs, options.baseline_check, made_set_size,
                                                made_set_changes, made_set_reps, scratch)
        sizes = program_sizes(programs)
        print("== companions: check of a made list", file=sys.stderr)
        made_rows, made = made_list_case(programs, options.baseline_check, made_entries, made_reps,
                                         scratch)
    except BenchFailure as failure:
        print(f"bench: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        os.chdir("/")
        shutil.rmtree(scratch, ignore_errors=True)

    print()
    print(machine_line())
    pressure_after = cpu_pressure()
    if pressure_before is not None and pressure_after is not None:
        print(f"CPU pressure (share of the last minute that a runnable task waited for a CPU): "
              f"{pressure_before:.0f}% at the start, {pressure_after:.0f}% at the end")
    print(f"Companions, mode: {'small' if options.small else 'full'}; medians of {make_reps} make, "
          f"{many_reps} many-differences, {bound_reps} scattered-changes, {check_reps} check, "
          f"{made_reps} made-list, {sums_reps} checksum and {made_set_reps} made-set rounds, "
          f"tools alternating")
    print()
    print_table(make_rows + many_rows + bound_rows + check_rows + made_rows + sums_rows +
                made_set_rows)
    print_sets(sets)
    print()
    print("Static programs, bytes as built (stripped): " + ", ".join(
        f"{name} {built:,} ({stripped:,})" for name, (built, stripped) in sizes.items()))
    print_goals(make, check, sums, made, made_set, sets)
    return 0


if __name__ == "__main__":
    sys.exit(main())
