#!/usr/bin/env python3
"""Timing runs of tov beside fsck.fat on the same volumes.

    bench.py BUILD_DIR [--runs N] [--skip-window] [--scale [--scale-runs N] [--scale-only NAME,...]]

Builds the timing images with the project's disk builder (once, under
BUILD_DIR/bench), then times whole headless processes: START on healthy
volumes beside `fsck.fat -n`, and the full repair (START to STEP 5) of a
copy whose first FAT copy was zeroed beside `fsck.fat -a` on a copy of the
same damaged volume. Runs alternate, each figure is the median of N runs.
Prints the ratios and the peak resident memory. Under Xvfb it also measures
the processor time of an idle window over 10 s and the longest time without
a new frame while START and STEP 2 work on the largest image.

--scale times, instead, sparse sfdisk disks of 20 GiB, 200 GiB and 2 TiB
holding one FAT32 volume of mkfs.fat's defaults with 50,000 files, and one
of 32 GiB with 1,000,000 files (fat32_tree.py writes the files' entries and
chains straight into the fresh volume): START, and the full repair after
FAT 1's first 64 sectors were zeroed, beside fsck.fat -n and -a on a sparse
copy of the same partition, with the peak memory of both and what START
made of the drive. Building and running these takes tens of minutes.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GEOMETRY_FAT16 = "250/255/63"
GEOMETRY_FAT32 = "270/255/63"

# name: (geometry, partition, what it stands for)
IMAGES = {
    "fat16-50k": (GEOMETRY_FAT16, "fat16-dos5:1900M:wide-500x101", "1.9 GB FAT16, 50,500 files in 500 directories"),
    "fat32-50k": (GEOMETRY_FAT32, "fat32:2000M:wide-500x101", "2 GB FAT32, 50,500 files in 500 directories"),
    "fat32-200k": (GEOMETRY_FAT32, "fat32:2000M:wide-2000x100", "2 GB FAT32, 200,000 files in 2,000 directories"),
}
START_CASES = ["fat16-50k", "fat32-50k"]

# --scale: name: (disk bytes, folders, files per folder, mkfs.fat options
# beyond its defaults, what it stands for). The last one's FAT fits today's
# extended memory: a disk past cylinder 1023 that tov examines and repairs.
SCALE_IMAGES = {
    "fat32-20g": (20 << 30, 100, 500, [], "20 GiB FAT32, 50,000 files"),
    "fat32-32g-1m": (32 << 30, 1000, 1000, [], "32 GiB FAT32, 1,000,000 files"),
    "fat32-200g": (200 << 30, 100, 500, [], "200 GiB FAT32, 50,000 files"),
    "fat32-2t": (2 << 40, 100, 500, [], "2 TiB FAT32, 50,000 files"),
    "fat32-20g-s64": (20 << 30, 100, 500, ["-s", "64"], "20 GiB FAT32 of 32 KB clusters, 50,000 files"),
}
SCALE_START = 2048  # the partition's first sector, as sfdisk places it
FAT_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fat32_tree.py")
REPAIR_CASES = ["fat16-50k", "fat32-50k", "fat32-200k"]

START_SCRIPT = "key s\nkey Enter\nkey Enter\nkey Esc\nkey y\n"
REPAIR_SCRIPT = (
    "key s\nkey Enter\nkey Enter\n"
    "key 1\nkey s\nkey Enter\nkey Esc\nkey Enter\n"
    "key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\n"
    "key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\n"
    "key Esc\nkey y\n"
)


def log(text):
    print(text, file=sys.stderr, flush=True)


GNU_TIME = shutil.which("time", path="/usr/bin:/bin") or "/usr/bin/time"


def run_timed(argv, stdin=subprocess.DEVNULL, env=None):
    """Runs a process to its end: (wall seconds, peak RSS in KiB, exit status).

    The process is started by GNU time, whose own small image is all the
    figure can include besides the process (a child forked from this Python
    would count Python's resident memory as its own).
    """
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.perf_counter()
        status = subprocess.call([GNU_TIME, "-q", "-f", "%M", "-o", rss.name, *argv], stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        wall = time.perf_counter() - start
        text = rss.read().split()
    return wall, int(text[-1]) if text else 0, status


def partition_place(image):
    """(start sector, sector count) of the first partition, from the master boot record."""
    with open(image, "rb") as f:
        mbr = f.read(512)
    entry = mbr[446:462]
    return int.from_bytes(entry[8:12], "little"), int.from_bytes(entry[12:16], "little")


def extract_partition(image, out):
    start, count = partition_place(image)
    subprocess.run(["dd", f"if={image}", f"of={out}", "bs=512", f"skip={start}", f"count={count}",
                    "conv=sparse", "status=none"], check=True)


def copy_sparse(source, target, offset=0, length=None):
    """Bytes offset .. offset + length of source into a new sparse file,
    only where source stores data (a 2 TiB partition is copied in seconds)."""
    with open(source, "rb") as src, open(target, "wb") as dst:
        end = os.fstat(src.fileno()).st_size if length is None else offset + length
        dst.truncate(end - offset)
        at = offset
        while at < end:
            try:
                data = os.lseek(src.fileno(), at, os.SEEK_DATA)
            except OSError:
                break
            if data >= end:
                break
            hole = min(os.lseek(src.fileno(), data, os.SEEK_HOLE), end)
            src.seek(data)
            dst.seek(data - offset)
            left = hole - data
            while left > 0:
                chunk = src.read(min(left, 8 << 20))
                if not chunk:
                    break
                dst.write(chunk)
                left -= len(chunk)
            at = hole


def fresh_copy(source, target):
    """A new sparse copy, on stable storage so that no run pays for the copy's writes."""
    if os.path.exists(target):
        os.unlink(target)
    subprocess.run(["cp", "--sparse=always", source, target], check=True)
    subprocess.run(["sync", target], check=True)


class Bench:
    def __init__(self, build, runs):
        self.build = os.path.abspath(build)
        self.runs = runs
        self.tov = os.path.join(self.build, "tov")
        self.data = os.path.join(self.build, "data")
        self.maker = os.path.join(self.build, "tools", "make-test-disk")
        self.dir = os.path.join(self.build, "bench")
        os.makedirs(self.dir, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="run.", dir=self.dir)
        self.fsck = shutil.which("fsck.fat") or "/usr/sbin/fsck.fat"

    def path(self, name, kind):
        return os.path.join(self.dir, f"{name}.{kind}")

    def make_images(self, names):
        for name in names:
            geometry, partition, _ = IMAGES[name]
            for kind, damage in (("healthy", []), ("damaged", ["--damage", "fat1-zeroed", "--allow-unhealthy"])):
                img = self.path(name, kind + ".img")
                part = self.path(name, kind + ".part")
                if os.path.exists(img) and os.path.exists(part):
                    continue
                log(f"building {name} ({kind})")
                subprocess.run([self.maker, "--geometry", geometry, "--partition", partition, *damage, img],
                               check=True, stdout=subprocess.DEVNULL)
                extract_partition(img, part)

    def tov_argv(self, script, disk, extra=()):
        return [self.tov, "--display", "headless", "--data", self.data, "--floppy", self.work,
                "--script", script, "--disk", disk, *extra]

    def write_script(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def start_case(self, name):
        script = self.write_script("start.script", START_SCRIPT)
        disk = self.path(name, "healthy.img")
        part = self.path(name, "healthy.part")
        tov, fsck, rss = [], [], []
        for _ in range(self.runs):
            wall, peak, status = run_timed(self.tov_argv(script, disk))
            if status != 0:
                raise SystemExit(f"tov START on {name} ended with status {status}")
            tov.append(wall)
            rss.append(peak)
            wall, _, status = run_timed([self.fsck, "-n", part])
            if status != 0:
                raise SystemExit(f"fsck.fat -n on {name} ended with status {status}")
            fsck.append(wall)
        return statistics.median(tov), statistics.median(fsck), max(rss)

    # --- the disks of --scale -------------------------------------------

    def make_scale_images(self, names):
        for name in names:
            size, folders, files, options, _ = SCALE_IMAGES[name]
            img, damaged = self.path(name, "healthy.img"), self.path(name, "damaged.img")
            parts = self.path(name, "healthy.part"), self.path(name, "damaged.part")
            if all(os.path.exists(p) for p in (img, damaged, *parts)):
                continue
            log(f"building {name}")
            with open(img, "wb") as f:
                f.truncate(size)
            subprocess.run(["sfdisk", "-q", img], input=f"start={SCALE_START}, type=c\n", text=True, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sectors = size // 512 - SCALE_START
            subprocess.run(["mkfs.fat", "-F", "32", *options, "-h", str(SCALE_START), "--offset", str(SCALE_START),
                            "-n", "TOVBENCH", img, str(sectors // 2)], check=True, stdout=subprocess.DEVNULL)
            subprocess.run([sys.executable, FAT_TREE, img, str(SCALE_START * 512), str(folders), str(files)],
                           check=True)
            copy_sparse(img, damaged)
            with open(damaged, "r+b") as f:
                f.seek(SCALE_START * 512 + 14)
                reserved = int.from_bytes(f.read(2), "little")
                f.seek((SCALE_START + reserved) * 512)
                f.write(bytes(64 * 512))  # FAT 1's first 64 sectors
            for source, part in zip((img, damaged), parts):
                copy_sparse(source, part, SCALE_START * 512, sectors * 512)

    @staticmethod
    def verdict(trace):
        """What START made of the drive, from a trace: its FAT word's verdict."""
        fat = None
        not_examined = False
        for line in open(trace):
            words = line.split()
            if words[:1] == ["drive"] and len(words) >= 6:
                fat = int(words[5], 16)
            if words[:2] in (["msg", "64"], ["msg", "65"]):
                not_examined = True
        if not_examined:
            return "not examined (memory)"
        if fat is None:
            return "no drive"
        if fat & 0x20000000:
            return "clean"
        return "needs repair" if fat & 0xC0000000 else f"0x{fat:08X}"

    def scale_case(self, name):
        """START on the healthy disk and the repair of the damaged one, each
        beside fsck.fat on the same partition: one row each."""
        start = self.write_script("start.script", START_SCRIPT)
        repair = self.write_script("repair.script", REPAIR_SCRIPT)
        disk = os.path.join(self.work, "disk.img")
        part = os.path.join(self.work, "volume.part")
        trace = os.path.join(self.work, "run.trace")
        rows = []
        kinds = (("START", start, "-n"), ("repair after FAT 1's first 64 sectors zeroed", repair, "-a"))
        for kind, script, opt in kinds:
            tov, fsck, rss, frss, verdicts = [], [], [], [], []
            for _ in range(self.runs):
                source = self.path(name, "healthy.img" if opt == "-n" else "damaged.img")
                if opt == "-a":
                    copy_sparse(source, disk)
                rescue = os.path.join(self.work, "QUILLET.NRM")
                if os.path.exists(rescue):
                    os.unlink(rescue)
                wall, peak, _ = run_timed(self.tov_argv(script, source if opt == "-n" else disk,
                                                        ["--trace", trace]))
                verdict = self.verdict(trace)
                if opt == "-a":
                    steps = [line.split()[2] for line in open(trace) if line.startswith("step ")]
                    verdict += ", repaired (STEPs 1-5)" if steps == ["0"] * 6 else ", not repaired"
                tov.append(wall)
                rss.append(peak)
                verdicts.append(verdict)
                target = self.path(name, "healthy.part")
                if opt == "-a":
                    copy_sparse(self.path(name, "damaged.part"), part)
                    target = part
                wall, fpeak, status = run_timed([self.fsck, opt, target])
                if status not in (0, 1):
                    raise SystemExit(f"fsck.fat {opt} on {name} ended with status {status}")
                fsck.append(wall)
                frss.append(fpeak)
            for leftover in (disk, part):
                if os.path.exists(leftover):
                    os.unlink(leftover)
            rows.append((f"{kind}, {SCALE_IMAGES[name][-1]}", statistics.median(tov), opt, statistics.median(fsck),
                         max(rss), max(frss), "; ".join(sorted(set(verdicts)))))
        return rows

    def repair_case(self, name):
        script = self.write_script("repair.script", REPAIR_SCRIPT)
        disk = os.path.join(self.work, "disk.img")
        part = os.path.join(self.work, "volume.part")
        trace = os.path.join(self.work, "repair.trace")
        rescue = os.path.join(self.work, "QUILLET.NRM")
        # One run with a trace shows that the script completes every step;
        # the timed runs write no trace (a line per disk write would count).
        fresh_copy(self.path(name, "damaged.img"), disk)
        _, _, status = run_timed(self.tov_argv(script, disk, ["--trace", trace]))
        steps = [line.split()[:3] for line in open(trace) if line.startswith("step ")]
        # Exit status 1: the run wrote its repairs.
        if status not in (0, 1) or [s[2] for s in steps] != ["0"] * 6:
            raise SystemExit(f"tov's repair of {name} did not complete (status {status}, steps {steps})")
        tov, fsck, rss = [], [], []
        for _ in range(self.runs):
            fresh_copy(self.path(name, "damaged.img"), disk)
            if os.path.exists(rescue):
                os.unlink(rescue)
            wall, peak, status = run_timed(self.tov_argv(script, disk))
            if status not in (0, 1):
                raise SystemExit(f"tov's repair of {name} ended with status {status}")
            tov.append(wall)
            rss.append(peak)
            fresh_copy(self.path(name, "damaged.part"), part)
            wall, _, status = run_timed([self.fsck, "-a", part])
            if status not in (0, 1):
                raise SystemExit(f"fsck.fat -a on {name} ended with status {status}")
            fsck.append(wall)
        os.unlink(disk)
        os.unlink(part)
        return statistics.median(tov), statistics.median(fsck), max(rss)

    # --- window measurements under Xvfb ---------------------------------

    def start_xvfb(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            return None, None
        read, write = os.pipe()
        proc = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", "1400x1100x24", "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        deadline = time.time() + 10
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            proc.kill()
            proc.wait()
            return None, None
        return proc, ":" + number.decode().strip()

    @staticmethod
    def cpu_seconds(pid):
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    def idle_cpu(self, display, name):
        """Processor seconds a window idle at the wizard's first prompt uses over 10 s."""
        env = dict(os.environ, DISPLAY=display)
        argv = [self.tov, "--display", "sdl", "--scale", "1", "--data", self.data, "--floppy", self.work,
                "--disk", self.path(name, "healthy.img")]
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            if proc.poll() is not None:
                return None
            before = self.cpu_seconds(proc.pid)
            time.sleep(10)
            after = self.cpu_seconds(proc.pid)
            return after - before
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def frame_gap(self, display, name):
        """The longest time without a new frame while the program works (START, STEP 2)."""
        disk = os.path.join(self.work, "disk.img")
        fresh_copy(self.path(name, "damaged.img"), disk)
        framelog = os.path.join(self.work, "frames.log")
        up_to_step2 = REPAIR_SCRIPT.split("key 3\n")[0]
        script = self.write_script("window.script", up_to_step2 + "key Esc\nkey y\n")
        env = dict(os.environ, DISPLAY=display, TOV_FRAME_LOG=framelog)
        argv = [self.tov, "--display", "sdl", "--scale", "1", "--data", self.data, "--floppy", self.work,
                "--script", script, "--disk", disk]
        subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300)
        os.unlink(disk)
        if not os.path.exists(framelog):
            return None, 0
        # Lines: "frame T", "wait T", "wake T" (microseconds). Work runs from
        # a wake to the next wait; within it every gap between frames counts.
        longest, busy, last, frames = 0, False, 0, 0
        for line in open(framelog):
            kind, t = line.split()
            t = int(t)
            if kind == "wake":
                busy, last = True, t
            elif kind == "frame":
                frames += 1
                if busy:
                    longest = max(longest, t - last)
                last = t
            elif kind == "wait":
                if busy:
                    longest = max(longest, t - last)
                busy = False
        return longest / 1000.0, frames

    def cleanup(self):
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--skip-window", action="store_true")
    parser.add_argument("--scale", action="store_true", help="the large sparse disks instead")
    parser.add_argument("--scale-runs", type=int, default=1)
    parser.add_argument("--scale-only", default="", help="names of SCALE_IMAGES, comma-separated")
    args = parser.parse_args()
    if args.scale:
        return main_scale(args)
    if args.runs < 5:
        log("using 5 runs, the fewest a median is taken of")
        args.runs = 5

    bench = Bench(args.build, args.runs)
    try:
        bench.make_images(IMAGES.keys())
        rows = []
        for name in START_CASES:
            log(f"START on {name}")
            t, f, rss = bench.start_case(name)
            rows.append((f"START, {IMAGES[name][2]}", t, "-n", f, rss))
        for name in REPAIR_CASES:
            log(f"repair of {name}")
            t, f, rss = bench.repair_case(name)
            rows.append((f"repair after FAT copy 1 zeroed, {IMAGES[name][2]}", t, "-a", f, rss))

        print(f"\nMedians of {args.runs} alternating runs, whole process, headless.\n")
        print("| work | tov | fsck.fat | ratio | tov peak RSS |")
        print("| --- | --- | --- | --- | --- |")
        for what, t, opt, f, rss in rows:
            print(f"| {what} | {t:.3f} s | `{opt}` {f:.3f} s | {t / f:.2f}x | {rss / 1024:.1f} MiB |")

        if not args.skip_window:
            xvfb, display = bench.start_xvfb()
            if not xvfb:
                print("\nXvfb is not available: the window measurements are left out.")
            else:
                try:
                    log("idle window, 10 s")
                    idle = bench.idle_cpu(display, "fat32-50k")
                    log("frame gaps on fat32-200k")
                    gap, frames = bench.frame_gap(display, "fat32-200k")
                finally:
                    xvfb.terminate()
                    xvfb.wait()
                print()
                print("| window under Xvfb | figure |")
                print("| --- | --- |")
                print("| processor time idle at the first prompt, over 10 s | "
                      + ("n/a" if idle is None else f"{idle:.3f} s ({idle / 10 * 100:.1f} % of a CPU)") + " |")
                print("| longest time without a new frame, START and STEP 2, 200k files | "
                      + ("n/a" if gap is None else f"{gap:.1f} ms ({frames} frames)") + " |")
    finally:
        bench.cleanup()


def main_scale(args):
    names = [n for n in args.scale_only.split(",") if n] or list(SCALE_IMAGES)
    for n in names:
        if n not in SCALE_IMAGES:
            raise SystemExit(f"no such image: {n} (one of {', '.join(SCALE_IMAGES)})")
    bench = Bench(args.build, max(1, args.scale_runs))
    try:
        bench.make_scale_images(names)
        rows = []
        for name in names:
            log(f"START and repair on {name}")
            rows += bench.scale_case(name)
        print(f"\nMedians of {bench.runs} run(s), whole process, headless, with a trace.\n")
        print("| work | tov | what tov made of it | fsck.fat | ratio | tov peak RSS | fsck.fat peak RSS |")
        print("| --- | --- | --- | --- | --- | --- | --- |")
        for what, t, opt, f, rss, frss, verdict in rows:
            print(f"| {what} | {t:.3f} s | {verdict} | `{opt}` {f:.3f} s | {t / f:.2f}x | {rss / 1024:.1f} MiB "
                  f"| {frss / 1024:.1f} MiB |")
    finally:
        bench.cleanup()


if __name__ == "__main__":
    main()
